/*
 * Checks how a stored traceroute row turns into a forward and a back list of hops, how these give
 * a status and a summary text, and how a list of hops becomes legs between nodes with a known
 * position. Answered rows carry an encoded RouteDiscovery message, so parse works on real protobuf
 * bytes. The leg tests build their hop lists directly and give positions through a lookup.
 */
#include "data/mesh/route_legs.h"
#include "data/mesh/traceroute_result.h"

#include "core/proto/malformed_message_error.h"
#include "core/proto/message_codec.h"

#include "meshtastic/mesh.pb.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <ostream>

using namespace Qt::StringLiterals;

namespace korvane {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of the
// type. A hop without a signal value ends in a dash: relayA prints as (161 -).
void PrintTo(const TracerouteHop& hop, std::ostream* out)
{
    *out << "(" << hop.num << (hop.snr ? " " + std::to_string(*hop.snr) : std::string(" -")) << ")";
}

// Leaves the end points out, so two legs that differ only in their coordinates print alike in a
// failure message.
void PrintTo(const RouteLeg& leg, std::ostream* out)
{
    *out << "leg " << leg.from << "->" << leg.to << " skipped " << leg.skipped;
}

namespace {

    constexpr quint32 own = 0x1234abcd;
    constexpr quint32 target = 0x0badcafe;
    constexpr quint32 relayA = 0xa1;
    constexpr quint32 relayB = 0xb2;
    constexpr quint32 relayC = 0xc3;
    // The clock is passed to the code under test as a value, so results do not depend on when the
    // tests run.
    const QDateTime asked { QDate(2026, 3, 1), QTime(9, 0), Qt::UTC };

    // An initializer_list only refers to its elements, so copying a Route does not copy the
    // numbers; the case table that holds them must outlive its use.
    struct Route {
        std::initializer_list<quint32> route;
        std::initializer_list<qint32> towards;
        std::initializer_list<quint32> routeBack;
        std::initializer_list<qint32> back;
    };

    // Signal values go in as raw integers in quarter decibels; the division by four is left to
    // parse.
    QByteArray encode(const Route& r)
    {
        meshtastic::RouteDiscovery discovery;
        for (const quint32 num : r.route)
            discovery.add_route(num);
        for (const qint32 snr : r.towards)
            discovery.add_snr_towards(snr);
        for (const quint32 num : r.routeBack)
            discovery.add_route_back(num);
        for (const qint32 snr : r.back)
            discovery.add_snr_back(snr);
        return proto::toBuffer(discovery);
    }

    TracerouteRecord answeredRow(const Route& route)
    {
        return TracerouteRecord({ .id = 7,
            .requestId = 0x0a00000a,
            .targetNum = target,
            .time = asked,
            .data = encode(route),
            .answered = true });
    }

    TracerouteHop hop(quint32 num, std::optional<double> snr = std::nullopt)
    {
        return { num, snr };
    }

    TEST(TracerouteResult, UnansweredRowKeepsItsFactsAndNoWays)
    {
        // Decoding this text would fail: j opens a length-delimited field and u gives it a length
        // of 117, more than the bytes left. That parse returns at all shows that the answered flag
        // decides first.
        const TracerouteRecord row({ .id = 12,
            .requestId = 99,
            .targetNum = target,
            .time = asked,
            .data = QByteArray("junk that is never read"),
            .answered = false });
        const TracerouteResult result = TracerouteResult::parse(row, own);
        EXPECT_EQ(result.id, 12);
        EXPECT_EQ(result.target, target);
        EXPECT_EQ(result.time, asked);
        EXPECT_FALSE(result.answered);
        EXPECT_TRUE(result.forward.isEmpty());
        EXPECT_TRUE(result.back.isEmpty());
    }

    TEST(TracerouteResult, SignalValuesAreQuarterDecibelsByHop)
    {
        struct Case {
            const char* name;
            Route route;
            quint32 ownNum;
            QList<TracerouteHop> forward;
            QList<TracerouteHop> back;
        };
        // A way with n relays takes n + 1 values, the last for the node at its end; the start has
        // none. In the first case 24 / 4 = 6.0 goes to relayA, -20 / 4 = -5.0 to relayB, and -128
        // leaves the target without a value. The way back exists only when it has values: relays
        // alone give an empty list, one value alone gives a direct way of two hops.
        const Case cases[] = {
            { "one value per hop, -128 unknown", { { relayA, relayB }, { 24, -20, -128 }, {}, {} },
                own, { hop(own), hop(relayA, 6.0), hop(relayB, -5.0), hop(target) }, {} },
            { "fewer values than hops", { { relayA, relayB, relayC }, { 8 }, {}, {} }, own,
                { hop(own), hop(relayA, 2.0), hop(relayB), hop(relayC), hop(target) }, {} },
            { "straight to the target", { {}, { 40 }, {}, {} }, own,
                { hop(own), hop(target, 10.0) }, {} },
            { "relays back without values: no way back", { { relayA }, { 1 }, { relayC }, {} }, own,
                { hop(own), hop(relayA, 0.25), hop(target) }, {} },
            { "the way back", { { relayA }, { 4, 12 }, { relayC }, { -128, 6 } }, own,
                { hop(own), hop(relayA, 1.0), hop(target, 3.0) },
                { hop(target), hop(relayC), hop(own, 1.5) } },
            { "values back without relays", { {}, {}, {}, { -2 } }, own, { hop(own), hop(target) },
                { hop(target), hop(own, -0.5) } },
            { "own number unknown", { { relayA }, {}, {}, {} }, 0,
                { hop(0), hop(relayA), hop(target) }, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const TracerouteResult result = TracerouteResult::parse(answeredRow(c.route), c.ownNum);
            EXPECT_TRUE(result.answered);
            EXPECT_EQ(result.forward, c.forward);
            EXPECT_EQ(result.back, c.back);
        }
    }

    TEST(TracerouteResult, AnswerThatIsNoRouteIsRefused)
    {
        // The byte 0x0a opens a length-delimited field 1, and 0xff starts a length that needs a
        // further byte, so the message breaks off. With the answered flag set this must surface as
        // an exception, not as an empty route.
        const TracerouteRecord row({ .id = 3,
            .targetNum = target,
            .time = asked,
            .data = QByteArray("\x0a\xff", 2),
            .answered = true });
        EXPECT_THROW(TracerouteResult::parse(row, own), MalformedMessageError);
    }

    TEST(TracerouteResult, StatusAndSummaryFollowTheClock)
    {
        const TracerouteResult waiting = TracerouteResult::parse(
            TracerouteRecord({ .id = 1, .targetNum = target, .time = asked, .answered = false }),
            own);
        // The wait lasts 120 seconds and the limit itself already counts as no answer: 119999 ms
        // is still pending, 120000 ms is not.
        const QDateTime almost = asked.addMSecs(119999);
        const QDateTime due = asked.addSecs(120);
        EXPECT_EQ(traceStatus(waiting, asked), TraceStatus::pending);
        EXPECT_EQ(traceStatus(waiting, almost), TraceStatus::pending);
        EXPECT_EQ(traceStatus(waiting, due), TraceStatus::noAnswer);
        EXPECT_EQ(traceSummary(waiting, almost), u"ждём ответ"_s);
        EXPECT_EQ(traceSummary(waiting, due), u"нет ответа"_s);
        // The same instant in another offset is the same instant.
        EXPECT_EQ(traceStatus(waiting, due.toOffsetFromUtc(3 * 3600)), TraceStatus::noAnswer);

        struct Case {
            const char* name;
            Route route;
            QString summary;
        };
        // The second part of the text appears only when there is a way back. The second case has a
        // relay back but no values, so parse leaves that list empty and the text stops after the
        // forward part.
        const Case cases[] = {
            { "direct", { {}, { 4 }, {}, {} }, u"туда напрямую"_s },
            { "one relay there, no values back", { { relayA }, {}, { relayC }, {} },
                u"туда 1 хоп"_s },
            { "both ways", { { relayA, relayB }, {}, { relayC }, { 4, 4 } },
                u"туда 2 хопа · обратно 1 хоп"_s },
            { "direct back", { { relayA }, {}, {}, { 8 } }, u"туда 1 хоп · обратно напрямую"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const TracerouteResult result = TracerouteResult::parse(answeredRow(c.route), own);
            // Answered stays answered, however late.
            EXPECT_EQ(traceStatus(result, asked.addDays(3)), TraceStatus::answered);
            EXPECT_EQ(traceSummary(result, asked.addDays(3)), c.summary);
        }
    }

    TEST(TracerouteResult, HopsTextCountsTheNodesBetweenWithRussianPlurals)
    {
        struct Case {
            int entries;
            QString text;
        };
        // The list includes both ends, so the text counts entries - 2, and shorter lists read as
        // direct. The noun follows the last digits: 1 takes хоп, 2 to 4 take хопа, the rest хопов,
        // but 11 to 14 take хопов, also after a hundred. So 103 entries give 101 хоп and 113 give
        // 111 хопов.
        const Case cases[] = {
            { 0, u"напрямую"_s },
            { 1, u"напрямую"_s },
            { 2, u"напрямую"_s },
            { 3, u"1 хоп"_s },
            { 4, u"2 хопа"_s },
            { 6, u"4 хопа"_s },
            { 7, u"5 хопов"_s },
            { 13, u"11 хопов"_s },
            { 14, u"12 хопов"_s },
            { 16, u"14 хопов"_s },
            { 23, u"21 хоп"_s },
            { 24, u"22 хопа"_s },
            { 102, u"100 хопов"_s },
            { 103, u"101 хоп"_s },
            { 113, u"111 хопов"_s },
            { 114, u"112 хопов"_s },
            { 124, u"122 хопа"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.entries);
            EXPECT_EQ(hopsText(QList<TracerouteHop>(c.entries)), c.text);
        }
    }

    TEST(RouteLegs, PlacedHopsAreJoinedOverTheUnplacedOnes)
    {
        constexpr quint32 p = 1, q = 2, r = 3, s = 4, t = 5;
        // The nodes q and r have no entry, so they are the hops without a position.
        const std::map<quint32, RoutePoint> placed {
            { p, { false, 59.9, 30.3 } },
            { s, { true, 60.1, 30.5 } },
            { t, { false, 60.2, 30.9 } },
        };
        const RoutePointLookup pointOf = [&](quint32 num) -> std::optional<RoutePoint> {
            const auto found = placed.find(num);
            return found == placed.end() ? std::nullopt : std::optional(found->second);
        };
        const auto hops = [](std::initializer_list<quint32> nums) {
            QList<TracerouteHop> list;
            for (const quint32 num : nums)
                list.append(hop(num));
            return list;
        };
        const RouteLeg ps { placed.at(p), placed.at(s), p, s, 0 };
        const RouteLeg st { placed.at(s), placed.at(t), s, t, 0 };
        struct Case {
            const char* name;
            QList<TracerouteHop> way;
            QList<RouteLeg> legs;
        };
        // A leg joins two neighbouring placed hops and counts the unplaced ones between them: p,
        // q, r, s gives one leg from p to s with 2 skipped. Unplaced hops before the first or
        // after the last placed one are dropped, and a leg never ends at the node it starts from,
        // so p, q, p yields nothing.
        const Case cases[] = {
            { "two unplaced between", hops({ p, q, r, s }), { { ps.a, ps.b, p, s, 2 } } },
            { "unplaced before the first placed are not counted", hops({ q, p, s }), { ps } },
            { "a chain", hops({ p, s, t }), { ps, st } },
            { "the same node twice gives no leg", hops({ p, p, s }), { ps } },
            { "back to the same node over an unplaced one", hops({ p, q, p }), {} },
            { "one placed hop", hops({ q, p, r }), {} },
            { "nothing placed", hops({ q, r }), {} },
            { "no hops", {}, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(routeLegs(c.way, pointOf), c.legs);
        }
        // Without a lookup no hop counts as placed, so even p and s give no leg.
        EXPECT_TRUE(routeLegs(hops({ p, s }), {}).isEmpty());
    }

    TEST(RouteLegs, SharedLegsAreTheUnorderedPairsOfBothWays)
    {
        const RoutePoint any {};
        const QList<RouteLeg> forward { { any, any, 1, 2, 0 }, { any, any, 2, 3, 1 },
            { any, any, 3, 9, 0 } };
        const QList<RouteLeg> back { { any, any, 9, 4, 0 }, { any, any, 4, 3, 0 },
            { any, any, 3, 2, 2 }, { any, any, 2, 1, 0 } };
        // The way there uses 1-2, 2-3 and 3-9, the way back 9-4, 4-3, 3-2 and 2-1. Direction is
        // dropped, so 2-1 matches 1-2, and the skipped count plays no part: 2-3 skips 1 node one
        // way and 2 the other.
        const RouteLegPairs shared = sharedLegs(forward, back);
        EXPECT_EQ(shared, (RouteLegPairs { { 1, 2 }, { 2, 3 } }));
        EXPECT_TRUE(isShared(forward.at(0), shared));
        EXPECT_TRUE(isShared(back.at(2), shared));
        EXPECT_FALSE(isShared(forward.at(2), shared));
        EXPECT_FALSE(isShared(back.at(0), shared));
        EXPECT_TRUE(sharedLegs(forward, {}).isEmpty());
    }

} // namespace
} // namespace korvane
