/*
 * Runs the app's mirror providers against a loopback server and checks what ends up in the
 * databases, the settings and the journal. A test writes the mirror settings, a subscription
 * brings the feed up, and the feed loads nodes and zones over HTTP and takes events from the
 * socket. Work is asynchronous, so steps are polled with waitUntil, and a check that something did
 * not happen comes after a wait for a later effect. Switching the active node database mid-run
 * shows which database a late answer may touch. The last tests cover the journal's file copy and
 * the header badge.
 */
#include "app_fixture.h"

#include "app/mirror_providers.h"
#include "app/node_providers.h"
#include "app/shell/link_badge_model.h"
#include "core/radio/journal.h"
#include "data/mesh/jammer_zones.h"
#include "mirror/mirror_api.h"
#include "mirror/mirror_api_exception.h"
#include "mirror/mirror_realtime.h"

#include "data/nodedb/node_db_files.h"
#include "mirror/web_socket_peer.h"
#include "support/reserved_port.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::resultOf;
    using test::waitUntil;
    using PlainAnswer = test::WebSocketPeer::PlainAnswer;

    // Both arguments are pasted in unescaped, so neither may hold a quote or a backslash. The id
    // is "!" plus eight hex digits of the node number: "!0000000a" is the node the tests look up
    // as 10.
    QByteArray nodeJson(const char* id, const char* name)
    {
        return R"({"node_id":")" + QByteArray(id) + R"(","long_name":")" + QByteArray(name)
            + R"(","modem_preset":"LongFast","last_lat":55.75,"last_lon":37.61})";
    }

    // Serves both as the REST answer and as the source of the expected stored setting, so the two
    // cannot drift apart.
    const QByteArray zonesJson
        = R"({"zones":[{"lat_min":50,"lat_max":52,"lon_min":30,"lon_max":32}]})";

    // A whole mirror service on one loopback port: the REST side answered from `answers` (held
    // while its target is in `held`), the feed on "/ws".
    class MirrorProvidersTest : public test::AppFixture {
    protected:
        void SetUp() override
        {
            // A fatal failure here keeps the test body from running, so no test polls a server
            // that never came up.
            ASSERT_TRUE(mirror.isListening());
            answers["/api/nodes"]
                = { 200, R"({"nodes":[)" + nodeJson("!0000000a", "Зеркальная") + "]}" };
            answers["/api/jammer-zones"] = { 200, zonesJson };
            answers["/api/nodes/!0000000b"] = { 200, nodeJson("!0000000b", "Подробная") };
            // The maps are read on each request, not copied here, so a test can still change
            // `answers` or `held` after SetUp. Being held wins over having an answer, nullopt
            // leaves the request pending until answerHeld, and a target in neither map gets a 404.
            mirror.setPlainHandler([this](const QByteArray& target) -> std::optional<PlainAnswer> {
                if (held.contains(target))
                    return std::nullopt;
                return answers.value(target, PlainAnswer { 404, "{}" });
            });
        }

        QString address() const { return u"http://127.0.0.1:%1"_s.arg(mirror.port()); }

        void setSetting(const QString& key, const QString& value)
        {
            resultOf(appDb()->setSetting(key, value));
        }
        void enable(const QString& at)
        {
            // The address goes in before the flag. The other way round, the configuration would
            // for a moment be enabled with an empty or earlier address, and a feed could start, or
            // fail to, on that.
            setSetting(MirrorConfig::addressKey(), at);
            setSetting(MirrorConfig::enabledKey(), u"true"_s);
        }
        void enable() { enable(address()); }
        // The address setting stays as it was; the flag alone must be enough to take the mirror
        // down.
        void disable() { setSetting(MirrorConfig::enabledKey(), u"false"_s); }

        // Keeps the feed alive as the root view does, and records every feed built.
        void keepFeed()
        {
            // The subscription is stored in the fixture, so it outlives this call and lasts until
            // the test ends.
            feedSubscription = container->listen(
                mirrorRealtimeProvider,
                [this](const std::shared_ptr<MirrorRealtime>& feed) {
                    // A null feed means the mirror is off and is not recorded. The raw pointers
                    // serve as identities to count and do not keep a feed alive, so they must not
                    // be dereferenced.
                    if (feed && !feeds.contains(feed.get()))
                        feeds.append(feed.get());
                },
                true);
        }

        int requests(const QByteArray& target) const
        {
            return int(mirror.plainTargets().count(target));
        }

        // False both for a missing row and for a row without the mirror mark, such as a node known
        // from the radio alone.
        static bool hasMirrorNode(AppDatabase& db, quint32 num)
        {
            const std::optional<Node> node = resultOf(db.node(num));
            return node && node->onMirror();
        }

        test::WebSocketPeer mirror;
        QHash<QByteArray, PlainAnswer> answers;
        QSet<QByteArray> held;
        // Members are destroyed in reverse order, so this is released before the server it depends
        // on.
        ProviderSubscription feedSubscription;
        QList<MirrorRealtime*> feeds;
    };

    struct ConfigCase {
        const char* name;
        QString enabled;
        QString address;
        bool active;
        QString base; // empty: no client
    };

    TEST_F(MirrorProvidersTest, ActiveOnlyWhenEnabledWithAUsableAddress)
    {
        // The rows run in order against one container, so each also checks the change from the row
        // before: "other scheme" must drop the client that "http with port" created. The second
        // row's base shows that scheme, host and port survive while "/path" is cut off.
        const ConfigCase cases[] = {
            { "bare host gets https", u"true"_s, u"  mirror.example  "_s, true,
                u"https://mirror.example"_s },
            { "http with port", u"true"_s, u"http://10.1.2.3:8080/path"_s, true,
                u"http://10.1.2.3:8080"_s },
            { "other scheme", u"true"_s, u"ftp://mirror.example"_s, false, {} },
            { "empty address", u"true"_s, QString(), false, {} },
            { "not exactly true", u"TRUE"_s, u"mirror.example"_s, false, {} },
            { "disabled", u"false"_s, u"mirror.example"_s, false, {} },
        };
        // Must come before the first wait, while the settings have not yet been loaded.
        EXPECT_FALSE(container->read(mirrorActiveProvider)) << "false until loaded";
        for (const ConfigCase& c : cases) {
            SCOPED_TRACE(c.name);
            setSetting(MirrorConfig::addressKey(), c.address);
            setSetting(MirrorConfig::enabledKey(), c.enabled);
            // The expected address is the raw setting, spaces included: trimming shows up in the
            // client's base URL, not in the configuration. The flag is compared exactly, so "TRUE"
            // counts as off.
            const MirrorConfig wanted { c.enabled == u"true"_s, c.address };
            // The two writes above can arrive one at a time, so the poll waits for the complete
            // pair before the derived providers are checked.
            ASSERT_TRUE(waitUntil([&] {
                const AsyncValue<MirrorConfig>& config = container->read(mirrorConfigProvider);
                return config.hasValue() && config.value() == wanted;
            }));
            EXPECT_EQ(container->read(mirrorActiveProvider), c.active);
            const std::shared_ptr<MirrorApi> api = container->read(mirrorApiProvider);
            EXPECT_EQ(api ? api->baseUrl().toString() : QString(), c.base);
        }
    }

    TEST_F(MirrorProvidersTest, FeedLoadsNodesAndZonesAndWritesEventsIntoTheNodeDatabase)
    {
        enable();
        keepFeed();
        // The socket must be open before sendText below, or there would be no peer to receive the
        // events.
        ASSERT_TRUE(waitUntil([&] { return mirror.openConnections() == 1; }));
        EXPECT_EQ(mirror.targets(), QList<QByteArray> { "/ws?history=1" });
        const std::shared_ptr<AppDatabase> db = database();
        // Node 10 is in the REST list and no event has been sent yet, so this row proves the
        // initial load.
        ASSERT_TRUE(waitUntil([&] { return hasMirrorNode(*db, 10); }));
        // Zones are kept in the app database's settings rather than in the node database. The
        // expected text goes through the same parse and encode, so the stored form is compared,
        // not the JSON as sent.
        ASSERT_TRUE(waitUntil([&] {
            return resultOf(appDb()->getSetting(u"mirror.jammerZones"_s))
                == JammerZones::fromJson(QJsonDocument::fromJson(zonesJson).object())->encode();
        }));

        mirror.sendText(R"({"type":"init","messages":[{"id":5,"from_id":"!0000000a",)"
                        R"("channel":"LongFast","text":"история"}]})");
        ASSERT_TRUE(waitUntil([&] { return rowCount(*db, u"messages"_s) == 1; }));
        // "!0000000c" is 12, a node missing from the REST list, so its row can come from this
        // event alone.
        mirror.sendText(R"({"type":"node_update","node":)" + nodeJson("!0000000c", "Новая") + "}");
        ASSERT_TRUE(waitUntil([&] { return hasMirrorNode(*db, 12); }));
        EXPECT_EQ(feeds.size(), 1);
        EXPECT_EQ(container->read(mirrorRealtimeProvider)->state(), MirrorState::connected);
    }

    TEST_F(MirrorProvidersTest, AnUnrelatedSettingDoesNotRestartTheFeed)
    {
        enable();
        keepFeed();
        ASSERT_TRUE(waitUntil([&] { return mirror.openConnections() == 1; }));
        // Holding the client here keeps the object alive after the provider drops it, so that
        // isClosed can still be asked at the end.
        const std::shared_ptr<MirrorApi> api = container->read(mirrorApiProvider);

        // Seen by a query started after the feed's, so the feed's own query has seen it too.
        std::unique_ptr<LiveQuery<QMap<QString, QString>>> settings = appDb()->watchSettings();
        bool seen = false;
        settings->subscribe(settings.get(),
            [&](const QMap<QString, QString>& all) { seen = all.contains(u"app.theme"_s); });
        setSetting(u"app.theme"_s, u"dark"_s);
        ASSERT_TRUE(waitUntil([&] { return seen; }));
        setSetting(u"map.cluster"_s, u"false"_s);

        // Turning the mirror off gives the test an end it can wait for: the counts below then
        // cover the whole run, both unrelated writes included. A restart on either would show as a
        // second feed, connection or node request.
        disable();
        ASSERT_TRUE(waitUntil([&] { return !container->read(mirrorRealtimeProvider); }));
        EXPECT_EQ(feeds.size(), 1);
        EXPECT_EQ(mirror.connections(), 1);
        EXPECT_EQ(requests("/api/nodes"), 1);
        EXPECT_TRUE(api->isClosed()) << "the client goes with the configuration";
    }

    TEST_F(MirrorProvidersTest, DisablingHidesMirrorOnlyNodesAndClosesTheFeed)
    {
        const std::shared_ptr<AppDatabase> db = database();
        // A radio node written straight to the database, to tell nodes that must stay listed from
        // node 10, which the mirror alone supplies.
        resultOf(db->database().insert(NodesTable(),
            NodesCompanion::insert({ .num = 5, .longName = u"Радио"_s, .onRadio = true })));
        enable();
        keepFeed();
        ProviderSubscription nodes = container->listen(nodesProvider, [](const auto&) {});
        // Gives an empty list while the provider has no value, so the polls simply go on. Sorting
        // makes the comparison independent of the provider's order.
        const auto listed = [&] {
            QList<qint64> nums;
            for (const Node& node : container->read(nodesProvider).valueOr({}))
                nums.append(node.num());
            std::sort(nums.begin(), nums.end());
            return nums;
        };
        ASSERT_TRUE(waitUntil([&] { return listed() == QList<qint64> { 5, 10 }; }));

        disable();
        EXPECT_TRUE(waitUntil([&] { return listed() == QList<qint64> { 5 }; }));
        EXPECT_FALSE(container->read(mirrorActiveProvider));
        EXPECT_FALSE(container->read(mirrorRealtimeProvider));
        EXPECT_TRUE(waitUntil([&] { return mirror.openConnections() == 0; }))
            << "the disposed feed closes its socket";
        EXPECT_TRUE(hasMirrorNode(*db, 10)) << "hidden, not deleted";
    }

    TEST_F(MirrorProvidersTest, ANodeDatabaseSwitchReloadsIntoTheNewDatabase)
    {
        enable();
        keepFeed();
        // Keeping this pointer lets the old database be compared with the new one and still be
        // read after the switch.
        const std::shared_ptr<AppDatabase> first = database();
        ASSERT_TRUE(waitUntil([&] { return hasMirrorNode(*first, 10); }));

        container->set(activeNodeDbProvider, quint32(7));
        const std::shared_ptr<AppDatabase> second = database();
        ASSERT_NE(second, first);
        EXPECT_TRUE(waitUntil([&] { return hasMirrorNode(*second, 10); }));
        // No wait is needed: node 10 in the new database already implies a second answered
        // request, and a third would mean an extra reload.
        EXPECT_EQ(requests("/api/nodes"), 2);
        // connections() counts sockets over the whole run and openConnections() those open now, so
        // 2 and then 1 means that one was replaced rather than added.
        EXPECT_TRUE(waitUntil([&] { return mirror.connections() == 2; }));
        EXPECT_TRUE(waitUntil([&] { return mirror.openConnections() == 1; }))
            << "the old feed's socket is closed";
        EXPECT_EQ(feeds.size(), 2);
    }

    TEST_F(MirrorProvidersTest, AnInitialLoadAnsweredAfterASwitchWritesNothingIntoTheOldDatabase)
    {
        // Must be set before enabling, since the feed asks for the nodes as soon as it starts.
        held.insert("/api/nodes");
        enable();
        keepFeed();
        const std::shared_ptr<AppDatabase> first = database();
        ASSERT_TRUE(waitUntil([&] { return mirror.heldCount() == 1; }));

        container->set(activeNodeDbProvider, quint32(7));
        const std::shared_ptr<AppDatabase> second = database();
        // Two held requests mean that the old feed's request is still pending next to the new one,
        // which fixes the order in which they are answered below.
        ASSERT_TRUE(waitUntil([&] { return mirror.heldCount() == 2; }));
        // The old feed's answer first, then the new one's.
        mirror.answerHeld(answers["/api/nodes"]);
        mirror.answerHeld(answers["/api/nodes"]);
        // The new answer was released last, so once its node is stored the old answer has had its
        // turn, and the checks on the first database mean something.
        ASSERT_TRUE(waitUntil([&] { return hasMirrorNode(*second, 10); }));
        EXPECT_FALSE(hasMirrorNode(*first, 10));
        // Stricter than the line above: it also catches a row written without the mirror mark.
        EXPECT_EQ(rowCount(*first, u"nodes"_s), 0);
    }

    TEST_F(MirrorProvidersTest, NodeDetailsAreFetchedOncePerNodeIntoTheCurrentDatabase)
    {
        enable();
        ASSERT_TRUE(waitUntil([&] { return container->read(mirrorApiProvider) != nullptr; }));
        // Node 11 is requested as "!0000000b". The subscription is held to the end of the test, so
        // the repeated reads share one result and the request count stays at 1.
        ProviderSubscription detail
            = container->listen(mirrorNodeDetailProvider(11), [](const auto&) {});
        ASSERT_TRUE(
            waitUntil([&] { return container->read(mirrorNodeDetailProvider(11)).hasValue(); }));
        EXPECT_TRUE(container->read(mirrorNodeDetailProvider(11)).value());
        EXPECT_TRUE(hasMirrorNode(*database(), 11));
        (void)container->read(mirrorNodeDetailProvider(11));
        EXPECT_EQ(requests("/api/nodes/!0000000b"), 1);

        // Unknown to the mirror: silent, nothing journalled.
        const qsizetype lines = journalTexts().size();
        // 99 is "!00000063", which has no entry in `answers`, so the server replies 404. That has
        // to end as the value false, not as an error.
        ProviderSubscription unknown
            = container->listen(mirrorNodeDetailProvider(99), [](const auto&) {});
        ASSERT_TRUE(
            waitUntil([&] { return container->read(mirrorNodeDetailProvider(99)).hasValue(); }));
        EXPECT_FALSE(container->read(mirrorNodeDetailProvider(99)).value());
        EXPECT_FALSE(container->read(mirrorNodeDetailProvider(99)).hasError());
        EXPECT_EQ(journalTexts().size(), lines);
    }

    TEST_F(MirrorProvidersTest, ANodeDetailAnsweredAfterASwitchWritesNothing)
    {
        held.insert("/api/nodes/!0000000b");
        enable();
        ASSERT_TRUE(waitUntil([&] { return container->read(mirrorApiProvider) != nullptr; }));
        ProviderSubscription detail
            = container->listen(mirrorNodeDetailProvider(11), [](const auto&) {});
        const std::shared_ptr<AppDatabase> first = database();
        // The request must have reached the server before the switch, or it would simply be made
        // for the new database.
        ASSERT_TRUE(waitUntil([&] { return mirror.heldCount() == 1; }));

        container->set(activeNodeDbProvider, quint32(7));
        const std::shared_ptr<AppDatabase> second = database();
        mirror.answerHeld(answers["/api/nodes/!0000000b"]);
        ASSERT_TRUE(
            waitUntil([&] { return container->read(mirrorNodeDetailProvider(11)).hasValue(); }));
        // The late answer ends as false, like an unknown node, and is stored in neither the
        // database it was asked for nor the one now active.
        EXPECT_FALSE(container->read(mirrorNodeDetailProvider(11)).value());
        EXPECT_FALSE(hasMirrorNode(*first, 11));
        EXPECT_FALSE(hasMirrorNode(*second, 11));
    }

    // A mirror that refuses the connection: the journal file keeps why the nodes did not load,
    // as the screen shows it, but not the mirror's address.
    TEST_F(MirrorProvidersTest, AFailedLoadKeepsItsReasonInTheJournalFile)
    {
        // Nothing listens there, and the port stays this test's: the connection is refused.
        const test::ReservedPort closed;
        ASSERT_NE(closed.port(), 0);
        const quint16 port = closed.port();
        std::vector<JournalLine> fileLines;
        // Installed before the mirror is enabled, so the line about the failed load cannot slip
        // past.
        container->read(journalProvider)->setFileSink([&](const JournalLine& line) {
            fileLines.push_back(line);
        });
        enable(u"http://127.0.0.1:%1"_s.arg(port));
        keepFeed();
        const QString text = u"Зеркало: ноды не загружены"_s;
        // Searches afresh on each poll, because a new line may reallocate the vector and
        // invalidate an earlier iterator. It matches by prefix, since other lines can reach the
        // same sink.
        const auto loadLine = [&] {
            return std::find_if(fileLines.begin(), fileLines.end(),
                [&](const JournalLine& line) { return line.text().startsWith(text); });
        };
        ASSERT_TRUE(waitUntil([&] { return loadLine() != fileLines.end(); }));
        const JournalLine& line = *loadLine();
        const QString reason = u"нет связи с сервером: сервер отклонил соединение"_s;
        EXPECT_EQ(line.kind(), JournalKind::app);
        EXPECT_EQ(line.text(), text + u": "_s + reason);
        // The reason names no address, so the file's copy must equal the screen's text with
        // nothing replaced.
        EXPECT_EQ(line.fileText(), text + u": "_s + reason);
    }

    // The file's copy of a mirror line keeps the error's message with the mirror's addresses and
    // hosts replaced; the screen shows it whole. Lines without an error are the same in both.
    TEST(MirrorJournalTest, TheFileKeepsTheReasonWithoutTheAddress)
    {
        // Two schemes on one host and port: the REST base and the feed's socket.
        const QList<QUrl> addresses { QUrl(u"https://mirror.example.org:8443"_s),
            QUrl(u"wss://mirror.example.org:8443/ws"_s) };
        struct Case {
            const char* name;
            // Null means no error: the line is then the bare text, without ": " and a reason.
            std::exception_ptr error;
            QString screen;
            QString file;
        };
        const Case cases[] = {
            { "no error", {}, u"Зеркало: сбой"_s, u"Зеркало: сбой"_s },
            { "a reason", std::make_exception_ptr(MirrorApiException(u"сервер ответил 502"_s)),
                u"Зеркало: сбой: сервер ответил 502"_s, u"Зеркало: сбой: сервер ответил 502"_s },
            { "the address in it",
                std::make_exception_ptr(MirrorApiException(
                    u"нет связи с сервером: https://mirror.example.org:8443 не найден"_s)),
                u"Зеркало: сбой: нет связи с сервером: https://mirror.example.org:8443 не найден"_s,
                u"Зеркало: сбой: нет связи с сервером: … не найден"_s },
            { "the host in it",
                std::make_exception_ptr(std::runtime_error("Host MIRROR.example.org not found")),
                u"Зеркало: сбой: Host MIRROR.example.org not found"_s,
                u"Зеркало: сбой: Host … not found"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A new journal for each case, so exactly one line is expected every time.
            Journal journal;
            std::vector<JournalLine> fileLines;
            journal.setFileSink([&](const JournalLine& line) { fileLines.push_back(line); });
            journalMirror(journal, u"Зеркало: сбой"_s, c.error, addresses);
            ASSERT_EQ(fileLines.size(), 1u);
            EXPECT_EQ(fileLines[0].text(), c.screen);
            EXPECT_EQ(fileLines[0].fileText(), c.file);
            // Checks the complete line as written to the file, not just its message part.
            EXPECT_FALSE(
                fileLines[0].fileLine().contains(u"mirror.example"_s, Qt::CaseInsensitive));
        }
    }

    // The header badge shows the globe only while a feed exists, in the colour of its state.
    TEST_F(MirrorProvidersTest, TheLinkBadgeGlobeFollowsTheFeed)
    {
        // keepFeed is not called, so the test itself holds no subscription to the feed. As a
        // local, the badge is destroyed before the fixture's container that it points to.
        LinkBadgeModel badge;
        badge.setContainer(container.get());
        EXPECT_FALSE(badge.showGlobe());
        enable();
        // Waits for the connected text rather than the globe, which may appear as soon as a feed
        // exists and before its socket is up.
        ASSERT_TRUE(waitUntil([&] { return badge.globeTooltip() == u"Зеркало: на связи"_s; }))
            << badge.globeTooltip().toStdString();
        EXPECT_TRUE(badge.showGlobe());

        disable();
        EXPECT_TRUE(waitUntil([&] { return !badge.showGlobe(); }));
    }

} // namespace
} // namespace korvane
