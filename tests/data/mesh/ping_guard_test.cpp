#include "data/mesh/ping_guard.h"

#include <QString>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(PingGuard, IsPing)
    {
        struct Case {
            QString text;
            bool ping;
        };
        const std::array cases = {
            Case { u"ping"_s, true },
            Case { u"Ping!!!"_s, true },
            Case { u"PING 123"_s, true },
            Case { u"т е с т"_s, true },
            Case { u"Тест."_s, true },
            Case { u"ПИНГ"_s, true },
            Case { u"  test \U0001F44D"_s, true },
            Case { u"pinging"_s, false },
            Case { u"ёт е с т"_s, false },
            Case { u"test test"_s, false },
            Case { u"привет"_s, false },
            Case { u"123"_s, false },
            Case { QString(), false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(PingGuard::isPing(c.text), c.ping);
        }
    }

    TEST(PingGuard, AsksOnlyOnThePrimaryChannel)
    {
        EXPECT_TRUE(PingGuard::shouldAsk(u"Ping!"_s, true));
        EXPECT_FALSE(PingGuard::shouldAsk(u"Ping!"_s, false));
        EXPECT_FALSE(PingGuard::shouldAsk(u"привет"_s, true));
    }

} // namespace
} // namespace korvane
