#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace korvane {

class MessageListController;

// The keyboard of a chat's message list, which runs bottom to top, so "up" is older: Up and Down
// move by a line, Page Up and Page Down by the viewport's height, Home and Ctrl+Home to the
// oldest loaded message, End and Ctrl+End to the newest, each at once. A text field holding text
// keeps the keys it edits with (Up, Down, Home, End); it has no use for Page Up, Page Down and
// the Ctrl chords, which scroll the list from anywhere in the chat.
//
// A move is the user's own scroll: it ends the entry's hold on its place, what then shows is
// reported as seen, and a move towards the old end loads older messages near it as any scroll of
// the list does (the controller watches the view). Nothing moves before the entry has placed the
// list. Made by QML beside the list; the controller is watched, not owned. UI thread.
class KORVANE_APP_EXPORT MessageListKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(korvane::MessageListController* controller READ controller WRITE setController NOTIFY
            controllerChanged)

public:
    enum class Move { none, lineOlder, lineNewer, pageOlder, pageNewer, oldest, newest };

    // Logical pixels of one arrow key's move.
    static constexpr double lineStep = 40;

    explicit MessageListKeys(QObject* parent = nullptr);

    MessageListController* controller() const;
    void setController(MessageListController* controller);

    // The move the key `key` (a Qt::Key) with `modifiers` asks for; `inText` when it was pressed
    // in a text field that holds text.
    static Move moveFor(int key, Qt::KeyboardModifiers modifiers, bool inText);

    // A key pressed in the chat (`modifiers` as Qt::KeyboardModifiers, from QML's key event):
    // true when it is the list's and was used, even where the list cannot go further.
    Q_INVOKABLE bool press(int key, int modifiers, bool inText);
    // Makes `move`; false for none, and while the list is not placed.
    bool apply(Move move);

Q_SIGNALS:
    void controllerChanged();

private:
    QPointer<MessageListController> m_controller;
};

} // namespace korvane
