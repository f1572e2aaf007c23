#pragma once

#include "core/async/clock.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace korvane {

class KeyedListModel;

// Holds the order of a keyed list while the user is at it, so that the row he aims at is the row
// his click lands on: while the list is pressed or moving and for a while after (a finger has no
// hover, and reading a row before tapping it takes a few seconds), and for as long as a pointer
// the user brought onto the list rests on it: one that moved over the list, or pressed on it,
// since its hover began. A hover that began under a still pointer (the list shown or laid out
// under it, the window resized) holds only for that while, and a change of the list's place or of
// the window's activity makes a resting pointer prove itself again by moving, so that a pointer
// left where the window changed never keeps the order away for good. Letting go applies the order
// that waited in one batch (KeyedListModel::setOrderHeld; new rows come in below meanwhile). The
// view reports what the pointer does; the timing is the given clock's. Made by a page's view
// model, which owns the list; UI thread.
class KORVANE_APP_EXPORT OrderHold : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a page's view model")

    // The pointer is over the list.
    Q_PROPERTY(bool hovered READ isHovered WRITE setHovered NOTIFY hoveredChanged)
    // Where the pointer is, in the window's coordinates, reported with every hover event; only a
    // change while it is over the list, after the report that came with the hover's start,
    // counts as a movement (a list laid out again under a still pointer reports the same place).
    Q_PROPERTY(QPointF pointer READ pointer WRITE setPointer NOTIFY pointerChanged)
    // The list's rectangle in the window; empty while the list is hidden or its window is not
    // the active one.
    Q_PROPERTY(QRectF area READ area WRITE setArea NOTIFY areaChanged)
    // A button or finger is down on the list.
    Q_PROPERTY(bool pressed READ isPressed WRITE setPressed NOTIFY pressedChanged)
    // The list is dragged, flicked or scrolled.
    Q_PROPERTY(bool moving READ isMoving WRITE setMoving NOTIFY movingChanged)
    Q_PROPERTY(bool held READ isHeld NOTIFY heldChanged)

public:
    // How long the order stays held after the last press or move of the list, and after the
    // pointer last moved over it.
    static constexpr std::chrono::milliseconds lingerTime { 3000 };

    OrderHold(KeyedListModel& model, Clock& clock, QObject* parent = nullptr);
    ~OrderHold() override;

    // Times the holds from now on with `clock`.
    void setClock(Clock& clock);

    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    QPointF pointer() const { return m_pointer; }
    void setPointer(const QPointF& pointer);
    QRectF area() const { return m_area; }
    void setArea(const QRectF& area);
    bool isPressed() const { return m_pressed; }
    void setPressed(bool pressed);
    bool isMoving() const { return m_moving; }
    void setMoving(bool moving);
    bool isHeld() const { return m_held; }
    // Holds as after a press that ended now: a hover that begins meanwhile is the pressing
    // pointer's (the page a selection made under it).
    void linger();

Q_SIGNALS:
    void hoveredChanged();
    void pointerChanged();
    void areaChanged();
    void pressedChanged();
    void movingChanged();
    void heldChanged();

private:
    void update();
    // The pointer moved over the list (or came onto it): held for lingerTime from now.
    void aim();

    QPointer<KeyedListModel> m_model;
    Clock* m_clock;
    bool m_hovered = false;
    QPointF m_pointer;
    QRectF m_area;
    // The hover began and its first report of the pointer's place has not come yet.
    bool m_entering = false;
    // The pointer over the list was brought there by the user: it holds until it leaves.
    bool m_userPointer = false;
    bool m_pressed = false;
    bool m_moving = false;
    bool m_held = false;
    // The while after the last press or move of the list.
    TimerPtr m_linger;
    // The while after the pointer last moved over the list.
    TimerPtr m_aim;
};

} // namespace korvane
