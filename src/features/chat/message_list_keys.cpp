#include "features/chat/message_list_keys.h"

#include "features/chat/message_list_controller.h"
#include "ui/kit/list_view_port.h"

#include <QQuickItem>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

    // Jumps to the oldest end of the list before it counts as reached where it is.
    constexpr int endPasses = 4;

} // namespace

MessageListKeys::MessageListKeys(QObject* parent)
    : QObject(parent)
{
}

MessageListController* MessageListKeys::controller() const { return m_controller; }

void MessageListKeys::setController(MessageListController* controller)
{
    if (controller == m_controller)
        return;
    m_controller = controller;
    Q_EMIT controllerChanged();
}

MessageListKeys::Move MessageListKeys::moveFor(
    int key, Qt::KeyboardModifiers modifiers, bool inText)
{
    // The keypad's keys are the same keys; Shift, Alt and Meta belong to somebody else
    // (selecting text, going back).
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    if (held == Qt::ControlModifier) {
        if (key == Qt::Key_Home)
            return Move::oldest;
        if (key == Qt::Key_End)
            return Move::newest;
        return Move::none;
    }
    if (held != Qt::NoModifier)
        return Move::none;
    switch (key) {
    case Qt::Key_PageUp:
        return Move::pageOlder;
    case Qt::Key_PageDown:
        return Move::pageNewer;
    default:
        break;
    }
    if (inText)
        return Move::none;
    switch (key) {
    case Qt::Key_Up:
        return Move::lineOlder;
    case Qt::Key_Down:
        return Move::lineNewer;
    case Qt::Key_Home:
        return Move::oldest;
    case Qt::Key_End:
        return Move::newest;
    default:
        return Move::none;
    }
}

bool MessageListKeys::press(int key, int modifiers, bool inText)
{
    return apply(moveFor(key, Qt::KeyboardModifiers(modifiers), inText));
}

bool MessageListKeys::apply(Move move)
{
    MessageListController* controller = m_controller;
    if (move == Move::none || !controller || !controller->isPositioned())
        return false;
    ListViewPort port(controller->view());
    if (!port.hasPosition())
        return false;
    controller->releasePlace();
    if (move == Move::newest) {
        // As the jump-to-bottom button, without its scroll: the newest messages, all read.
        controller->jumpToBottom();
        return true;
    }
    if (move == Move::oldest) {
        // Offsets beyond the rows built so far are the view's estimate, and building the rows
        // at the end moves it: the oldest row is reached first, then the end is reached again
        // until it stays (past the oldest row is "Загрузить ещё" or the ring).
        const int count = controller->view()->property("count").toInt();
        if (count > 0)
            port.jumpToIndex(count - 1);
        for (int pass = 0; pass < endPasses; ++pass) {
            const double end = port.maxExtent();
            if (pass > 0 && std::abs(port.offset() - end) < 0.5)
                break;
            port.jumpTo(end);
            port.layoutNow();
        }
    } else {
        const double step
            = move == Move::lineOlder || move == Move::lineNewer ? lineStep : port.viewport();
        const double towardsOld = move == Move::lineOlder || move == Move::pageOlder ? 1 : -1;
        port.jumpTo(std::clamp(port.offset() + towardsOld * step, 0.0, port.maxExtent()));
    }
    port.layoutNow();
    controller->reportSeen();
    return true;
}

} // namespace korvane
