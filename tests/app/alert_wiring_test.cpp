#include "app_fixture.h"

#include "app/app_instance.h"
#include "app/app_router.h"
#include "app/app_setting_keys.h"
#include "app/local_notifier.h"
#include "app/radio_handler.h"
#include "app/service_providers.h"
#include "core/platform/notification_service.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "core/tiles/tile_fetcher.h"
#include "data/database/traceroutes_table.h"
#include "data/mesh/alert_watcher.h"
#include "data/mesh/message_alert.h"
#include "data/mesh/open_chats.h"
#include "data/mesh/trace_alert_watcher.h"
#include "data/nodedb/node_dbs.h"
#include "features/chat/chat_feed_model.h"
#include "features/chat/chat_page.h"
#include "features/nodes/traceroute_page.h"
#include "host/dbus_notification_service.h"
#include "ui/map/map_tile_layer.h"

#include "support/fake_notification_service.h"
#include "support/fake_radio.h"
#include "support/fake_secure_store.h"
#include "support/notification_server_stand_in.h"
#include "support/private_bus.h"
#include "support/quick_shots.h"
#include "support/task_runner.h"

#include "meshtastic/mesh.pb.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::FakeRadio;
    using test::resultOf;
    using test::waitUntil;

    constexpr quint32 ownNum = 0x1234abcd;
    constexpr quint32 bob = 0x0badcafe;
    const QString bobChat = u"dm:195939070"_s;
    // As FakeNode names a heard node: "Нода " and the last four digits of its id.
    const QString bobName = u"Нода cafe"_s;
    const QString unreachable = u"Уведомления недоступны: служба уведомлений не отвечает"_s;

    // Whether the server was asked to play a sound with the notification.
    bool sounds(const test::NotificationServerStandIn::Call& call)
    {
        return call.hints.contains(u"sound-name"_s);
    }

    // A text of bob's heard at `received`.
    MessageAlert bobAlert(qint64 id, const QString& body, const QDateTime& received)
    {
        return MessageAlert { .body = body, .chat = bobChat, .id = id, .received = received };
    }

    // A notifier that speaks to the server stand-in over a private session bus, on a clock of
    // the test's own.
    struct NotifierOnBus {
        test::PrivateBus bus;
        test::NotificationServerStandIn server;
        bool registered = bus.isRunning() && server.registerOn(bus.connect(u"server"_s));
        DbusNotificationService service { bus.connect(u"client"_s), u"Korvane Mesh"_s,
            u"korvane-mesh"_s };
        VirtualClock clock;
        LocalNotifier notifier { &service, clock };
    };

    // While it lives, the maps' shared tile fetcher has no server at all, so that a map drawn in
    // a test asks nobody outside this machine.
    class NoTileServers {
    public:
        explicit NoTileServers(Clock& clock)
            : m_fetcher(
                m_cache.path(), TileServers { {}, {}, {}, {}, {}, u"Korvane-Test/1.0"_s }, clock)
        {
            MapTileLayer::setDefaultFetcher(&m_fetcher);
        }
        ~NoTileServers() { MapTileLayer::setDefaultFetcher(nullptr); }

    private:
        QTemporaryDir m_cache;
        TileFetcher m_fetcher;
    };

    // The application's own packet writer and a fake radio; the alerts are started by listening
    // to them, as the application view does.
    class AlertWiringTest : public test::AppFixture {
    protected:
        AlertWiringTest()
        {
            realWriter = true;
            makeContainer();
        }

        // A fresh container whose native services are `services`.
        void useServices(PlatformServices* services)
        {
            container.reset();
            container = std::make_unique<ProviderContainer>();
            container->overrideValue(appPathsProvider, AppPaths::under(root));
            container->overrideValue(timeSourceProvider, static_cast<Clock*>(&clock));
            container->overrideValue(platformServicesProvider, services);
        }

        // The own node's database in use from the start, so that connecting switches nothing.
        void useOwnNodeDb()
        {
            resultOf(appDb()->setSetting(NodeDbs::listKey(), u"[%1]"_s.arg(ownNum)));
            ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished);
            ASSERT_EQ(active(), ownNum);
        }

        void startAlerts()
        {
            alerts = container->listen(
                messageAlertsProvider,
                [this](const std::shared_ptr<AlertWatcher>& watcher) {
                    AlertWatcher* raw = watcher.get();
                    QObject::connect(raw, &AlertWatcher::batchRead, raw,
                        [this, raw](int) { drained.insert(raw); });
                },
                true);
        }

        AlertWatcher& watcher() { return *container->read(messageAlertsProvider); }
        TraceAlertWatcher* traces() { return watcher().findChild<TraceAlertWatcher*>(); }
        // The current message watcher has started following the table.
        bool watching() { return drained.contains(&watcher()); }

        void connectRadio()
        {
            const std::shared_ptr<RadioSession> link = container->read(radioProvider);
            test::startTask(link->connect(radio.target(clock)));
            ASSERT_TRUE(waitUntil([&] {
                return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy();
            }));
        }

        void sendNodeInfo(quint32 num)
        {
            meshtastic::FromRadio message;
            *message.mutable_node_info() = test::FakeNode::neighbour(num);
            radio.send(message);
        }

        void sendText(const QString& text, quint32 from = bob, quint32 to = ownNum)
        {
            sendTextBy(radio, text, from, to);
        }

        void sendTextBy(FakeRadio& by, const QString& text, quint32 from, quint32 to)
        {
            meshtastic::FromRadio message;
            meshtastic::MeshPacket* packet = message.mutable_packet();
            packet->set_from(from);
            packet->set_to(to);
            packet->set_id(++packetIds);
            packet->mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
            packet->mutable_decoded()->set_payload(text.toStdString());
            by.send(message);
        }

        // Stores traceroute requests until the row `id` exists.
        void requestTraceroutesUpTo(qint64 id)
        {
            const std::shared_ptr<AppDatabase> db = database();
            for (qint64 last = 0; last < id;)
                last = resultOf(db->insertTracerouteRequest(++packetIds, bob, clock.now()));
        }

        void answerTraceroute(qint64 id)
        {
            meshtastic::RouteDiscovery discovery;
            discovery.add_route(0xa1);
            resultOf(database()->database().update(TraceroutesTable(),
                TraceroutesCompanion { .data = proto::toBuffer(discovery), .answered = true },
                SqlExpression::equal(
                    SqlExpression::column(TraceroutesTable::id), SqlExpression::value(id))));
        }

        // Waits until every stored message has been examined by the current watcher.
        void waitExamined()
        {
            ASSERT_TRUE(waitUntil([&] {
                const qint64 rows = rowCount(*database(), u"messages"_s);
                return rows > 0 && watcher().lastSeenId() >= rows && !watcher().isDraining();
            }));
        }

        AppRouter& router() { return *container->read(appRouterProvider); }

        LocalNotifier& notifier() { return *container->read(localNotifierProvider); }

        // Waits until `condition` holds, moving the clock past a chat notification's rest
        // whenever a newer text waits for it, as the seconds of a real run would.
        bool waitResting(
            const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s)
        {
            return waitUntil(
                [&] {
                    if (condition())
                        return true;
                    if (notifier().isResting())
                        clock.advance(LocalNotifier::replaceInterval);
                    return false;
                },
                limit);
        }

        std::optional<QString> asked()
        {
            return resultOf(appDb()->getSetting(AppSettingKeys::notifyAsked()));
        }

        FakeRadio radio;
        ProviderSubscription alerts;
        QSet<AlertWatcher*> drained;
        quint32 packetIds = 5000;
    };

    // The host's notification service on a private session bus with the test server: a direct
    // message reaches the server as a notification; its tap opens the chat; the tap on an
    // answered traceroute's notification opens the traceroute above that chat.
    TEST_F(AlertWiringTest, AlertsReachTheNotificationServerAndTheirTapsRoute)
    {
        test::PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        test::NotificationServerStandIn server;
        ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
        PlatformServices services;
        services.registerNotifications(std::make_unique<DbusNotificationService>(
            bus.connect(u"client"_s), u"Korvane Mesh"_s, u"korvane-mesh"_s));
        services.registerSecureStore(std::make_unique<test::FakeSecureStore>());
        useServices(&services);
        useOwnNodeDb();
        requestTraceroutesUpTo(17);
        answerTraceroute(1); // answered before the start: marks the traceroute watcher's start
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching() && traces() && traces()->hasSeen(1); }));
        connectRadio();

        sendNodeInfo(bob);
        sendText(u"привет <b>всем</b>"_s);
        ASSERT_TRUE(waitUntil([&] { return server.calls.size() == 1; }));
        EXPECT_EQ(server.calls[0].summary, bobName);
        EXPECT_EQ(server.calls[0].body, u"привет <b>всем</b>"_s);
        EXPECT_EQ(server.calls[0].appName, u"Korvane Mesh"_s);

        server.invokeAction(server.lastId, u"default"_s);
        ASSERT_TRUE(waitUntil([&] { return router().location() == ChatPage::location(bobChat); }));
        EXPECT_EQ(router().currentIndex(), 0);

        answerTraceroute(17);
        ASSERT_TRUE(waitUntil([&] { return server.calls.size() == 2; }));
        EXPECT_EQ(server.calls[1].summary, u"Трассировка маршрута: "_s + bobName);
        EXPECT_EQ(server.calls[1].replacesId, 0u);
        server.invokeAction(server.lastId, u"default"_s);
        ASSERT_TRUE(waitUntil([&] { return router().location() == u"/traceroute/17"_s; }));
        // Above the chat, which is still there below it.
        EXPECT_EQ(router().rootStack()->count(), 1);
        EXPECT_EQ(router().currentIndex(), 0);
        EXPECT_TRUE(router().back());
        EXPECT_EQ(router().location(), ChatPage::location(bobChat));

        EXPECT_FALSE(journalTexts().join(u'\n').contains(u"Уведомлени"_s))
            << journalTexts().join(u'\n').toStdString();
    }

    // Ids as the notifier gets them: a message alert has its row id and its chat as payload; a
    // traceroute alert of row 17 has 17 + 2^30 and "trace:17", and its tap opens the traceroute
    // above the current screen without leaving the tab.
    TEST_F(AlertWiringTest, AlertIdsAndPayloadsAndTheTracerouteTap)
    {
        useOwnNodeDb();
        requestTraceroutesUpTo(17);
        answerTraceroute(1); // answered before the start: never alerts
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching() && traces() && traces()->hasSeen(1); }));
        connectRadio();
        ASSERT_TRUE(container->read(messageAlertsProvider).get() == &watcher());

        sendNodeInfo(bob);
        sendText(u"первое"_s);
        auto& shown = platform.notifications->shown;
        ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
        const qint64 row = rowCount(*database(), u"messages"_s);
        EXPECT_EQ(shown[0].id, row);
        EXPECT_EQ(shown[0].title, bobName);
        EXPECT_EQ(shown[0].body, u"первое"_s);
        EXPECT_EQ(shown[0].payload, bobChat);

        answerTraceroute(17);
        ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
        EXPECT_EQ(shown[1].id, 17 + 1073741824LL);
        EXPECT_EQ(shown[1].payload, u"trace:17"_s);
        EXPECT_EQ(shown[1].title, u"Трассировка маршрута: "_s + bobName);

        const int tab = router().currentIndex();
        platform.notifications->tap(17 + 1073741824LL);
        ASSERT_TRUE(waitUntil([&] { return router().location() == u"/traceroute/17"_s; }));
        EXPECT_EQ(router().currentIndex(), tab);
        ASSERT_EQ(router().rootStack()->count(), 1);
        EXPECT_EQ(router().rootStack()->pages()[0].view, u"TraceroutePage"_s);
    }

    // What a tap opens, bad payloads included: nothing for an empty one, a chat for any payload
    // that is not "trace:" and a whole number, the traceroute otherwise; never a crash.
    TEST_F(AlertWiringTest, TapPayloadsOpenTheirPlaceAndBadOnesNeverFail)
    {
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching(); }));
        struct Case {
            QString payload;
            QString location; // empty: stays where it was
            QString view;
        };
        const Case cases[] = {
            { QString(), QString(), QString() },
            { u"trace:"_s, u"/chat/trace%3A"_s, u"ChatPage"_s },
            { u"trace:abc"_s, u"/chat/trace%3Aabc"_s, u"ChatPage"_s },
            { u"trace:-3"_s, u"/chat/trace%3A-3"_s, u"ChatPage"_s },
            { u"trace:99999999999999999999"_s, u"/chat/trace%3A99999999999999999999"_s,
                u"ChatPage"_s },
            { u"dm:42"_s, u"/chat/dm%3A42"_s, u"ChatPage"_s },
            { u"longfast"_s, u"/chat/longfast"_s, u"ChatPage"_s },
            { u"trace:17"_s, u"/traceroute/17"_s, u"TraceroutePage"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.payload.toStdString());
            router().go(u"/map"_s);
            Q_EMIT platform.notifications->tapped(1, c.payload);
            QCoreApplication::processEvents();
            if (c.location.isEmpty()) {
                EXPECT_EQ(router().location(), u"/map"_s);
                continue;
            }
            EXPECT_EQ(router().location(), c.location);
            const RouteStack& stack = router().rootStack()->count() > 0
                ? *router().rootStack()
                : *router().branchStack(router().currentIndex());
            EXPECT_EQ(stack.pages().constLast().view, c.view);
        }
    }

    // A notification tapped while the application was not running opens its place once the
    // alerts have started.
    TEST_F(AlertWiringTest, LaunchPayloadOpensOnceStarted)
    {
        platform.notifications->startedBy = u"trace:17"_s;
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return router().location() == u"/traceroute/17"_s; }));
        EXPECT_EQ(router().rootStack()->count(), 1);
    }

    // "notify.asked" is stored before the one permission request; neither a node database switch
    // (a new build) nor a restart asks again. A stored "true" means no request at all.
    TEST_F(AlertWiringTest, PermissionIsAskedOnceAfterTheFlagIsStored)
    {
        std::optional<QString> storedWhenAsked;
        platform.notifications->onPermissionRequest = [&] { storedWhenAsked = asked(); };
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching(); }));
        EXPECT_EQ(platform.notifications->permissionRequests, 1);
        EXPECT_EQ(storedWhenAsked, u"true"_s);
        AlertWatcher* first = &watcher();

        connectRadio(); // switches from node database 0 to the radio's
        ASSERT_EQ(active(), ownNum);
        ASSERT_TRUE(waitUntil([&] { return &watcher() != first && watching(); }));
        EXPECT_EQ(platform.notifications->permissionRequests, 1);

        alerts = {};
        makeContainer();
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching(); }));
        EXPECT_EQ(platform.notifications->permissionRequests, 1);
        EXPECT_EQ(asked(), u"true"_s);
    }

    // A chat whose screen counts the user in front of it raises no notification, and alerts
    // again once that screen leaves (as it does when its window goes to the background),
    // whatever the application's own state: the open chats are the one rule. A text that came
    // while the user was in front of the chat but that nobody saw stays unread, and the next
    // notification counts it. The filter hides what it hides.
    TEST_F(AlertWiringTest, ChatOnScreenInTheBackgroundStillAlerts)
    {
        useOwnNodeDb();
        const std::shared_ptr<OpenChats> open = container->read(openChatsProvider);
        open->open(bobChat);
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching(); }));
        connectRadio();
        sendNodeInfo(bob);
        auto& shown = platform.notifications->shown;

        sendText(u"читаю"_s);
        waitExamined();
        EXPECT_TRUE(shown.isEmpty());

        open->close(bobChat);
        sendText(u"свёрнуто"_s);
        ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
        EXPECT_EQ(shown[0].body, LocalNotifier::chatBody(u"свёрнуто"_s, 1));
        EXPECT_TRUE(shown[0].sound);
        EXPECT_EQ(platform.notifications->shows, 1);

        resultOf(appDb()->setSetting(AppSettingKeys::notifyDirect(), u"false"_s));
        ASSERT_TRUE(waitUntil([&] { return !container->read(alertSettingsProvider).direct; }));
        sendText(u"выключено"_s);
        waitExamined();
        EXPECT_EQ(shown.size(), 1);
    }

    // No notification server: a failed notification is journalled and the next one still goes
    // out once the server answers again; the rest of the application goes on.
    TEST_F(AlertWiringTest, FailedNotificationIsJournalledAndTheNextOneGoesOut)
    {
        useOwnNodeDb();
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching(); }));
        connectRadio();
        platform.notifications->unreachable = true;
        sendText(u"в пустоту"_s);
        const QString line = u"Уведомление: "_s + unreachable;
        ASSERT_TRUE(waitUntil([&] { return journalTexts().contains(line); }));

        platform.notifications->unreachable = false;
        sendText(u"снова"_s);
        ASSERT_TRUE(waitResting([&] { return platform.notifications->shown.size() == 1; }));
        // The message that could not be shown still came: the chat's notification counts it.
        EXPECT_EQ(platform.notifications->shown[0].body, LocalNotifier::chatBody(u"снова"_s, 1));
        EXPECT_EQ(journalTexts().count(line), 1);
    }

    // A stored row that cannot be read is journalled, and the messages after it still alert.
    TEST_F(AlertWiringTest, AnUnreadableRowIsJournalledAndLaterMessagesAlert)
    {
        useOwnNodeDb();
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching(); }));
        connectRadio();
        // The first row of the table: id 1.
        const qint64 changed = resultOf(database()->database().execute(
            u"INSERT INTO messages (packet_id, from_num, to_num, body, rx_time) "
            u"VALUES (1, ?, ?, 'битая', 'не время')"_s,
            { qint64(bob), qint64(ownNum) }));
        ASSERT_EQ(changed, 1);
        ASSERT_TRUE(waitUntil([&] {
            return journalTexts().join(u'\n').contains(
                u"Уведомление о сообщении 1 пропущено: Не удалось прочитать поле messages.rx_time"_s);
        })) << journalTexts().join(u'\n').toStdString();

        sendText(u"после битой"_s);
        ASSERT_TRUE(waitUntil([&] { return platform.notifications->shown.size() == 1; }));
        EXPECT_EQ(platform.notifications->shown[0].body, u"после битой"_s);
    }

    // The same through the host's service, with nobody owning the server's name on the bus or
    // with a server that refuses every notification: a burst of messages gives one journal line,
    // the radio goes on, and once the server takes notifications again the chat's notification
    // comes with everything that came meanwhile.
    TEST_F(AlertWiringTest, AMissingOrRefusingServerIsJournalledOnce)
    {
        struct Case {
            const char* name;
            bool refusing; // else no server at all until it comes
        };
        const Case cases[] = { { "no server", false }, { "refusing server", true } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            test::PrivateBus bus;
            ASSERT_TRUE(bus.isRunning());
            test::NotificationServerStandIn server;
            server.refusing = true;
            if (c.refusing) {
                ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
            }
            PlatformServices services;
            services.registerNotifications(std::make_unique<DbusNotificationService>(
                bus.connect(u"client"_s), u"Korvane Mesh"_s, u"korvane-mesh"_s));
            services.registerSecureStore(std::make_unique<test::FakeSecureStore>());
            useServices(&services);
            useOwnNodeDb();
            startAlerts();
            ASSERT_TRUE(waitUntil([&] { return watching(); }));
            connectRadio();
            const qint64 stored = rowCount(*database(), u"messages"_s); // by the case before
            for (int i = 0; i < 20; ++i)
                sendText(u"никто не слышит "_s + QString::number(i));
            ASSERT_TRUE(
                waitUntil([&] { return rowCount(*database(), u"messages"_s) == stored + 20; }));
            waitExamined();
            ASSERT_TRUE(waitResting([&] { return !notifier().isDelivering(); }));
            const QString line = u"Уведомление: "_s + unreachable;
            EXPECT_EQ(journalTexts().count(line), 1) << journalTexts().join(u'\n').toStdString();
            EXPECT_EQ(container->read(radioProvider)->state(), RadioState::ready);
            EXPECT_EQ(asked(), u"true"_s);

            server.refusing = false;
            if (!c.refusing) {
                ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
            }
            sendText(u"услышали"_s);
            ASSERT_TRUE(waitResting([&] { return server.calls.size() == 1; }));
            EXPECT_EQ(server.calls[0].body, LocalNotifier::chatBody(u"услышали"_s, 20));
            EXPECT_EQ(journalTexts().count(line), 1);
            alerts = {};
            container.reset();
        }
    }

    // When the notifier cannot start (no session bus, no service at all) the journal says why
    // and nothing after it runs: no flag stored, no watcher started.
    TEST_F(AlertWiringTest, FailedStartIsJournalledAndStopsTheSteps)
    {
        struct Case {
            const char* name;
            bool deadBus;
            QString error;
        };
        const Case cases[] = {
            { "no session bus", true, unreachable },
            { "no notification service", false, LocalNotifier::noServiceText() },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            PlatformServices services;
            if (c.deadBus)
                services.registerNotifications(std::make_unique<DbusNotificationService>(
                    QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"nobus"_s),
                    u"Korvane Mesh"_s, u"korvane-mesh"_s));
            useServices(&services);
            startAlerts();
            const QString line = u"Уведомления не запущены: "_s + c.error;
            ASSERT_TRUE(waitUntil([&] { return journalTexts().contains(line); }));
            test::waitUntil([] { return false; }, 100ms);
            EXPECT_FALSE(watching());
            EXPECT_EQ(asked(), std::nullopt);
            alerts = {};
            container.reset();
            QDBusConnection::disconnectFromBus(u"nobus"_s);
        }
    }

    // 500 direct messages from three peers arrive at once, through the radio, the packet router,
    // the alert watcher, the notifier and the host's service on a private bus, as the radio's
    // queue at a connect: the server gets a handful of calls, one notification per chat, shown
    // at once with sound, and once the chat's rest has passed replaced without sound by the
    // chat's last text and how many more came.
    TEST_F(AlertWiringTest, ABurstIsOneNotificationPerChatWithTheNewestTextAndTheCount)
    {
        test::PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        test::NotificationServerStandIn server;
        ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
        PlatformServices services;
        services.registerNotifications(std::make_unique<DbusNotificationService>(
            bus.connect(u"client"_s), u"Korvane Mesh"_s, u"korvane-mesh"_s));
        services.registerSecureStore(std::make_unique<test::FakeSecureStore>());
        useServices(&services);
        useOwnNodeDb();
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching(); }));
        connectRadio();

        struct Peer {
            quint32 num;
            QString name;
            int sent = 0;
            QString last;
        };
        Peer peers[] = { { bob, bobName, 0, {} }, { 0x0badcaf1, u"Нода caf1"_s, 0, {} },
            { 0x0badcaf2, u"Нода caf2"_s, 0, {} } };
        for (const Peer& peer : peers)
            sendNodeInfo(peer.num);
        const qint64 stored = rowCount(*database(), u"messages"_s);
        for (int i = 0; i < 500; ++i) {
            Peer& peer = peers[i % 7 == 0 ? 2 : i % 2];
            peer.last = u"сообщение "_s + QString::number(i);
            ++peer.sent;
            sendText(peer.last, peer.num);
        }
        ASSERT_TRUE(
            waitUntil([&] { return rowCount(*database(), u"messages"_s) == stored + 500; }, 60s));
        waitExamined();
        // Every chat's first text at once, and nothing more while the rests run.
        ASSERT_TRUE(waitUntil([&] { return server.calls.size() == 3 && notifier().isResting(); }));
        QSet<QString> named;
        for (const auto& call : std::as_const(server.calls)) {
            named.insert(call.summary);
            EXPECT_EQ(call.replacesId, 0u);
            EXPECT_EQ(call.hints.value(u"sound-name"_s).toString(), u"message-new-instant"_s);
        }
        EXPECT_EQ(named, (QSet<QString> { peers[0].name, peers[1].name, peers[2].name }));

        clock.advance(LocalNotifier::replaceInterval);
        // The newest notification the server holds for each peer.
        const auto newest = [&](const Peer& peer) -> const test::NotificationServerStandIn::Call* {
            for (auto it = server.calls.crbegin(); it != server.calls.crend(); ++it) {
                if (it->summary == peer.name)
                    return &*it;
            }
            return nullptr;
        };
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(std::begin(peers), std::end(peers), [&](const Peer& peer) {
                const auto* call = newest(peer);
                return call && call->body == LocalNotifier::chatBody(peer.last, peer.sent - 1);
            });
        })) << server.calls.size()
            << " calls";
        ASSERT_TRUE(waitUntil([&] { return !notifier().isDelivering(); }));
        ASSERT_EQ(server.calls.size(), 6);
        QSet<uint> replaced;
        for (qsizetype i = 3; i < server.calls.size(); ++i) {
            const auto& call = server.calls[i];
            replaced.insert(call.replacesId);
            EXPECT_FALSE(call.hints.contains(u"sound-name"_s));
            EXPECT_EQ(call.hints.value(u"suppress-sound"_s), QVariant(true));
        }
        EXPECT_EQ(replaced, (QSet<uint> { 1, 2, 3 }));
        EXPECT_EQ(server.calls.last().body.count(u'\n'), 1);
        EXPECT_TRUE(LocalNotifier::chatBody(u"текст"_s, 499).endsWith(u"\nи ещё 499 сообщений"_s));
        EXPECT_FALSE(journalTexts().join(u'\n').contains(u"Уведомлени"_s));

        // A tap opens the chat; the chat's next message is a notification of its own again, at
        // once and with sound.
        const int before = int(server.calls.size());
        server.invokeAction(newest(peers[0])->id, u"default"_s);
        ASSERT_TRUE(waitUntil([&] { return router().location() == ChatPage::location(bobChat); }));
        sendText(u"после нажатия"_s);
        ASSERT_TRUE(waitUntil([&] { return server.calls.size() == before + 1; }));
        EXPECT_EQ(server.calls.last().replacesId, 0u);
        EXPECT_EQ(server.calls.last().body, u"после нажатия"_s);
        EXPECT_TRUE(server.calls.last().hints.contains(u"sound-name"_s));
    }

    // The count starts afresh after the user tapped or closed the chat's notification; the
    // closing of some other notification changes nothing.
    TEST_F(AlertWiringTest, TappingOrClosingTheChatsNotificationStartsAFreshCount)
    {
        useOwnNodeDb();
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching(); }));
        connectRadio();
        sendNodeInfo(bob);
        auto& shown = platform.notifications->shown;
        const auto showsOnly = [&](int count, const QString& body) {
            return waitResting([&] { return shown.size() == count && shown.last().body == body; });
        };

        for (const QString& text : { u"раз"_s, u"два"_s, u"три"_s })
            sendText(text);
        ASSERT_TRUE(showsOnly(1, LocalNotifier::chatBody(u"три"_s, 2)));
        EXPECT_EQ(shown[0].payload, bobChat);

        struct Step {
            const char* name;
            std::function<void()> userAction;
        };
        const Step steps[] = {
            { "tapped", [&] { platform.notifications->tap(shown.last().id); } },
            { "closed", [&] { Q_EMIT platform.notifications->dismissed(shown.last().id); } },
        };
        int count = 1;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const qint64 previous = shown.last().id;
            step.userAction();
            sendText(u"ещё раз"_s);
            ASSERT_TRUE(showsOnly(++count, u"ещё раз"_s));
            EXPECT_NE(shown.last().id, previous);
            sendText(u"и ещё раз"_s);
            ASSERT_TRUE(showsOnly(count, LocalNotifier::chatBody(u"и ещё раз"_s, 1)));
        }
        // Another chat's notification never takes this chat's place.
        Q_EMIT platform.notifications->dismissed(shown.last().id + 1000);
        sendText(u"последнее"_s);
        ASSERT_TRUE(showsOnly(count, LocalNotifier::chatBody(u"последнее"_s, 2)));
    }

    // Reading the chat in the window takes its notification off the desktop: the server gets
    // CloseNotification for it on the session bus. The chat's next text is a notification of its
    // own again, with sound, counting only itself; the server's report of that closing is not
    // taken for the user's, so the text after it replaces the new notification quietly.
    TEST_F(AlertWiringTest, ReadingTheChatWithdrawsItsNotificationFromTheServer)
    {
        test::PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        test::NotificationServerStandIn server;
        ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
        PlatformServices services;
        services.registerNotifications(std::make_unique<DbusNotificationService>(
            bus.connect(u"client"_s), u"Korvane Mesh"_s, u"korvane-mesh"_s));
        services.registerSecureStore(std::make_unique<test::FakeSecureStore>());
        useServices(&services);
        useOwnNodeDb();
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching(); }));
        connectRadio();
        sendNodeInfo(bob);

        for (const QString& text : { u"раз"_s, u"два"_s, u"три"_s })
            sendText(text);
        ASSERT_TRUE(waitResting([&] {
            return !server.calls.isEmpty()
                && server.calls.last().body == LocalNotifier::chatBody(u"три"_s, 2);
        }));
        const uint standing = server.lastId;
        EXPECT_TRUE(sounds(server.calls.first()));
        for (qsizetype i = 1; i < server.calls.size(); ++i)
            EXPECT_FALSE(sounds(server.calls[i])) << i;
        EXPECT_TRUE(server.closeCalls.isEmpty());

        {
            // The chat's screen, read to its newest text and left.
            ChatFeedModel feed(*container, bobChat);
            ASSERT_TRUE(waitUntil([&] { return feed.isReady() && feed.unreadCount() == 3; }));
            feed.markSeenFrom(0);
            ASSERT_TRUE(waitUntil([&] { return !server.closeCalls.isEmpty(); }));
            EXPECT_EQ(server.closeCalls, QList<uint> { standing });
            ASSERT_TRUE(waitUntil([&] { return feed.unreadCount() == 0; }));
        }

        const qsizetype before = server.calls.size();
        sendText(u"четыре"_s);
        ASSERT_TRUE(waitUntil([&] { return server.calls.size() == before + 1; }));
        EXPECT_EQ(server.calls.last().body, u"четыре"_s);
        EXPECT_EQ(server.calls.last().replacesId, 0u);
        EXPECT_TRUE(sounds(server.calls.last()));
        const uint next = server.lastId;
        EXPECT_NE(next, standing);

        sendText(u"пять"_s);
        ASSERT_TRUE(waitResting(
            [&] { return server.calls.last().body == LocalNotifier::chatBody(u"пять"_s, 1); }));
        EXPECT_EQ(server.calls.last().replacesId, next);
        EXPECT_FALSE(sounds(server.calls.last()));
        EXPECT_EQ(server.closeCalls, QList<uint> { standing });
        EXPECT_FALSE(journalTexts().join(u'\n').contains(u"Уведомлени"_s))
            << journalTexts().join(u'\n').toStdString();
    }

    // A chat read in the window only in part: its notification stays, and says only what is
    // left, quietly, with the newest text; read to its end, the notification goes.
    TEST_F(AlertWiringTest, APartlyReadChatsNotificationCountsOnlyTheUnread)
    {
        useOwnNodeDb();
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching(); }));
        connectRadio();
        sendNodeInfo(bob);
        const auto& calls = platform.notifications->calls;
        const auto& withdrawn = platform.notifications->withdrawn;

        // A second apart, so that a mark can stand between them.
        for (const QString& text : { u"раз"_s, u"два"_s, u"три"_s }) {
            const qint64 stored = rowCount(*database(), u"messages"_s);
            sendText(text);
            ASSERT_TRUE(
                waitUntil([&] { return rowCount(*database(), u"messages"_s) == stored + 1; }));
            clock.advance(1s);
        }
        ASSERT_TRUE(waitResting([&] {
            return !calls.isEmpty() && calls.last().body == LocalNotifier::chatBody(u"три"_s, 2);
        }));
        const qint64 id = calls.first().id;
        const qsizetype before = calls.size();

        ChatFeedModel feed(*container, bobChat);
        ASSERT_TRUE(waitUntil([&] { return feed.isReady() && feed.unreadCount() == 3; }));
        feed.markSeenFrom(1);
        ASSERT_TRUE(waitUntil([&] { return feed.unreadCount() == 1; }));
        ASSERT_TRUE(waitResting([&] { return calls.size() == before + 1; }));
        EXPECT_EQ(calls.last().id, id);
        EXPECT_EQ(calls.last().body, u"три"_s);
        EXPECT_FALSE(calls.last().sound);
        EXPECT_TRUE(withdrawn.isEmpty());

        feed.markSeenFrom(0);
        ASSERT_TRUE(waitUntil([&] { return !withdrawn.isEmpty(); }));
        EXPECT_EQ(withdrawn, QList<qint64> { id });
        ASSERT_TRUE(waitUntil([&] { return !notifier().isDelivering(); }));
        EXPECT_EQ(calls.size(), before + 1);
    }

    // A chat read while its notification is still on its way to the server: the withdrawal goes
    // once the server has answered, and closes the very notification it gave.
    TEST(LocalNotifierBusTest, AWithdrawalWaitsForTheShowOnItsWay)
    {
        NotifierOnBus rig;
        ASSERT_TRUE(rig.registered);
        auto [server, notifier] = std::tie(rig.server, rig.notifier);
        const QString source = u"/radios/1.db"_s;
        const QDateTime received = rig.clock.now();
        notifier.postToChat(source, bobAlert(7, u"привет"_s, received));
        EXPECT_TRUE(server.calls.isEmpty());
        notifier.readChat(source, bobChat, received);
        ASSERT_TRUE(waitUntil([&] { return !notifier.isDelivering(); }));
        ASSERT_EQ(server.calls.size(), 1);
        EXPECT_EQ(server.closeCalls, QList<uint> { server.calls[0].id });
    }

    // Two radios' chats with the same id, both with a notification on the server's screen (the
    // same row id on each): a tap on radio A's takes only that one off the screen. B's stands:
    // B's next text replaces it quietly, and reading B's chat closes it. Nothing is left open.
    TEST(LocalNotifierBusTest, ATapEndsOnlyTheNotificationTapped)
    {
        NotifierOnBus rig;
        ASSERT_TRUE(rig.registered);
        auto [server, notifier, clock] = std::tie(rig.server, rig.notifier, rig.clock);
        QStringList taps;
        QObject::connect(
            &notifier, &LocalNotifier::taps, [&](const QString& payload) { taps << payload; });
        ASSERT_EQ(test::errorText(test::runTask(notifier.init())), u"<no error>"_s);
        const QString radioA = u"/radios/1.db"_s;
        const QString radioB = u"/radios/2.db"_s;
        const QDateTime received = clock.now();
        const auto alert = [&](qint64 id, const QString& body) {
            return bobAlert(id, body, received);
        };

        notifier.postToChat(radioA, alert(7, u"для A"_s));
        ASSERT_TRUE(waitUntil([&] { return server.calls.size() == 1; }));
        notifier.postToChat(radioB, alert(7, u"для B"_s));
        ASSERT_TRUE(
            waitUntil([&] { return server.calls.size() == 2 && !notifier.isDelivering(); }));
        const uint ofA = server.calls[0].id;
        const uint ofB = server.calls[1].id;
        ASSERT_NE(ofA, ofB);

        server.invokeAction(ofA, u"default"_s);
        ASSERT_TRUE(waitUntil([&] { return taps.size() == 1 && !server.closeCalls.isEmpty(); }));
        ASSERT_TRUE(waitUntil([&] { return !notifier.isDelivering(); }));
        EXPECT_EQ(taps, QStringList { bobChat });
        EXPECT_EQ(server.closeCalls, QList<uint> { ofA });
        EXPECT_EQ(server.openIds(), QSet<uint> { ofB });

        clock.advance(LocalNotifier::replaceInterval);
        notifier.postToChat(radioB, alert(8, u"ещё для B"_s));
        ASSERT_TRUE(
            waitUntil([&] { return server.calls.size() == 3 && !notifier.isDelivering(); }));
        EXPECT_EQ(server.calls[2].replacesId, ofB);
        EXPECT_EQ(server.calls[2].body, LocalNotifier::chatBody(u"ещё для B"_s, 1));
        EXPECT_FALSE(sounds(server.calls[2]));

        notifier.readChat(radioB, bobChat, received);
        ASSERT_TRUE(waitUntil([&] { return server.closeCalls.size() == 2; }));
        EXPECT_EQ(server.closeCalls, (QList<uint> { ofA, ofB }));
        ASSERT_TRUE(waitUntil([&] { return !notifier.isDelivering(); }));
        EXPECT_TRUE(server.openIds().isEmpty()) << server.openIds().size();
        EXPECT_EQ(server.calls.size(), 3);
    }

    // The user taps or closes a chat's notification while its quiet replacement is on its way,
    // and the server, which took the notification away first, shows it again with the
    // replacement. That one is taken off the screen, the text it brought, which the user has not
    // seen, stands as a notification of its own, and reading the chat closes that: nothing is
    // left on the server's screen.
    TEST(LocalNotifierBusTest, ANotificationEndedWhileAReplacementIsOnItsWayIsNotLeftBehind)
    {
        const struct {
            const char* name;
            bool tapped;
        } cases[] = { { "closed", false }, { "tapped", true } };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            NotifierOnBus rig;
            ASSERT_TRUE(rig.registered);
            auto [server, service, notifier, clock]
                = std::tie(rig.server, rig.service, rig.notifier, rig.clock);
            ASSERT_EQ(test::errorText(test::runTask(notifier.init())), u"<no error>"_s);
            const QString source = u"/radios/1.db"_s;
            const QDateTime received = clock.now();
            const auto alert = [&](qint64 id, const QString& body) {
                return bobAlert(id, body, received);
            };

            notifier.postToChat(source, alert(1, u"раз"_s));
            ASSERT_TRUE(
                waitUntil([&] { return server.calls.size() == 1 && !notifier.isDelivering(); }));
            const uint first = server.lastId;
            notifier.postToChat(source, alert(2, u"два"_s));
            // The rest ends and the replacement goes; before the server takes it, the user acts
            // and the server closes the notification.
            server.holdingReplacements = true;
            clock.advance(LocalNotifier::replaceInterval);
            ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
            QSignalSpy closings(&service, &NotificationService::dismissed);
            if (c.tapped)
                server.invokeAction(first, u"default"_s);
            server.close(first, 2);
            ASSERT_TRUE(waitUntil([&] { return closings.count() == 1; }));
            server.holdingReplacements = false;
            server.releaseHeld();
            ASSERT_TRUE(waitUntil([&] { return server.calls.size() == 3; })) << server.calls.size();
            ASSERT_TRUE(waitUntil([&] { return !notifier.isDelivering(); }));
            EXPECT_EQ(server.calls[1].replacesId, first);
            EXPECT_EQ(server.calls[1].body, LocalNotifier::chatBody(u"два"_s, 1));
            EXPECT_EQ(server.closeCalls, QList<uint> { first });
            EXPECT_EQ(server.calls[2].replacesId, 0u);
            EXPECT_EQ(server.calls[2].body, u"два"_s);
            EXPECT_TRUE(sounds(server.calls[2]));
            const uint next = server.calls[2].id;
            EXPECT_EQ(server.openIds(), QSet<uint> { next });

            notifier.readChat(source, bobChat, received);
            ASSERT_TRUE(waitUntil([&] { return server.closeCalls.size() == 2; }));
            EXPECT_EQ(server.closeCalls, (QList<uint> { first, next }));
            EXPECT_TRUE(server.openIds().isEmpty()) << server.openIds().size();
        }
    }

    // Two radios hear the same node, so each has a direct chat with the same id. A notification
    // of radio A's chat stands while radio B is in use, whatever is read on B; B's texts get a
    // notification of their own, which B's reading withdraws. Once A is in use again, A's read
    // state takes its notification away, and B's stays.
    TEST_F(AlertWiringTest, EachRadiosNotificationsFollowThatRadiosReadState)
    {
        constexpr quint32 ownB = 0x1234abce;
        useOwnNodeDb();
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching(); }));
        connectRadio();
        sendNodeInfo(bob);
        auto& shown = platform.notifications->shown;
        const auto& withdrawn = platform.notifications->withdrawn;
        sendText(u"для A"_s);
        ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
        const qint64 ofA = shown[0].id;
        const QString pathA = database()->path();

        // Later than every text of A, as a shared mark would make it.
        clock.advance(5s);
        FakeRadio second(test::FakeNode::standard(ownB));
        const AlertWatcher* watcherOfA = &watcher();
        connectToRadio(second);
        ASSERT_NE(database()->path(), pathA);
        ASSERT_TRUE(waitUntil([&] { return &watcher() != watcherOfA && watching(); }));
        meshtastic::FromRadio heard;
        *heard.mutable_node_info() = test::FakeNode::neighbour(bob);
        second.send(heard);
        sendTextBy(second, u"для B"_s, bob, ownB);
        ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
        const qint64 ofB = shown[1].id;
        EXPECT_NE(ofB, ofA);
        EXPECT_EQ(shown[1].body, u"для B"_s);
        EXPECT_TRUE(shown[1].sound);

        {
            ChatFeedModel feed(*container, bobChat);
            ASSERT_TRUE(waitUntil([&] { return feed.isReady() && feed.unreadCount() == 1; }));
            feed.markSeenFrom(0);
            ASSERT_TRUE(waitUntil([&] { return withdrawn.contains(ofB); }));
        }
        ASSERT_TRUE(waitUntil([&] { return !notifier().isDelivering(); }));
        EXPECT_EQ(withdrawn, QList<qint64> { ofB });

        const AlertWatcher* watcherOfB = &watcher();
        connectToRadio(radio);
        ASSERT_EQ(database()->path(), pathA);
        ASSERT_TRUE(waitUntil([&] { return &watcher() != watcherOfB && watching(); }));
        {
            ChatFeedModel feed(*container, bobChat);
            ASSERT_TRUE(waitUntil([&] { return feed.isReady(); }));
            feed.markSeenFrom(0);
            ASSERT_TRUE(waitUntil([&] { return feed.unreadCount() == 0; }));
            ASSERT_TRUE(waitUntil([&] { return withdrawn.contains(ofA); }));
        }
        ASSERT_TRUE(waitUntil([&] { return !notifier().isDelivering(); }));
        EXPECT_EQ(withdrawn, (QList<qint64> { ofB, ofA }));
    }

    // Only the chat on screen counts as read: its page shown on the current tab of the window's
    // shell with nothing covering it, in a window that is shown and active. The same chat kept
    // open on a hidden tab, under a page above the shell or the search over the whole window, or
    // in a window hidden or behind another application's, raises its alerts.
    TEST_F(AlertWiringTest, OnlyTheChatOnScreenRaisesNoAlerts)
    {
        useOwnNodeDb();
        startAlerts();
        ASSERT_TRUE(waitUntil([&] { return watching(); }));
        connectRadio();
        sendNodeInfo(bob);

        // The map tab draws its tiles from no server at all.
        const NoTileServers tiles(clock);

        QQmlEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        container->attachTo(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Korvane\n"
                          "AdaptiveShell { router: AppNavigation.router }",
            QUrl(u"file:///shell.qml"_s));
        std::unique_ptr<QQuickItem> shell(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_NE(shell, nullptr) << component.errorString().toStdString();
        QQuickWindow window;
        window.resize(1100, 760);
        shell->setParentItem(window.contentItem());
        shell->setSize(QSizeF(1100, 760));
        window.show();
        window.requestActivate();
        ASSERT_TRUE(waitUntil([&] { return window.isExposed() && window.isActive(); }));
        // Another application's window, which takes the focus when it is shown.
        QWindow other;
        other.resize(200, 200);

        const OpenChats& open = *container->read(openChatsProvider);
        const auto feedItem = [&] { return test::findQuickItem(shell.get(), u"chatFeed"_s, true); };
        auto& shown = platform.notifications->shown;
        struct Case {
            const char* name;
            std::function<void()> go;
            bool onScreen;
        };
        const Case cases[] = {
            { "the chat", [&] { router().go(ChatPage::location(bobChat)); }, true },
            { "the map tab", [&] { router().selectTab(2); }, false },
            { "back on the chat tab", [&] { router().selectTab(0); }, true },
            { "a traceroute above the shell", [&] { router().push(TraceroutePage::location(17)); },
                false },
            { "the traceroute closed", [&] { router().back(); }, true },
            { "another application in front",
                [&] {
                    other.show();
                    other.requestActivate();
                },
                false },
            { "the window in front again", [&] { window.requestActivate(); }, true },
            { "the window hidden", [&] { window.hide(); }, false },
            { "the window shown again",
                [&] {
                    window.show();
                    window.requestActivate();
                },
                true },
            { "the search over the chat",
                [&] {
                    ASSERT_NE(feedItem(), nullptr);
                    QMetaObject::invokeMethod(feedItem(), "openSearch");
                },
                false },
            { "the search closed",
                [&] {
                    ASSERT_NE(feedItem(), nullptr);
                    QObject* search = feedItem()->findChild<QObject*>(u"chatSearchPage"_s);
                    ASSERT_NE(search, nullptr);
                    QMetaObject::invokeMethod(search, "close");
                },
                true },
            { "the nodes tab", [&] { router().go(u"/nodes"_s); }, false },
        };
        int alerts = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            c.go();
            ASSERT_TRUE(waitUntil([&] { return open.isOpen(bobChat) == c.onScreen; }));
            const QString text = QString::fromUtf8(c.name);
            const qint64 stored = rowCount(*database(), u"messages"_s);
            sendText(text);
            ASSERT_TRUE(
                waitUntil([&] { return rowCount(*database(), u"messages"_s) == stored + 1; }));
            waitExamined();
            if (!c.onScreen)
                ++alerts;
            ASSERT_TRUE(waitResting([&] { return platform.notifications->shows == alerts; }))
                << platform.notifications->shows
                << " shown, last: " << shown.last().body.toStdString();
            if (!c.onScreen) {
                EXPECT_TRUE(shown.last().body.startsWith(text)) << shown.last().body.toStdString();
            }
        }
        shell.reset();
    }

    // The run starts the alerts when its view is attached, and the window's router (the QML
    // singleton AppNavigation) is the one that notification taps move.
    TEST(AlertRunTest, AttachingTheViewStartsTheAlertsOnTheWindowsRouter)
    {
        QTemporaryDir dir;
        test::FakePlatform platform;
        AppInstance instance(platform.services.get(), AppPaths::under(dir.path()));
        instance.start();
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        instance.attachTo(engine);
        EXPECT_TRUE(waitUntil([&] { return platform.notifications->permissionRequests == 1; }));

        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Korvane\nQtObject { property QtObject router: "
                          "AppNavigation.router }",
            QUrl(u"file:///navigation.qml"_s));
        std::unique_ptr<QObject> made(component.create());
        ASSERT_NE(made, nullptr) << component.errorString().toStdString();
        AppRouter* router = instance.container().read(appRouterProvider).get();
        EXPECT_EQ(made->property("router").value<QObject*>(), router);

        Q_EMIT platform.notifications->tapped(1, u"dm:42"_s);
        EXPECT_EQ(router->location(), u"/chat/dm%3A42"_s);
    }

} // namespace
} // namespace korvane
