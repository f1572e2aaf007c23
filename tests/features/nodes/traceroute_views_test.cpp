// The three traceroute views' models against a container on a temporary node database and a
// virtual clock: the card from a request sent through the node commands to the fake radio's
// answer, the route map's chips, lines and skipped chips, the page and the history list.

#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/traceroutes_table.h"
#include "data/mesh/node_actions.h"
#include "features/nodes/telemetry_page.h"
#include "features/nodes/traceroute_card_model.h"
#include "features/nodes/traceroute_log_model.h"
#include "features/nodes/traceroute_page.h"
#include "features/nodes/traceroute_page_model.h"

#include "../../app/app_fixture.h"
#include "support/fake_radio.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include "meshtastic/mesh.pb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::resultOf;
    using test::waitUntil;

    constexpr quint32 traceOwn = 0x1234abcd;
    constexpr quint32 traceTarget = 0x10000001;
    constexpr quint32 traceRelayA = 0x20000001;
    constexpr quint32 traceRelayB = 0x20000002;

    Node tracePlaced(quint32 num, const QString& shortName, double lat, double lon)
    {
        return Node(Node::Fields { .num = num,
            .longName = u"Нода "_s + shortName,
            .shortName = shortName,
            .latitude = std::optional<double>(lat),
            .longitude = std::optional<double>(lon),
            .onRadio = true });
    }

    QList<TracerouteHop> traceHops(std::initializer_list<quint32> nums)
    {
        QList<TracerouteHop> hops;
        for (quint32 num : nums)
            hops.append(TracerouteHop { num, {} });
        return hops;
    }

    class TracerouteViewsTest : public test::AppFixture {
    protected:
        TracerouteViewsTest()
        {
            realWriter = true;
            makeContainer();
        }

        void connectRadio()
        {
            radio.node().addNeighbours(2, traceTarget);
            const std::shared_ptr<RadioSession> link = container->read(radioProvider);
            test::startTask(link->connect(radio.target(clock)));
            ASSERT_TRUE(waitUntil([&] {
                return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
                    && active() == radio.node().num();
            }));
        }

        void storeNode(const Node& node)
        {
            const Node::Fields& f = node.fields();
            NodesCompanion row { .num = f.num,
                .longName = f.longName,
                .shortName = f.shortName,
                .lastHeard = std::optional<QDateTime>(clock.now()),
                .onRadio = true };
            row.latitude = f.latitude;
            row.longitude = f.longitude;
            resultOf(database()->database().upsert(
                NodesTable(), NodesCompanion::insert(row), { &NodesTable::num }));
        }

        // A stored request to `target`, answered with `answer` when given (any bytes).
        qint64 storeTrace(quint32 target, std::optional<QByteArray> answer = std::nullopt,
            qint64 agoSeconds = 600)
        {
            const qint64 id = resultOf(database()->insertTracerouteRequest(
                ++m_packetIds, target, clock.now().addSecs(-agoSeconds)));
            if (answer) {
                resultOf(database()->database().update(TraceroutesTable(),
                    TraceroutesCompanion { .data = *answer, .answered = true },
                    SqlExpression::equal(
                        SqlExpression::column(TraceroutesTable::id), SqlExpression::value(id))));
            }
            return id;
        }

        // The traceroute's answer as the target sends it back through the radio.
        void answerThroughRadio(quint32 requestId, const meshtastic::RouteDiscovery& route)
        {
            meshtastic::FromRadio message;
            meshtastic::MeshPacket* packet = message.mutable_packet();
            packet->set_from(traceTarget);
            packet->set_to(traceOwn);
            packet->set_id(0x5252);
            packet->mutable_decoded()->set_portnum(meshtastic::TRACEROUTE_APP);
            packet->mutable_decoded()->set_request_id(requestId);
            packet->mutable_decoded()->set_payload(proto::toBuffer(route).toStdString());
            radio.send(message);
        }

        // Moves the clock on in ticks of a second, letting the clock's timers and the models run.
        void advanceSeconds(int seconds)
        {
            for (int i = 0; i < seconds; ++i) {
                clock.advance(std::chrono::seconds(1));
                QCoreApplication::processEvents();
            }
        }

        test::FakeRadio radio;
        quint32 m_packetIds = 100;
    };

    // A traceroute sent from the node's page waits, reads as unanswered after two minutes (one
    // clock tick at most later, the clock let go afterwards) and never opens; a second one that
    // the radio answers over two relays there and back opens its page, whose hops show the
    // signal in decibels rounded half away from zero.
    TEST_F(TracerouteViewsTest, CardFollowsARequestFromWaitingToUnansweredThenAnAnswer)
    {
        connectRadio();
        TracerouteCardModel card(*container);
        card.setNodeNum(traceTarget);
        EXPECT_FALSE(card.isShown());

        const std::shared_ptr<NodeActions> actions = container->read(nodeActionsProvider);
        TracerouteSent sent { 0, DeliveryResult(DeliveryStatus::failed) };
        ASSERT_FALSE(test::runTask(test::storeResult(actions->traceroute(traceTarget), &sent)).error);
        ASSERT_TRUE(waitUntil([&] { return card.isShown() && card.clockWatched(); }));
        EXPECT_EQ(card.subtitle(), u"ждём ответ"_s);
        EXPECT_FALSE(card.noAnswer());
        EXPECT_TRUE(card.openLocation().isEmpty());
        EXPECT_FALSE(card.logShown());
        EXPECT_EQ(card.title(), dateTimeText(traceViewNow(*container)));

        advanceSeconds(118);
        EXPECT_EQ(card.subtitle(), u"ждём ответ"_s);
        advanceSeconds(12);
        ASSERT_TRUE(waitUntil([&] { return !card.clockWatched(); }));
        EXPECT_EQ(card.subtitle(), u"нет ответа"_s);
        EXPECT_TRUE(card.noAnswer());
        EXPECT_TRUE(card.openLocation().isEmpty());

        TracerouteSent second { 0, DeliveryResult(DeliveryStatus::failed) };
        ASSERT_FALSE(
            test::runTask(test::storeResult(actions->traceroute(traceTarget), &second)).error);
        meshtastic::RouteDiscovery route;
        route.add_route(traceRelayA);
        route.add_route(traceRelayB);
        route.add_snr_towards(25);
        route.add_snr_towards(-27);
        route.add_snr_towards(-128);
        route.add_route_back(traceRelayB);
        route.add_route_back(traceRelayA);
        route.add_snr_back(8);
        route.add_snr_back(4);
        route.add_snr_back(-4);
        answerThroughRadio(second.first, route);
        ASSERT_TRUE(waitUntil([&] { return card.subtitle() == u"туда 2 хопа · обратно 2 хопа"_s; }));
        EXPECT_FALSE(card.noAnswer());
        EXPECT_TRUE(card.openLocation().startsWith(u"/traceroute/"_s));
        EXPECT_EQ(card.count(), 2);
        EXPECT_TRUE(card.logShown());
        EXPECT_EQ(card.logLocation(), u"/node/268435457/traceroutes"_s);
        EXPECT_FALSE(card.clockWatched());

        TraceroutePageModel page(*container);
        page.setTracerouteId(card.openLocation().mid(12).toDouble());
        ASSERT_TRUE(waitUntil([&] { return page.found(); }));
        QStringList snrs;
        for (const QVariant& hop : page.forwardHops())
            snrs << hop.toMap().value(u"snrText"_s).toString();
        EXPECT_EQ(snrs, (QStringList { QString(), u"6.3 дБ"_s, u"-6.8 дБ"_s, QString() }));
        EXPECT_EQ(page.forwardHeader(), u"Маршрут · 2 хопа"_s);
        EXPECT_EQ(page.backHeader(), u"Маршрут обратно · 2 хопа"_s);
        EXPECT_EQ(page.backHops().size(), 4);
    }

    // The route map's chips, lines and skipped chips for the routes the page meets.
    TEST(TraceRouteMapTest, ChipsLinesAndSkippedChipsOfRoutes)
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const QHash<quint32, Node> nodes = traceNodeMap({ tracePlaced(1, u"OWN"_s, 59.9, 30.3),
            tracePlaced(2, u"RLY"_s, 60.0, 30.1), tracePlaced(3, u"TGT"_s, 60.1, 29.9),
            tracePlaced(4, u"ZER"_s, 0, 0), tracePlaced(5, u"NAN"_s, nan, 30.0),
            tracePlaced(6, u"TWN"_s, 59.9, 30.3) });
        struct Case {
            const char* name;
            QList<TracerouteHop> forward;
            QList<TracerouteHop> back;
            quint32 target;
            // "num*" for a highlighted chip.
            QStringList chips;
            // "from>to" with "~" when shared, "-" when dashed.
            QStringList lines;
            QStringList skipped;
            bool fits;
        };
        const Case cases[] = {
            { "shared pair both ways", traceHops({ 1, 3 }), traceHops({ 3, 1 }), 3,
                { u"1*"_s, u"3*"_s }, { u"1>3~"_s, u"3>1~"_s }, {}, true },
            { "two unplaced relays", traceHops({ 1, 9, 4, 3 }), {}, 3, { u"1*"_s, u"3*"_s },
                { u"1>3-"_s }, { u"пропущено 2@60.000,30.100"_s }, true },
            { "one placed node", traceHops({ 8, 9, 3 }), {}, 3, { u"3*"_s }, {}, {}, false },
            { "two nodes on one spot", traceHops({ 1, 6 }), {}, 6, { u"1*"_s, u"6*"_s },
                { u"1>6"_s }, {}, false },
            { "nothing placed", traceHops({ 8, 4, 5 }), traceHops({ 5, 8 }), 5, {}, {}, {},
                false },
            { "a node visited twice", traceHops({ 1, 2, 1, 3 }), traceHops({ 3, 2, 1 }), 3,
                { u"1*"_s, u"2"_s, u"3*"_s },
                { u"1>2~"_s, u"2>1~"_s, u"1>3"_s, u"3>2"_s, u"2>1~"_s }, {}, true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TracerouteResult trace { .id = 1,
                .target = c.target,
                .answered = true,
                .forward = c.forward,
                .back = c.back };
            const TraceRouteMap map = TraceRouteMap::of(
                trace, nodes, PositionRules {}, QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
            QStringList chips;
            for (const TraceRouteMap::Chip& chip : map.chips)
                chips << QString::number(chip.num) + (chip.highlighted ? u"*"_s : QString());
            QStringList lines;
            for (const TraceRouteMap::Line& line : map.lines) {
                lines << QString::number(line.leg.from) + u'>' + QString::number(line.leg.to)
                        + (line.shared ? u"~"_s : QString()) + (line.dashed ? u"-"_s : QString());
            }
            QStringList skipped;
            for (const TraceRouteMap::Skipped& s : map.skipped) {
                skipped << u"пропущено %1@%2,%3"_s.arg(s.count)
                               .arg(s.lat, 0, 'f', 3)
                               .arg(s.lon, 0, 'f', 3);
            }
            EXPECT_EQ(chips, c.chips);
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(skipped, c.skipped);
            EXPECT_EQ(map.fits, c.fits);
        }
    }

    TEST(TraceRouteMapTest, NamesAndChipLabelsFallBackToShortNameThenNodeId)
    {
        Node longAndShort = tracePlaced(1, u"AB"_s, 1, 1);
        Node shortOnly(Node::Fields { .num = 2, .shortName = u"CD"_s });
        Node nameless(Node::Fields { .num = 3 });
        Node markup(Node::Fields { .num = 4, .longName = u"<b>жир</b>"_s });
        const QHash<quint32, Node> nodes = traceNodeMap({ longAndShort, shortOnly, nameless, markup });
        EXPECT_EQ(traceNodeName(nodes, 1), u"Нода AB"_s);
        EXPECT_EQ(traceNodeName(nodes, 2), u"CD"_s);
        EXPECT_EQ(traceNodeName(nodes, 3), u"!00000003"_s);
        EXPECT_EQ(traceNodeName(nodes, 99), u"!00000063"_s);
        EXPECT_EQ(traceNodeName(nodes, 4), u"<b>жир</b>"_s);
        EXPECT_EQ(traceChipLabel(nodes, 1), u"AB"_s);
        EXPECT_EQ(traceChipLabel(nodes, 4), u"!00000004"_s);
    }

    // The history lists the readable rows newest first, with the target's name; only answered
    // rows open. The page of a damaged row, of a missing row and of no id is not found.
    TEST_F(TracerouteViewsTest, LogListsReadableRowsAndThePageOfABadRowIsNotFound)
    {
        connectRadio();
        storeNode(tracePlaced(traceTarget, u"TG"_s, 59.9, 30.3));
        meshtastic::RouteDiscovery direct;
        const qint64 answered = storeTrace(traceTarget, proto::toBuffer(direct), 900);
        const qint64 damaged = storeTrace(traceTarget, QByteArray("\xff\xff\xff", 3), 700);
        const qint64 waiting = storeTrace(traceTarget, std::nullopt, 600);

        TracerouteLogModel log(*container);
        log.setNodeNum(traceTarget);
        // The rows, and the target's name once the node list has it.
        ASSERT_TRUE(waitUntil([&] {
            return log.rows().size() == 2 && log.rows().at(1).title.endsWith(u" · Нода TG"_s);
        }));
        EXPECT_EQ(log.rows().at(0).traceId, waiting);
        EXPECT_EQ(log.rows().at(0).subtitle, u"нет ответа"_s);
        EXPECT_TRUE(log.rows().at(0).location.isEmpty());
        EXPECT_EQ(log.rows().at(1).traceId, answered);
        EXPECT_EQ(log.rows().at(1).subtitle, u"туда напрямую"_s);
        EXPECT_EQ(log.rows().at(1).location, TraceroutePage::location(answered));
        EXPECT_FALSE(log.clockWatched());

        for (const double id : { double(damaged), 999.0, -1.0 }) {
            SCOPED_TRACE(id);
            TraceroutePageModel page(*container);
            page.setTracerouteId(id);
            waitUntil([] { return false; }, std::chrono::milliseconds(200));
            EXPECT_FALSE(page.found());
            EXPECT_TRUE(page.title().isEmpty());
        }
        TraceroutePageModel page(*container);
        page.setTracerouteId(double(waiting));
        ASSERT_TRUE(waitUntil([&] { return page.found(); }));
        EXPECT_FALSE(page.answered());
        EXPECT_EQ(page.title(), u"Нода TG"_s);
        EXPECT_TRUE(page.forwardHops().isEmpty());
    }

    // A route of 250 relays each way lists every hop; unknown relays count as unplaced.
    TEST_F(TracerouteViewsTest, LongRouteListsEveryHop)
    {
        connectRadio();
        meshtastic::RouteDiscovery route;
        for (int i = 0; i < 250; ++i) {
            route.add_route(0x30000000 + i);
            route.add_snr_towards(i);
            route.add_route_back(0x30000000 + 249 - i);
            route.add_snr_back(-i);
        }
        route.add_snr_towards(1);
        route.add_snr_back(1);
        const qint64 id = storeTrace(traceTarget, proto::toBuffer(route));
        TraceroutePageModel page(*container);
        page.setTracerouteId(double(id));
        ASSERT_TRUE(waitUntil([&] { return page.found(); }));
        EXPECT_EQ(page.forwardHops().size(), 252);
        EXPECT_EQ(page.backHops().size(), 252);
        EXPECT_TRUE(page.forwardHops().at(5).toMap().value(u"unplaced"_s).toBool());
        EXPECT_EQ(page.forwardHeader(), u"Маршрут · 250 хопов"_s);
    }

} // namespace
} // namespace korvane
