#include "host/dbus_notification_service.h"

#include "support/notification_server_stand_in.h"
#include "support/private_bus.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    // A private bus with the server stand-in on one connection and the service under test on
    // another, as the desktop's notification server and the program would be.
    class DbusNotificationServiceTest : public ::testing::Test {
    protected:
        void SetUp() override { ASSERT_TRUE(bus.isRunning()); }

        std::unique_ptr<DbusNotificationService> makeService()
        {
            auto service = std::make_unique<DbusNotificationService>(
                bus.connect(u"client"_s), u"Korvane Mesh"_s, u"korvane-mesh"_s);
            QObject::connect(service.get(), &NotificationService::tapped,
                [this](qint64 id, const QString& payload) {
                    tappedIds << id;
                    taps << payload;
                });
            return service;
        }

        test::PrivateBus bus;
        QStringList taps;
        // The application's ids of the tapped notifications.
        QList<qint64> tappedIds;
    };

    // The notification reaches the server with its texts and the default action; the server's
    // report of that action comes back as the application's id and the payload, once; a second
    // show with the same id replaces the first.
    TEST_F(DbusNotificationServiceTest, NotificationAndItsTapPayloadRoundTrip)
    {
        test::NotificationServerStandIn server;
        ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
        auto service = makeService();

        const LocalNotification message { 7, u"Алиса"_s, u"привет <b>всем</b> & тебе"_s,
            u"dm:42"_s };
        EXPECT_EQ(test::errorText(test::runTask(service->show(message))), u"<no error>"_s);
        ASSERT_EQ(server.calls.size(), 1);
        const auto& call = server.calls.constFirst();
        EXPECT_EQ(call.appName, u"Korvane Mesh"_s);
        EXPECT_EQ(call.replacesId, 0u);
        EXPECT_EQ(call.summary, u"Алиса"_s);
        EXPECT_EQ(call.body, message.body); // the server reads no markup: the text as written
        EXPECT_TRUE(call.actions.contains(u"default"_s));
        EXPECT_EQ(call.hints.value(u"urgency"_s).toInt(), 1);
        EXPECT_EQ(call.timeout, -1);
        const uint first = server.lastId;

        server.invokeAction(first, u"default"_s);
        ASSERT_TRUE(test::waitUntil([&] { return !taps.isEmpty(); }));
        EXPECT_EQ(taps, QStringList { u"dm:42"_s });
        EXPECT_EQ(tappedIds, QList<qint64> { 7 });
        EXPECT_TRUE(service->isAvailable());

        const LocalNotification newer { 7, u"Алиса"_s, u"ещё"_s, u"dm:42"_s };
        EXPECT_EQ(test::errorText(test::runTask(service->show(newer))), u"<no error>"_s);
        ASSERT_EQ(server.calls.size(), 2);
        EXPECT_EQ(server.calls.last().replacesId, first);

        const LocalNotification trace { 1073741829, u"Трассировка"_s, u"ответ"_s, u"trace:5"_s };
        EXPECT_EQ(test::errorText(test::runTask(service->show(trace))), u"<no error>"_s);
        server.invokeAction(server.lastId, u"default"_s);
        ASSERT_TRUE(test::waitUntil([&] { return taps.size() == 2; }));
        EXPECT_EQ(taps.last(), u"trace:5"_s);
    }

    // A notification asks for the message sound; a quiet one (a replacement within a burst)
    // names no sound and asks the server to play none of its own.
    TEST_F(DbusNotificationServiceTest, TheSoundIsAskedForOnlyWhenWanted)
    {
        test::NotificationServerStandIn server;
        ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
        auto service = makeService();
        struct Case {
            bool sound;
            QVariant soundName;
            QVariant suppressed;
        };
        const Case cases[] = {
            { true, u"message-new-instant"_s, QVariant() },
            { false, QVariant(), true },
            { true, u"message-new-instant"_s, QVariant() },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sound);
            LocalNotification notification { 7, u"Алиса"_s, u"привет"_s, u"dm:42"_s };
            notification.sound = c.sound;
            ASSERT_EQ(test::errorText(test::runTask(service->show(notification))), u"<no error>"_s);
            const QVariantMap& hints = server.calls.last().hints;
            EXPECT_EQ(hints.value(u"sound-name"_s), c.soundName);
            EXPECT_EQ(hints.value(u"suppress-sound"_s), c.suppressed);
            EXPECT_EQ(hints.value(u"category"_s).toString(), u"im.received"_s);
        }
    }

    // Ids are the application's 64-bit ones: ids past 32 bits, and ids that differ only above
    // bit 31, are separate notifications whose taps each come back with their own id and payload
    // (two with the same payload, as two radios' chats of one id, are told apart by the id).
    TEST_F(DbusNotificationServiceTest, SixtyFourBitIdsKeepTheirOwnServerIds)
    {
        test::NotificationServerStandIn server;
        ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
        auto service = makeService();

        constexpr qint64 low = 5;
        constexpr qint64 high = low + (qint64(1) << 32);
        constexpr qint64 trace = 3000000000LL + 1073741824LL;
        struct Case {
            qint64 id;
            QString payload;
        };
        const Case cases[]
            = { { low, u"dm:5"_s }, { high, u"dm:5"_s }, { trace, u"trace:3000000000"_s } };
        QList<uint> serverIds;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            ASSERT_EQ(
                test::errorText(test::runTask(service->show({ c.id, u"t"_s, u"b"_s, c.payload }))),
                u"<no error>"_s);
            EXPECT_EQ(server.calls.last().replacesId, 0u);
            serverIds << server.lastId;
        }
        // Shown again, each replaces its own notification only.
        ASSERT_EQ(
            test::errorText(test::runTask(service->show({ high, u"t"_s, u"b2"_s, u"dm:5"_s }))),
            u"<no error>"_s);
        EXPECT_EQ(server.calls.last().replacesId, serverIds[1]);

        for (int i = 2; i >= 0; --i)
            server.invokeAction(serverIds[i], u"default"_s);
        ASSERT_TRUE(test::waitUntil([&] { return taps.size() == 3; }));
        EXPECT_EQ(taps, (QStringList { u"trace:3000000000"_s, u"dm:5"_s, u"dm:5"_s }));
        EXPECT_EQ(tappedIds, (QList<qint64> { trace, high, low }));
    }

    // Only the default action of this run's own notifications, still open, counts as a tap;
    // a notification without payload gives nothing.
    TEST_F(DbusNotificationServiceTest, IgnoresOtherActionsForeignIdsClosedOnesAndEmptyPayloads)
    {
        test::NotificationServerStandIn server;
        ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
        auto service = makeService();
        ASSERT_EQ(test::errorText(test::runTask(service->show({ 1, u"a"_s, u"b"_s, u"dm:1"_s }))),
            u"<no error>"_s);
        const uint shown = server.lastId;
        ASSERT_EQ(test::errorText(test::runTask(service->show({ 2, u"a"_s, u"b"_s, QString() }))),
            u"<no error>"_s);
        const uint withoutPayload = server.lastId;

        server.invokeAction(shown, u"other"_s);
        server.invokeAction(shown + 100, u"default"_s);
        server.invokeAction(withoutPayload, u"default"_s);
        server.close(shown);
        server.invokeAction(shown, u"default"_s);
        test::waitUntil([] { return false; }, 200ms);
        EXPECT_TRUE(taps.isEmpty()) << taps.join(u',').toStdString();
    }

    // A notification the user closed (or the server took away) is reported by the application's
    // id; one whose display time ran out is not, though the next show of its id is a new one.
    TEST_F(DbusNotificationServiceTest, ClosedNotificationsAreReportedUnlessTheyExpired)
    {
        test::NotificationServerStandIn server;
        ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
        auto service = makeService();
        QList<qint64> dismissed;
        QObject::connect(
            service.get(), &NotificationService::dismissed, [&](qint64 id) { dismissed << id; });
        const qint64 high = 7 + (qint64(1) << 32);
        struct Case {
            uint reason;
            bool reported;
        };
        const Case cases[] = { { 2, true }, { 1, false }, { 3, true }, { 4, true } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.reason);
            dismissed.clear();
            ASSERT_EQ(
                test::errorText(test::runTask(service->show({ high, u"a"_s, u"b"_s, u"dm:7"_s }))),
                u"<no error>"_s);
            EXPECT_EQ(server.calls.last().replacesId, 0u) << "a closed one is not replaced";
            server.close(server.lastId, c.reason);
            // A closing of a notification that is not this run's says nothing.
            server.close(server.lastId + 100, 2);
            if (c.reported) {
                ASSERT_TRUE(test::waitUntil([&] { return dismissed == QList<qint64> { high }; }));
            } else {
                test::waitUntil([] { return false; }, 200ms);
            }
            if (c.reported)
                EXPECT_EQ(dismissed, QList<qint64> { high });
            else // Qt 6.4 compares a cleared list (which keeps its buffer) with an empty one
                 // by a memcmp given the empty one's null data pointer: undefined behaviour
                EXPECT_TRUE(dismissed.isEmpty()) << dismissed.size();
        }
    }

    // A withdrawal closes the notification the server gave for the id, once, and the server's
    // report of that closing is not taken for the user's: no dismissal goes out for it. An id
    // never shown, or withdrawn already, asks the server nothing. A notification the server closed
    // by itself a moment before (its report still on the way) is answered with the server's error,
    // which is no failure; a server gone from the bus is.
    TEST_F(DbusNotificationServiceTest, AWithdrawalClosesTheServersNotificationOnce)
    {
        test::NotificationServerStandIn server;
        QDBusConnection serverBus = bus.connect(u"server"_s);
        ASSERT_TRUE(server.registerOn(serverBus));
        auto service = makeService();
        QList<qint64> dismissed;
        QObject::connect(
            service.get(), &NotificationService::dismissed, [&](qint64 id) { dismissed << id; });
        const auto show = [&](qint64 id) {
            return test::errorText(test::runTask(service->show({ id, u"a"_s, u"b"_s, u"dm:1"_s })));
        };
        const auto withdraw
            = [&](qint64 id) { return test::errorText(test::runTask(service->withdraw(id))); };

        ASSERT_EQ(show(7), u"<no error>"_s);
        const uint shown = server.lastId;
        EXPECT_EQ(withdraw(7), u"<no error>"_s);
        EXPECT_EQ(server.closeCalls, QList<uint> { shown });
        EXPECT_EQ(withdraw(7), u"<no error>"_s);
        EXPECT_EQ(withdraw(8), u"<no error>"_s);
        EXPECT_EQ(server.closeCalls, QList<uint> { shown });

        // The user's closing of the next one comes after the server's report of the first.
        ASSERT_EQ(show(9), u"<no error>"_s);
        server.close(server.lastId, 2);
        ASSERT_TRUE(test::waitUntil([&] { return !dismissed.isEmpty(); }));
        EXPECT_EQ(dismissed, QList<qint64> { 9 });

        ASSERT_EQ(show(10), u"<no error>"_s);
        const uint expired = server.lastId;
        server.close(expired, DbusNotificationService::expiredReason);
        EXPECT_EQ(withdraw(10), u"<no error>"_s);
        EXPECT_EQ(server.closeCalls, (QList<uint> { shown, expired }));
        EXPECT_TRUE(service->isAvailable());

        ASSERT_EQ(show(11), u"<no error>"_s);
        ASSERT_TRUE(serverBus.unregisterService(u"org.freedesktop.Notifications"_s));
        EXPECT_EQ(withdraw(11), DbusNotificationService::unreachableText());
        EXPECT_FALSE(service->isAvailable());
        EXPECT_EQ(server.closeCalls.size(), 2);
    }

    // The service may go (the application closing) while the server has yet to answer, at
    // either of its two calls: the late answer ends the request with an error and touches
    // nothing of the service.
    TEST_F(DbusNotificationServiceTest, AnAnswerAfterTheServiceIsGoneIsHarmless)
    {
        test::NotificationServerStandIn server;
        ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
        for (const bool capabilitiesKnown : { false, true }) {
            SCOPED_TRACE(capabilitiesKnown ? "the notification" : "the capabilities");
            auto service = makeService();
            if (capabilitiesKnown) {
                ASSERT_EQ(
                    test::errorText(test::runTask(service->show({ 1, u"a"_s, u"b"_s, u"dm:1"_s }))),
                    u"<no error>"_s);
            }
            const auto pending = test::startTask(service->show({ 2, u"a"_s, u"b"_s, u"dm:2"_s }));
            EXPECT_FALSE(pending->finished);
            service.reset();
            ASSERT_TRUE(test::waitUntil([&] { return pending->finished; }));
            EXPECT_EQ(test::errorText(*pending), DbusNotificationService::unreachableText());
        }
    }

    // A signal that looks like the server's but comes from another connection is not a tap.
    TEST_F(DbusNotificationServiceTest, IgnoresActionSignalsFromAnyoneButTheServer)
    {
        test::NotificationServerStandIn server;
        ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
        auto service = makeService();
        ASSERT_EQ(test::errorText(test::runTask(service->show({ 1, u"a"_s, u"b"_s, u"dm:1"_s }))),
            u"<no error>"_s);

        QDBusMessage forged = QDBusMessage::createSignal(u"/org/freedesktop/Notifications"_s,
            u"org.freedesktop.Notifications"_s, u"ActionInvoked"_s);
        forged << server.lastId << u"default"_s;
        ASSERT_TRUE(bus.connect(u"intruder"_s).send(forged));
        test::waitUntil([] { return false; }, 200ms);
        EXPECT_TRUE(taps.isEmpty());

        server.invokeAction(server.lastId, u"default"_s);
        EXPECT_TRUE(test::waitUntil([&] { return taps.size() == 1; }));
    }

    // A server that reads markup gets the body escaped, so a message is never read as markup.
    TEST_F(DbusNotificationServiceTest, EscapesTheBodyForServersThatReadMarkup)
    {
        test::NotificationServerStandIn server({ u"actions"_s, u"body"_s, u"body-markup"_s });
        ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
        auto service = makeService();
        ASSERT_EQ(test::errorText(test::runTask(
                      service->show({ 1, u"<i>t</i>"_s, u"<a href=\"x\">a</a> & b"_s, u"p"_s }))),
            u"<no error>"_s);
        ASSERT_EQ(server.calls.size(), 1);
        EXPECT_EQ(server.calls[0].body, u"&lt;a href=&quot;x&quot;&gt;a&lt;/a&gt; &amp; b"_s);
        EXPECT_EQ(server.calls[0].summary, u"<i>t</i>"_s);
    }

    // No notification server on the bus, or no bus at all: the service says so as its state,
    // show fails with the Russian text and permission is refused; nothing crashes.
    TEST_F(DbusNotificationServiceTest, WithoutAServerShowFailsAndTheServiceIsUnavailable)
    {
        const QString text = DbusNotificationService::unreachableText();
        auto service = makeService();
        EXPECT_EQ(
            test::errorText(test::runTask(service->show({ 1, u"a"_s, u"b"_s, u"p"_s }))), text);
        EXPECT_FALSE(service->isAvailable());
        EXPECT_EQ(service->unavailableText(), text);
        bool granted = true;
        auto ask = [&]() -> QCoro::Task<void> { granted = co_await service->requestPermission(); };
        EXPECT_EQ(test::errorText(test::runTask(ask())), u"<no error>"_s);
        EXPECT_FALSE(granted);

        DbusNotificationService noBus(
            QDBusConnection::connectToBus(u"unix:path=/nonexistent/bus"_s, u"nobus"_s),
            u"Korvane Mesh"_s, u"korvane-mesh"_s);
        EXPECT_FALSE(noBus.isAvailable());
        EXPECT_EQ(test::errorText(test::runTask(noBus.show({ 1, u"a"_s, u"b"_s, u"p"_s }))), text);
        QDBusConnection::disconnectFromBus(u"nobus"_s);

        // A server that comes later makes the service available again.
        test::NotificationServerStandIn server;
        ASSERT_TRUE(server.registerOn(bus.connect(u"server"_s)));
        EXPECT_EQ(test::errorText(test::runTask(service->show({ 1, u"a"_s, u"b"_s, u"p"_s }))),
            u"<no error>"_s);
        EXPECT_TRUE(service->isAvailable());
    }

} // namespace
} // namespace korvane
