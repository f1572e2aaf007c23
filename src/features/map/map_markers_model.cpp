/*
 * Holds the map's marker rows and serves each field under its own role. setRows() is the only way
 * in and passes the new list to the base's keyed update, with num as the key. Since a marker's row
 * can change with each update, numAt() and indexOf() translate between row and key, both passing
 * the key as a double.
 */
#include "features/map/map_markers_model.h"

namespace korvane {

int MapMarkersModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant MapMarkersModel::data(const QModelIndex& index, int role) const
{
    // Nothing below checks the row again, and at() asserts on one outside the list.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const MapMarkerRow& row = m_rows.at(index.row());
    switch (role) {
    case NumRole:
        // Whole, so that its text (the marker's key) has no exponent.
        return row.num;
    case LatitudeRole:
        return row.latitude;
    case LongitudeRole:
        return row.longitude;
    case ShortLabelRole:
        return row.shortLabel;
    case LongLabelRole:
    case Qt::DisplayRole:
        return row.longLabel;
    case IdTextRole:
        return row.idText;
    case TooltipRole:
        return row.tooltip;
    case RingColorRole:
        return row.ringColor;
    case RingWidthRole:
        return row.ringWidth;
    case AvatarSizeRole:
        return row.avatarSize;
    case MarkerOpacityRole:
        return row.markerOpacity;
    case FavoriteRole:
        return row.favorite;
    case HighlightedRole:
        return row.highlighted;
    default:
        return {};
    }
}

QHash<int, QByteArray> MapMarkersModel::roleNames() const
{
    // Qt::DisplayRole gets no name here; delegates reach the same text as longLabel.
    return {
        { NumRole, "num" },
        { LatitudeRole, "latitude" },
        { LongitudeRole, "longitude" },
        { ShortLabelRole, "shortLabel" },
        { LongLabelRole, "longLabel" },
        { IdTextRole, "idText" },
        { TooltipRole, "tooltip" },
        { RingColorRole, "ringColor" },
        { RingWidthRole, "ringWidth" },
        { AvatarSizeRole, "avatarSize" },
        { MarkerOpacityRole, "markerOpacity" },
        { FavoriteRole, "favorite" },
        { HighlightedRole, "highlighted" },
    };
}

void MapMarkersModel::setRows(const QList<MapMarkerRow>& rows)
{
    applyRows(m_rows, rows, [](const MapMarkerRow& row) { return row.num; });
}

double MapMarkersModel::numAt(int row) const
{
    // -1 stands for no such row.
    return row >= 0 && row < m_rows.size() ? double(m_rows.at(row).num) : -1;
}

int MapMarkersModel::indexOf(double num) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // The stored key is converted just as in numAt(), so a value taken from there finds its
        // row again. With keys 7, 12 and 30, 12 gives row 1 and 12.5 gives -1.
        if (double(m_rows.at(i).num) == num)
            return int(i);
    }
    return -1;
}

} // namespace korvane
