#include "features/chat/chat_page.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(ChatPage, LocationEncodesTheChatIdAsOnePathSegment)
    {
        struct Case {
            QString chatId;
            QString location;
        };
        const std::array cases = {
            Case { u"dm:42"_s, u"/chat/dm%3A42"_s },
            Case { u"longfast"_s, u"/chat/longfast"_s },
            Case { u"a/b c%"_s, u"/chat/a%2Fb%20c%25"_s },
            Case { u"мой канал"_s, u"/chat/%D0%BC%D0%BE%D0%B9%20%D0%BA%D0%B0%D0%BD%D0%B0%D0%BB"_s },
            Case { u"x-y_z.~"_s, u"/chat/x-y_z.~"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.chatId.toStdString());
            const QString location = ChatPage::location(c.chatId);
            EXPECT_EQ(location, c.location);
            // One decoding of the segment gives the id back.
            EXPECT_EQ(QUrl::fromPercentEncoding(location.mid(6).toLatin1()), c.chatId);
        }
    }

} // namespace
} // namespace korvane
