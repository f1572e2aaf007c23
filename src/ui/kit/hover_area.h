#pragma once

#include "korvane_app_export.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QHoverEvent;

namespace korvane {

// Follows the pointer over its rectangle, as a HoverHandler does, and tells a pointer the user
// brought there from one that rests where the item came to be. Qt Quick hovers whatever moves
// under a still pointer (once a frame, at the pointer's last place) as if the pointer had come
// there: a tooltip that opened for that would open for nobody, over a row the user is reading
// while its facts change under the pointer. `hovered` follows both; `aimed` only a pointer that
// moved into the area, or over it since its hover began. Like a HoverHandler it keeps the hover
// from nothing: the items it stands in still get it. Put it over what it describes. UI thread.
class KORVANE_APP_EXPORT HoverArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // The pointer is over the area, however it got there.
    Q_PROPERTY(bool hovered READ isHovered NOTIFY hoveredChanged)
    // The pointer is over the area and moved into it or over it since the hover began.
    Q_PROPERTY(bool aimed READ isAimed NOTIFY aimedChanged)

public:
    explicit HoverArea(QQuickItem* parent = nullptr);
    ~HoverArea() override;

    bool isHovered() const { return m_hovered; }
    bool isAimed() const { return m_aimed; }

Q_SIGNALS:
    void hoveredChanged();
    void aimedChanged();

protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void set(bool hovered, bool aimed);

    bool m_hovered = false;
    bool m_aimed = false;
};

} // namespace korvane
