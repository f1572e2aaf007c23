/*
 * Checks how RouteTable turns a location string into a route, its arguments and its parent
 * locations. A parameterised suite runs one table of good locations through RouteTable::match(),
 * and separate tests cover rejected locations, percent-decoding and parents. Another test walks
 * RouteTable::routes() directly and pins the order in which routes are declared. The tests share
 * no mutable state, so they can run in any order.
 */
#include "app/route_table.h"

#include "features/chat/chat_page.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // One good location and the complete result expected from it. The arguments are compared as a
    // whole map, so an extra key fails a case just as a missing one does.
    struct RouteCase {
        const char16_t* location;
        const char16_t* view;
        int branch; // -1: above the shell
        PageKind kind;
        QVariantMap arguments;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace
    // as RouteCase. Without it a failing case would be printed as a dump of raw bytes instead of
    // its location.
    void PrintTo(const RouteCase& c, std::ostream* out)
    {
        *out << QString::fromUtf16(c.location).toStdString();
    }

    // The arguments expected for a ConfigSectionPage. Those routes share one view and differ in
    // these fixed values, where `module` selects the message type the section is edited in.
    QVariantMap section(const char16_t* spec, bool module)
    {
        return { { u"section"_s, QString::fromUtf16(spec) },
            { u"message"_s, module ? u"ModuleConfig"_s : u"Config"_s } };
    }

    // The less obvious rows are the channel ones. isNew is true only for the value 1: "new=1" sets
    // it, "new=true" and a missing query do not, and "new=%31" does, because %31 decodes to 1
    // before the comparison. The unrelated "x=2" is ignored. Node numbers run over the full
    // unsigned 32-bit range, so both 0 and 4294967295 are accepted. A chat or node opened under
    // its tab has the split kind, while /node/… opens above the shell with ownPage set.
    const RouteCase routeCases[] = {
        { u"/chat", u"ChatPage", 0, PageKind::standard, {} },
        { u"/chat/dm%3A42", u"ChatPage", 0, PageKind::split, { { u"chatId"_s, u"dm:42"_s } } },
        { u"/chat/longfast", u"ChatPage", 0, PageKind::split, { { u"chatId"_s, u"longfast"_s } } },
        { u"/nodes", u"NodesPage", 1, PageKind::standard, {} },
        { u"/nodes/305419896", u"NodesPage", 1, PageKind::split, { { u"nodeNum"_s, 305419896u } } },
        { u"/map", u"MapPage", 2, PageKind::standard, {} },
        { u"/connection", u"ConnectionPage", 3, PageKind::standard, {} },
        { u"/connection/journal", u"JournalPage", 3, PageKind::standard, {} },
        { u"/settings", u"SettingsPage", 4, PageKind::standard, {} },
        { u"/settings/app", u"AppSettingsPage", 4, PageKind::standard, {} },
        { u"/settings/app/area", u"AreaPickerPage", 4, PageKind::slideFromEnd, {} },
        { u"/settings/user", u"UserConfigPage", 4, PageKind::standard, {} },
        { u"/settings/lora", u"ConfigSectionPage", 4, PageKind::standard,
            section(u"loraSpec", false) },
        { u"/settings/channels", u"ChannelsPage", 4, PageKind::standard, {} },
        { u"/settings/channels/share", u"ChannelSharePage", 4, PageKind::standard, {} },
        { u"/settings/channels/import", u"ChannelImportPage", 4, PageKind::standard, {} },
        { u"/settings/channels/3?new=1", u"ChannelEditPage", 4, PageKind::standard,
            { { u"channelIndex"_s, 3 }, { u"isNew"_s, true } } },
        { u"/settings/channels/3?new=true", u"ChannelEditPage", 4, PageKind::standard,
            { { u"channelIndex"_s, 3 }, { u"isNew"_s, false } } },
        { u"/settings/channels/0", u"ChannelEditPage", 4, PageKind::standard,
            { { u"channelIndex"_s, 0 }, { u"isNew"_s, false } } },
        { u"/settings/channels/7?x=2&new=%31", u"ChannelEditPage", 4, PageKind::standard,
            { { u"channelIndex"_s, 7 }, { u"isNew"_s, true } } },
        { u"/settings/device", u"ConfigSectionPage", 4, PageKind::standard,
            section(u"deviceSpec", false) },
        { u"/settings/security", u"ConfigSectionPage", 4, PageKind::standard,
            section(u"securitySpec", false) },
        { u"/settings/display", u"ConfigSectionPage", 4, PageKind::standard,
            section(u"displaySpec", false) },
        { u"/settings/external-notification", u"ConfigSectionPage", 4, PageKind::standard,
            section(u"externalNotificationSpec", true) },
        { u"/settings/canned-messages", u"ConfigSectionPage", 4, PageKind::standard,
            section(u"cannedMessageSpec", true) },
        { u"/settings/mqtt", u"ConfigSectionPage", 4, PageKind::standard,
            section(u"mqttSpec", true) },
        { u"/settings/mirror", u"MirrorSettingsPage", 4, PageKind::standard, {} },
        { u"/settings/report", u"ReportPage", 4, PageKind::standard, {} },
        { u"/node/0", u"NodeDetailPage", -1, PageKind::standard,
            { { u"nodeNum"_s, 0u }, { u"ownPage"_s, true } } },
        { u"/node/4294967295", u"NodeDetailPage", -1, PageKind::standard,
            { { u"nodeNum"_s, 4294967295u }, { u"ownPage"_s, true } } },
        { u"/node/42/telemetry/airQuality", u"TelemetryPage", -1, PageKind::standard,
            { { u"nodeNum"_s, 42u }, { u"telemetryKind"_s, u"airQuality"_s } } },
        { u"/node/42/traceroutes", u"TracerouteLogPage", -1, PageKind::standard,
            { { u"nodeNum"_s, 42u } } },
        { u"/traceroute/1000", u"TraceroutePage", -1, PageKind::standard,
            { { u"tracerouteId"_s, qint64(1000) } } },
    };

    class RouteTableTest : public ::testing::TestWithParam<RouteCase> { };

    TEST_P(RouteTableTest, OpensTheScreenWithItsArguments)
    {
        const RouteCase& c = GetParam();
        const auto match = RouteTable::match(QString::fromUtf16(c.location));
        // Stops here on a miss, since the lines below dereference the match.
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->route->view, QString::fromUtf16(c.view));
        EXPECT_EQ(match->route->branch, c.branch);
        EXPECT_EQ(match->route->kind, c.kind);
        EXPECT_EQ(match->arguments, c.arguments);
    }

    // Makes a separate test of each table row, so one bad route does not hide the others.
    INSTANTIATE_TEST_SUITE_P(EveryKindOfRoute, RouteTableTest, ::testing::ValuesIn(routeCases));

    TEST(RouteTableShape, SettingsChildrenInDeclaredOrderAndEverySectionHasItsSpec)
    {
        // The order is part of the check: moving a route in the table means moving it here too.
        const QStringList expected { u"app"_s, u"user"_s, u"lora"_s, u"channels"_s, u"device"_s,
            u"position"_s, u"power"_s, u"network"_s, u"bluetooth"_s, u"security"_s, u"serial"_s,
            u"external-notification"_s, u"store-forward"_s, u"range-test"_s, u"telemetry"_s,
            u"canned-messages"_s, u"audio"_s, u"remote-hardware"_s, u"neighbor-info"_s,
            u"ambient-lighting"_s, u"detection-sensor"_s, u"pax-counter"_s, u"tak"_s,
            u"traffic-management"_s, u"mqtt"_s, u"display"_s, u"admin"_s, u"backup"_s, u"data"_s,
            u"mirror"_s, u"message-filter"_s, u"report"_s };
        QStringList children;
        QStringList specs;
        for (const RouteSpec& route : RouteTable::routes()) {
            // Compares the direct parent, so deeper routes such as /settings/app/area, whose
            // parent is /settings/app, are left out. Cutting the ten characters of "/settings/"
            // turns "/settings/mqtt" into "mqtt".
            if (route.parent == u"/settings"_s)
                children << route.pattern.mid(u"/settings/"_s.size());
            if (route.view == u"ConfigSectionPage"_s)
                specs << route.fixedArguments.value(u"section"_s).toString();
        }
        EXPECT_EQ(children, expected);
        EXPECT_EQ(specs.size(), 23);
        // Two routes with the same spec would shrink the set below 23 while the list kept its
        // size, so the pair of checks catches a section pasted without changing its spec.
        EXPECT_EQ(QSet<QString>(specs.begin(), specs.end()).size(), 23);

        // Tab branches come first, in tab order, then the pages above the shell.
        int lastBranch = 0;
        for (const RouteSpec& route : RouteTable::routes()) {
            // Pages above the shell are ranked 5, one past the last tab branch, 4. Their own
            // branch value is -1 in the cases above and would sort them before the tabs.
            const int order = route.branch == RouteSpec::rootNavigator ? 5 : route.branch;
            EXPECT_GE(order, lastBranch) << route.pattern.toStdString();
            lastBranch = order;
        }
    }

    TEST(RouteTableMatch, BadLocationsMatchNothing)
    {
        // Numbers must be plain digits within range: signs, "1e3" and "1.5" fail, and so does
        // 4294967296, which is 2^32 and one past the largest node number. Channel indexes end at
        // 7, and "%38" is no way round that, since it decodes to 8. In the chat rows %ZZ is not
        // hex, %4 is cut short, and %FF decodes to a byte that is not valid UTF-8. The last rows
        // lack the leading slash or contain an empty segment.
        const char16_t* bad[] = {
            u"/node/abc",
            u"/node/99999999999",
            u"/node/4294967296",
            u"/node/-1",
            u"/node/+1",
            u"/node/",
            u"/traceroute/1e3",
            u"/traceroute/99999999999999999999",
            u"/node/1/telemetry/foo",
            u"/node/1/telemetry/Device",
            u"/chat/%ZZ",
            u"/chat/%4",
            u"/chat/%FF",
            u"/settings/channels/8",
            u"/settings/channels/x",
            u"/settings/channels/-1",
            u"/settings/channels/abc",
            u"/settings/channels/1.5",
            u"/settings/channels/%38",
            u"/settings/channels/99999999999",
            u"/settings/channels/+1",
            u"/unknown",
            u"/settings/unknown",
            u"chat",
            u"",
            u"//chat",
            u"/chat//x",
        };
        for (const char16_t* location : bad) {
            SCOPED_TRACE(QString::fromUtf16(location).toStdString());
            EXPECT_FALSE(RouteTable::match(QString::fromUtf16(location)).has_value());
        }
    }

    TEST(RouteTableMatch, PathParametersAreDecodedExactlyOnce)
    {
        // %25 decodes to a percent sign, so one pass turns "a%2541" into "a%41". A second pass
        // would read the %41 as well and yield "aA".
        const auto twice = RouteTable::match(u"/chat/a%2541");
        ASSERT_TRUE(twice);
        EXPECT_EQ(twice->arguments.value(u"chatId"_s), u"a%41"_s);

        // Ids that break if escaping and decoding disagree: a raw slash would add a path segment,
        // ? and # would start a query or fragment, a lone percent sign is not a valid escape, and
        // a plus must not turn into a space.
        const QString ids[]
            = { u"dm:42"_s, u"тест канал"_s, u"a/b?c#d"_s, u"100%"_s, u"plus+sign"_s, u"😀"_s };
        for (const QString& id : ids) {
            SCOPED_TRACE(id.toStdString());
            // Goes through ChatPage::location(), so building a link and matching it are tested as
            // a pair: whatever id goes in must come out unchanged.
            const QString location = ChatPage::location(id);
            const auto match = RouteTable::match(location);
            ASSERT_TRUE(match.has_value()) << location.toStdString();
            EXPECT_EQ(match->arguments.value(u"chatId"_s).toString(), id);
        }
        EXPECT_EQ(ChatPage::location(u"dm:42"_s), u"/chat/dm%3A42"_s);
        // Text that arrives undecoded (typed, or from a notification) is taken as it is.
        EXPECT_EQ(
            RouteTable::match(u"/chat/тест канал")->arguments.value(u"chatId"_s), u"тест канал"_s);
    }

    TEST(RouteTableMatch, ParentsAreTheEnclosingRoutesWithTheSameParameters)
    {
        EXPECT_EQ(RouteTable::match(u"/chat/dm%3A42")->parents, QStringList { u"/chat"_s });
        // Parents are listed from the outermost inwards, and a trailing slash on the location
        // makes no difference.
        EXPECT_EQ(RouteTable::match(u"/settings/app/area/")->parents,
            (QStringList { u"/settings"_s, u"/settings/app"_s }));
        // The parent is a concrete location, with the 7 filled in, so it can be opened as it
        // stands. The #top fragment takes no part in matching.
        EXPECT_EQ(RouteTable::match(u"/node/7/telemetry/power#top")->parents,
            QStringList { u"/node/7"_s });
        EXPECT_TRUE(RouteTable::match(u"/traceroute/5")->parents.isEmpty());
        EXPECT_TRUE(RouteTable::match(u"/chat")->parents.isEmpty());
    }

} // namespace
} // namespace korvane
