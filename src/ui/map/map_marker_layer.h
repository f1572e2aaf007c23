#pragma once

#include "core/geo/geodesy.h"
#include "ui/map/map_camera.h"
#include "ui/map/map_layer.h"
#include "ui/map/marker_clusterer.h"

#include <QHash>
#include <QPointer>
#include <QVariant>

class QAbstractItemModel;
class QQmlComponent;

namespace korvane {

// Markers of a map: one QML delegate per model entry, placed by the map's projection so that
// its `anchor` point (fractions of its size; the centre by default) sits on the entry's
// coordinate, and staying upright when the map turns. The model is a QAbstractItemModel (roles
// become the delegate's properties of the same names) or a list of objects (their fields become
// properties, the whole element is `modelData`); `index` is the row. Entries whose coordinates
// are not usable are left out.
//
// With clustering on and the zoom no deeper than clusterMaxZoom, markers closer than
// clusterRadius pixels are grouped greedily (MarkerClusterer, in world pixels at the current
// zoom, so panning keeps the groups) and each group is drawn by the cluster delegate, which gets
// `count`, `clusterIndex` and `markerLayer`; groups whose badges (clusterBadgeSize square, like
// the markers) would overlap another badge are merged, so that no count is drawn over another.
// openCluster zooms to a group's markers, or spreads them round its centre when no zoom would part
// them. Delegates exist only for what is on screen or near it; making them is spread over frames so
// that thousands of entries never freeze the window. Lives on the GUI thread.
class KORVANE_APP_EXPORT MapMarkerLayer : public korvane::MapLayer {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariant model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QQmlComponent* delegate READ delegate WRITE setDelegate NOTIFY delegateChanged)
    Q_PROPERTY(QQmlComponent* clusterDelegate READ clusterDelegate WRITE setClusterDelegate NOTIFY
            delegateChanged)
    Q_PROPERTY(QString latitudeRole READ latitudeRole WRITE setLatitudeRole NOTIFY rolesChanged)
    Q_PROPERTY(QString longitudeRole READ longitudeRole WRITE setLongitudeRole NOTIFY rolesChanged)
    // The role that identifies an entry across model changes (a node number); the row without it.
    Q_PROPERTY(QString keyRole READ keyRole WRITE setKeyRole NOTIFY rolesChanged)
    Q_PROPERTY(bool clustering READ clustering WRITE setClustering NOTIFY clusteringChanged)
    Q_PROPERTY(
        double clusterRadius READ clusterRadius WRITE setClusterRadius NOTIFY clusteringChanged)
    Q_PROPERTY(
        double clusterMaxZoom READ clusterMaxZoom WRITE setClusterMaxZoom NOTIFY clusteringChanged)
    // Side of a group's badge and of a marker: no badge of a group overlaps another badge (at a
    // turned map, no two overlap as circles). 0 leaves the groups as the radius makes them.
    Q_PROPERTY(double clusterBadgeSize READ clusterBadgeSize WRITE setClusterBadgeSize NOTIFY
            clusteringChanged)
    // Distance between the markers of a spread group.
    Q_PROPERTY(
        double spreadSpacing READ spreadSpacing WRITE setSpreadSpacing NOTIFY clusteringChanged)
    Q_PROPERTY(QPointF anchor READ anchor WRITE setAnchor NOTIFY anchorChanged)
    // Usable entries, groups of two or more drawn now, and delegates alive.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int clusterCount READ clusterCount NOTIFY layoutChanged)
    Q_PROPERTY(int delegateCount READ delegateCount NOTIFY layoutChanged)
    // Whether a group is spread open now.
    Q_PROPERTY(bool spread READ isSpread NOTIFY layoutChanged)

public:
    static constexpr double defaultClusterRadius = 45;
    static constexpr double defaultClusterMaxZoom = 17;
    static constexpr double defaultClusterBadgeSize = 40;

    explicit MapMarkerLayer(QQuickItem* parent = nullptr);
    ~MapMarkerLayer() override;

    QVariant model() const { return m_model; }
    void setModel(const QVariant& model);
    QQmlComponent* delegate() const { return m_delegate; }
    void setDelegate(QQmlComponent* delegate);
    QQmlComponent* clusterDelegate() const { return m_clusterDelegate; }
    void setClusterDelegate(QQmlComponent* delegate);
    QString latitudeRole() const { return m_latitudeRole; }
    void setLatitudeRole(const QString& role);
    QString longitudeRole() const { return m_longitudeRole; }
    void setLongitudeRole(const QString& role);
    QString keyRole() const { return m_keyRole; }
    void setKeyRole(const QString& role);
    bool clustering() const { return m_clustering; }
    void setClustering(bool on);
    double clusterRadius() const { return m_clusterRadius; }
    void setClusterRadius(double pixels);
    double clusterMaxZoom() const { return m_clusterMaxZoom; }
    void setClusterMaxZoom(double zoom);
    double clusterBadgeSize() const { return m_clusterBadgeSize; }
    void setClusterBadgeSize(double pixels);
    double spreadSpacing() const { return m_spreadSpacing; }
    void setSpreadSpacing(double pixels);
    QPointF anchor() const { return m_anchor; }
    void setAnchor(QPointF anchor);

    int count() const { return static_cast<int>(m_entries.size()); }
    int clusterCount() const;
    int delegateCount() const
    {
        return static_cast<int>(m_markerItems.size() + m_clusterItems.size());
    }
    bool isSpread() const { return !m_spreadKey.isEmpty(); }
    // The groups at the current zoom (lone markers included), members as entry positions.
    const QList<MarkerCluster>& clusters() const { return m_clusters; }

    // Zooms to the group's markers (no padding, no deeper than clusterMaxZoom), or spreads them
    // when they are on one point or the zoom cannot go deeper.
    Q_INVOKABLE void openCluster(int clusterIndex);
    Q_INVOKABLE void closeSpread();
    // The delegate of the entry with this key, if it exists now.
    Q_INVOKABLE QQuickItem* markerItem(const QString& key) const;
    // The keys of a group's entries.
    Q_INVOKABLE QStringList clusterKeys(int clusterIndex) const;

Q_SIGNALS:
    void modelChanged();
    void delegateChanged();
    void rolesChanged();
    void clusteringChanged();
    void anchorChanged();
    void countChanged();
    void layoutChanged();

protected:
    void updatePolish() override;

private:
    struct Entry {
        QString key;
        GeoPoint point;
        QVariantMap properties;
    };

    void modelWasChanged();
    void rowsWereChanged(int first, int last);
    void rebuildEntries();
    bool updateChangedRows();
    void regroup(const MapCamera& camera);
    void destroyAll();
    QQuickItem* create(QQmlComponent* component, const QVariantMap& properties);
    QString clusterKey(int clusterIndex) const;

    QVariant m_model;
    QPointer<QAbstractItemModel> m_itemModel;
    QList<QMetaObject::Connection> m_modelConnections;
    QPointer<QQmlComponent> m_delegate;
    QPointer<QQmlComponent> m_clusterDelegate;
    QString m_latitudeRole = QStringLiteral("latitude");
    QString m_longitudeRole = QStringLiteral("longitude");
    QString m_keyRole;
    bool m_clustering = true;
    double m_clusterRadius = defaultClusterRadius;
    double m_clusterMaxZoom = defaultClusterMaxZoom;
    double m_clusterBadgeSize = defaultClusterBadgeSize;
    double m_spreadSpacing = 44;
    QPointF m_anchor { 0.5, 0.5 };

    QList<Entry> m_entries;
    bool m_entriesDirty = true;
    // Rows whose values changed in place since the entries were read; while the entries are
    // otherwise current only these are read again.
    QList<int> m_changedRows;
    // The entry of each row of an item model; -1 for a row without a valid point.
    QList<int> m_entryOfRow;
    QList<MarkerCluster> m_clusters;
    bool m_groupsDirty = true;
    double m_groupedZoom = qQNaN();
    bool m_grouped = false;
    // The key of the spread group (its first entry's key), empty when none is spread.
    QString m_spreadKey;

    // Holds the delegates; moved by pans between layouts.
    QQuickItem* m_content;
    MapCamera m_layoutCamera;
    bool m_hasLayout = false;
    QHash<QString, QQuickItem*> m_markerItems;
    QHash<QString, QQuickItem*> m_clusterItems;
};

} // namespace korvane
