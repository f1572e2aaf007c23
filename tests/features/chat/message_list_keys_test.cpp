#include "features/chat/message_list_keys.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

    using Move = MessageListKeys::Move;

    // Which key moves the list where: from the list or an empty composer, and from a composer
    // holding text, which keeps the keys it edits with.
    TEST(MessageListKeysTest, KeysMoveTheListAsOnTheDesktop)
    {
        struct Case {
            const char* name;
            int key;
            Qt::KeyboardModifiers modifiers;
            Move fromList;
            Move fromText;
        };
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Case cases[] = {
            { "Up", Qt::Key_Up, none, Move::lineOlder, Move::none },
            { "Down", Qt::Key_Down, none, Move::lineNewer, Move::none },
            { "keypad Up", Qt::Key_Up, Qt::KeypadModifier, Move::lineOlder, Move::none },
            { "Page Up", Qt::Key_PageUp, none, Move::pageOlder, Move::pageOlder },
            { "Page Down", Qt::Key_PageDown, none, Move::pageNewer, Move::pageNewer },
            { "keypad Page Down", Qt::Key_PageDown, Qt::KeypadModifier, Move::pageNewer,
                Move::pageNewer },
            { "Home", Qt::Key_Home, none, Move::oldest, Move::none },
            { "End", Qt::Key_End, none, Move::newest, Move::none },
            { "Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, Move::oldest, Move::oldest },
            { "Ctrl+End", Qt::Key_End, Qt::ControlModifier, Move::newest, Move::newest },
            // Selecting text, going back, words and other chords are not the list's.
            { "Shift+Page Up", Qt::Key_PageUp, Qt::ShiftModifier, Move::none, Move::none },
            { "Shift+End", Qt::Key_End, Qt::ShiftModifier, Move::none, Move::none },
            { "Ctrl+Shift+Home", Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, Move::none,
                Move::none },
            { "Ctrl+Up", Qt::Key_Up, Qt::ControlModifier, Move::none, Move::none },
            { "Alt+Up", Qt::Key_Up, Qt::AltModifier, Move::none, Move::none },
            { "Left", Qt::Key_Left, none, Move::none, Move::none },
            { "Space", Qt::Key_Space, none, Move::none, Move::none },
            { "Return", Qt::Key_Return, none, Move::none, Move::none },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(MessageListKeys::moveFor(c.key, c.modifiers, false), c.fromList);
            EXPECT_EQ(MessageListKeys::moveFor(c.key, c.modifiers, true), c.fromText);
        }
    }

    // Without a placed list nothing moves, and the key is left to others.
    TEST(MessageListKeysTest, NothingMovesWithoutAList)
    {
        MessageListKeys keys;
        EXPECT_FALSE(keys.press(Qt::Key_PageUp, Qt::NoModifier, false));
        EXPECT_FALSE(keys.apply(Move::newest));
    }

} // namespace
} // namespace korvane
