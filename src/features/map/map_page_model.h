#pragma once

#include "app/app_router.h"
#include "app/provider_subscription.h"
#include "core/async/clock.h"
#include "data/mesh/map_point.h"
#include "data/mesh/node_filter.h"
#include "features/map/map_markers_model.h"
#include "ui/map/map_view.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

class ProviderContainer;

// The view model of the map tab: the filtered nodes with a usable position as markers keyed by
// node number (ring colour and width, avatar size, opacity and tooltip worked out here), the
// title, the search chip and empty-state texts, the far-node area ring, the search sheet's and
// the "nodes on this spot" sheet's rows, and the camera work of the page: focusing a node (zoom
// 17, highlighted for 4 seconds by the container's clock), fitting every point, zooming within
// 2..19, taking the map's rotation over and turning it back north.
//
// Work that the page does after a frame (a focus request of mapFocusProvider, the rotation reset
// while rotation is off, the first fit) runs in one queued pass after any change that may enable
// it, in that order; a request for a node without a point waits for the point. A focus taken in
// the pass of the first fit stands for that fit, so the camera ends on the focused node. The pass
// that makes the first view runs at once, as soon as the map has its size and the points are
// known, and the page shows no tiles before the nodes are known, so that the map never asks for
// the tiles of a start view it leaves at once. Made by QML (the container is found through the
// engine) or by C++ with a container. UI thread.
//
// While the page is not shown (another tab or a page above it) the model does not follow the
// points: the nodes change with every packet heard, and nobody sees the markers meanwhile (and
// the nodes are not read at all while no page follows them). Shown again, it keeps the markers it
// had until the nodes are read, then takes the current points.
class KORVANE_APP_EXPORT MapPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(korvane::MapView* map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(korvane::AppRouter* router READ router WRITE setRouter NOTIFY routerChanged)
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    // Whether the page is the one on screen; a focus request is taken only then.
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(korvane::MapMarkersModel* markers READ markers CONSTANT)
    Q_PROPERTY(korvane::MapMarkersModel* searchResults READ searchResults CONSTANT)
    Q_PROPERTY(korvane::MapMarkersModel* overlapRows READ overlapRows CONSTANT)
    // "Карта" or "Карта (N)".
    Q_PROPERTY(QString title READ title NOTIFY pointsChanged)
    Q_PROPERTY(int pointCount READ pointCount NOTIFY pointsChanged)
    Q_PROPERTY(bool hasOwnPoint READ hasOwnPoint NOTIFY pointsChanged)
    // The filter button's dot: the filter differs from its defaults or has a search text.
    Q_PROPERTY(bool filterMarked READ filterMarked NOTIFY filterChanged)
    // The filter's search text, trimmed; the search chip shows while it is not empty.
    Q_PROPERTY(QString queryText READ queryText NOTIFY filterChanged)
    // The empty-state card's text; empty while there are points.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)
    // The far-node area's ring as { latitude, longitude } objects; empty without an area.
    Q_PROPERTY(QVariantList areaPath READ areaPath NOTIFY areaChanged)
    Q_PROPERTY(bool clustering READ clustering NOTIFY clusteringChanged)
    Q_PROPERTY(bool rotationEnabled READ rotationEnabled NOTIFY rotationEnabledChanged)
    // The rotation last taken over from the map, and whether it is off north.
    Q_PROPERTY(double rotation READ rotation NOTIFY rotationChanged)
    Q_PROPERTY(bool rotated READ isRotated NOTIFY rotationChanged)
    // The highlighted node's number; -1 when none is.
    Q_PROPERTY(double highlightedNum READ highlightedNum NOTIFY highlightChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    // The nodes are known (read from the database once), so the first view is decided: until
    // then the map's tiles wait, as the start view they would show is left as soon as the points
    // come.
    Q_PROPERTY(bool nodesKnown READ nodesKnown NOTIFY nodesKnownChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchChanged)
    // A query is typed and no point matches it.
    Q_PROPERTY(bool searchNoMatch READ searchNoMatch NOTIFY searchChanged)
    // "Ноды в этом месте: N".
    Q_PROPERTY(QString overlapTitle READ overlapTitle NOTIFY overlapChanged)

public:
    static constexpr double startLatitude = 59.94;
    static constexpr double startLongitude = 30.31;
    static constexpr double startZoom = 9;
    static constexpr double focusZoom = 17;
    static constexpr double ownZoom = 14;
    static constexpr double onePointZoom = 13;
    static constexpr double fitMaxZoom = 15;
    static constexpr double fitPadding = 48;
    static constexpr double minZoom = 2;
    static constexpr double maxZoom = 19;
    static constexpr double overlapRadius = 20;
    static constexpr int highlightMs = 4000;

    // The marker of a point: ring colour by the first rule that holds (highlighted red, own node
    // `own`, favourite amber, spoofed deep orange, corrected purple, else `surface`), ring 3 with
    // a 34-pixel avatar for a marked point and 2 with 36 otherwise, half opacity when stale and
    // not highlighted, and the tooltip.
    static MapMarkerRow markerRow(
        const MapPoint& point, bool highlighted, const QColor& own, const QColor& surface);
    // The long name, then "(зеркало)", "· скорректировано", "· вероятно, подменённая точка" as
    // they apply, joined by blanks.
    static QString tooltipText(const MapPoint& point);
    static QString titleText(qsizetype points);
    // The empty-state text for a filter that is active or has a search text, or not.
    static QString emptyStateText(bool filtered);

    explicit MapPageModel(QObject* parent = nullptr);
    MapPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~MapPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    MapView* map() const { return m_map; }
    void setMap(MapView* map);
    AppRouter* router() const { return m_router; }
    void setRouter(AppRouter* router);
    double windowWidth() const { return m_windowWidth; }
    void setWindowWidth(double width);
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    MapMarkersModel* markers() { return &m_markers; }
    MapMarkersModel* searchResults() { return &m_searchResults; }
    MapMarkersModel* overlapRows() { return &m_overlapRows; }
    QString title() const { return titleText(m_points.size()); }
    int pointCount() const { return static_cast<int>(m_points.size()); }
    bool hasOwnPoint() const { return m_ownIndex >= 0; }
    bool filterMarked() const;
    QString queryText() const { return m_filter.query().trimmed(); }
    QString emptyText() const;
    QVariantList areaPath() const { return m_areaPath; }
    bool clustering() const { return m_clustering; }
    bool rotationEnabled() const { return m_rotationEnabled; }
    double rotation() const { return m_rotation; }
    bool isRotated() const;
    double highlightedNum() const { return m_highlighted ? double(*m_highlighted) : -1; }
    bool isReady() const { return m_map && m_map->isReady(); }
    bool nodesKnown() const { return m_nodesKnown; }
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    bool searchNoMatch() const;
    QString overlapTitle() const;
    const QList<MapPoint>& points() const { return m_points; }

    // A tap on the marker of `num`: opens the node when no other marker is within 20 pixels on
    // screen, else fills the overlap rows and emits overlapFound.
    Q_INVOKABLE void tap(double num);
    // Opens the node's details (beside the node list in a wide window).
    Q_INVOKABLE void openNode(double num);
    // Centres the node's point at zoom 17 and highlights it for 4 seconds.
    Q_INVOKABLE void focusNode(double num);
    // Fits every point: nothing before the map is ready or without points; one point at zoom 13;
    // else 48 pixels of padding and no deeper than zoom 15.
    Q_INVOKABLE void fitAll();
    // Keeps the centre; the zoom moves by `step` within 2..19.
    Q_INVOKABLE void zoomBy(double step);
    // Centres the own node's point at zoom 14.
    Q_INVOKABLE void showOwn();
    Q_INVOKABLE void northUp();
    // Empties the filter's search text, keeping every other field.
    Q_INVOKABLE void clearQuery();

Q_SIGNALS:
    void mapChanged();
    void routerChanged();
    void windowWidthChanged();
    void shownChanged();
    void pointsChanged();
    void filterChanged();
    void emptyTextChanged();
    void areaChanged();
    void clusteringChanged();
    void rotationEnabledChanged();
    void rotationChanged();
    void highlightChanged();
    void readyChanged();
    void nodesKnownChanged();
    void searchChanged();
    void overlapChanged();
    // The overlap rows hold the nodes on the tapped spot: the page opens their sheet.
    void overlapFound();

private:
    void attach(ProviderContainer& container);
    void setPoints(const QList<MapPoint>& points);
    // Follows mapPointsProvider while shown, from its value once the nodes are read; drops it
    // while hidden.
    void followPoints();
    void refreshMarkers();
    void refreshSearch();
    void setHighlighted(std::optional<qint64> num);
    void cameraMoved();
    // Runs the pass after the frame now when it makes the first view, else schedules it.
    void settleFirstView();
    void scheduleAfterFrame();
    void afterFrame();
    const MapPoint* pointOf(qint64 num) const;

    QPointer<ProviderContainer> m_container;
    QPointer<MapView> m_map;
    QPointer<AppRouter> m_router;
    QMetaObject::Connection m_cameraConnection;
    QMetaObject::Connection m_readyConnection;
    double m_windowWidth = 0;
    bool m_shown = true;

    ProviderSubscription m_pointsSubscription;
    ProviderSubscription m_nodesSubscription;
    ProviderSubscription m_focusSubscription;
    ProviderSubscription m_filterSubscription;
    ProviderSubscription m_areaSubscription;
    ProviderSubscription m_clusterSubscription;
    ProviderSubscription m_rotateSubscription;

    // A marker row stays as long as its point and highlight do, so that a change of one node
    // among thousands formats one row.
    struct CachedMarker {
        MapPoint point;
        bool highlighted = false;
        MapMarkerRow row;
    };

    QList<MapPoint> m_points;
    QHash<qint64, qsizetype> m_indexByNum;
    QHash<qint64, CachedMarker> m_markerCache;
    qsizetype m_ownIndex = -1;
    NodeFilter m_filter;
    QVariantList m_areaPath;
    bool m_clustering = true;
    bool m_rotationEnabled = false;
    std::optional<quint32> m_focusRequest;

    bool m_fitted = false;
    bool m_nodesKnown = false;
    // The node list has been read since the points were followed last.
    bool m_nodesRead = false;
    double m_rotation = 0;
    std::optional<qint64> m_highlighted;
    TimerPtr m_highlightTimer;
    bool m_afterFramePending = false;

    QString m_searchQuery;
    MapMarkersModel m_markers;
    MapMarkersModel m_searchResults;
    MapMarkersModel m_overlapRows;
};

} // namespace korvane
