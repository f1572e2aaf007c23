/*
 * Turns a key press into one scroll of the message list, in two stages. press() hands the key to
 * moveFor(), which decides from the key, the modifiers and the text flag alone, and apply()
 * carries the result out on the controller. A key that maps to no move, or a list without a
 * position, comes back as false.
 */
#include "features/chat/message_list_keys.h"

#include "features/chat/message_list_controller.h"
#include "ui/kit/list_view_port.h"

namespace korvane {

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
    // An exact match, not a bit test: Ctrl+Shift+Home fails here and again at the check for no
    // modifiers, so it yields none.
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
    // Page keys have already returned by this point; moving the check above the first switch would
    // stop them scrolling while a field holds text.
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
    if (!ListViewPort(controller->view()).hasPosition())
        return false;
    switch (move) {
    case Move::newest:
        // As the jump-to-bottom button, without its scroll: the newest messages, all read.
        controller->jumpToBottom();
        break;
    case Move::oldest:
        controller->toOldest();
        break;
    case Move::lineOlder:
    case Move::lineNewer:
        // Positive distances lead to older messages: Up passes 40 and Down -40, and the page moves
        // below use 1 and -1 the same way.
        controller->scrollBy(move == Move::lineOlder ? lineStep : -lineStep);
        break;
    case Move::pageOlder:
    case Move::pageNewer:
        controller->scrollByViewports(move == Move::pageOlder ? 1 : -1);
        break;
    case Move::none:
        break;
    }
    return true;
}

} // namespace korvane
