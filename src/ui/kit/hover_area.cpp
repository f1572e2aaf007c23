#include "ui/kit/hover_area.h"

#include <QHoverEvent>

namespace korvane {

namespace {

    // A hover of the pointer's own comes with the window system's time, or from another place;
    // the one Qt Quick sends for items that moved under a still pointer comes with no time, from
    // where the pointer already was.
    bool moved(const QHoverEvent* event)
    {
        return event->timestamp() != 0 || event->position() != event->oldPosF();
    }

} // namespace

HoverArea::HoverArea(QQuickItem* parent)
    : QQuickItem(parent)
{
    setAcceptHoverEvents(true);
}

HoverArea::~HoverArea() = default;

void HoverArea::hoverEnterEvent(QHoverEvent* event)
{
    set(true, moved(event));
    // Not taken: the items under the area and around it follow the pointer as before.
    event->ignore();
}

void HoverArea::hoverMoveEvent(QHoverEvent* event)
{
    set(true, m_aimed || moved(event));
    event->ignore();
}

void HoverArea::hoverLeaveEvent(QHoverEvent* event)
{
    set(false, false);
    event->ignore();
}

void HoverArea::itemChange(ItemChange change, const ItemChangeData& value)
{
    // A hidden area is under no pointer, whatever its last hover said.
    if (change == ItemVisibleHasChanged && !value.boolValue)
        set(false, false);
    QQuickItem::itemChange(change, value);
}

void HoverArea::set(bool hovered, bool aimed)
{
    const bool hoveredChange = hovered != m_hovered;
    const bool aimedChange = aimed != m_aimed;
    m_hovered = hovered;
    m_aimed = aimed;
    if (hoveredChange)
        Q_EMIT hoveredChanged();
    if (aimedChange)
        Q_EMIT aimedChanged();
}

} // namespace korvane
