#pragma once

#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// One node as the map page shows it: a marker on the map, a row of the search sheet or of the
// sheet of nodes on one spot.
struct MapMarkerRow {
    qint64 num = 0;
    double latitude = 0;
    double longitude = 0;
    QString shortLabel;
    QString longLabel;
    // "!" and the node number as 8 lower-case hexadecimal digits.
    QString idText;
    QString tooltip;
    QColor ringColor;
    int ringWidth = 2;
    int avatarSize = 36;
    double markerOpacity = 1;
    bool favorite = false;
    bool highlighted = false;

    bool operator==(const MapMarkerRow&) const = default;
};

// The rows of one of the map page's lists, keyed by node number and brought up to date by a
// keyed diff, so that a marker that stays keeps its delegate. UI thread.
class KORVANE_APP_EXPORT MapMarkersModel : public KeyedListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        NumRole = Qt::UserRole + 1,
        LatitudeRole,
        LongitudeRole,
        ShortLabelRole,
        LongLabelRole,
        IdTextRole,
        TooltipRole,
        RingColorRole,
        RingWidthRole,
        AvatarSizeRole,
        MarkerOpacityRole,
        FavoriteRole,
        HighlightedRole,
    };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<MapMarkerRow>& rows() const { return m_rows; }
    void setRows(const QList<MapMarkerRow>& rows);
    // The node number of a row; -1 outside the list.
    Q_INVOKABLE double numAt(int row) const;
    // The row of a node number; -1 when it is not listed.
    Q_INVOKABLE int indexOf(double num) const;

private:
    QList<MapMarkerRow> m_rows;
};

} // namespace korvane
