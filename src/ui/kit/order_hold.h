#pragma once

#include "core/async/clock.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace korvane {

class KeyedListModel;

// Holds the order of a keyed list while the user is at it, so that the row he aims at is the row
// his click lands on: while the list is pressed or moving and for a while after the last press or
// move ends (a finger has no hover, and reading a row before tapping it takes a few seconds), and
// while the pointer moves over the list and for the same while after it last moved. A pointer that
// rests on the list longer is not aiming (it was left there, or the window changed under it), and
// holding for it would keep the list's new rows and order away for good; its next movement holds
// again. A pointer that leaves the list ends its own hold at once. Letting go applies the order
// that waited in one batch (KeyedListModel::setOrderHeld). The view reports what the pointer
// does; the timing is the given clock's. Made by a page's view model, which owns the list; UI
// thread.
class KORVANE_APP_EXPORT OrderHold : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a page's view model")

    // The pointer is over the list.
    Q_PROPERTY(bool hovered READ isHovered WRITE setHovered NOTIFY hoveredChanged)
    // Where the pointer is, in the window's coordinates; only a change while it is over the list
    // counts as a movement (a list laid out again under a still pointer reports the same place).
    Q_PROPERTY(QPointF pointer READ pointer WRITE setPointer NOTIFY pointerChanged)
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
    bool isPressed() const { return m_pressed; }
    void setPressed(bool pressed);
    bool isMoving() const { return m_moving; }
    void setMoving(bool moving);
    bool isHeld() const { return m_held; }
    // Holds as after a press that ended now.
    void linger();

Q_SIGNALS:
    void hoveredChanged();
    void pointerChanged();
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
    bool m_pressed = false;
    bool m_moving = false;
    bool m_held = false;
    // The while after the last press or move of the list.
    TimerPtr m_linger;
    // The while after the pointer last moved over the list.
    TimerPtr m_aim;
};

} // namespace korvane
