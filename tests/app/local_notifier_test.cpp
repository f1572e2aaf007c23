#include "app/local_notifier.h"

#include "core/platform/notification_service.h"

#include "support/fake_notification_service.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    class LocalNotifierTest : public ::testing::Test {
    protected:
        void listen(LocalNotifier& notifier)
        {
            QObject::connect(&notifier, &LocalNotifier::taps,
                [this](const QString& payload) { taps << payload; });
        }

        test::FakeNotificationService service;
        QStringList taps;
    };

    // init prepares the service once: a second call, even one made while the first runs, adds no
    // second tap connection; empty payloads never reach taps.
    TEST_F(LocalNotifierTest, InitOnceAndOnlyNonEmptyTapsGoOut)
    {
        LocalNotifier notifier(&service);
        listen(notifier);
        auto first = test::startTask(notifier.init());
        EXPECT_TRUE(notifier.isInitialised());
        EXPECT_EQ(test::errorText(test::runTask(notifier.init())), u"<no error>"_s);
        ASSERT_TRUE(test::waitUntil([&] { return first->finished; }));

        Q_EMIT service.tapped(u"dm:42"_s);
        Q_EMIT service.tapped(QString());
        Q_EMIT service.tapped(u"trace:7"_s);
        EXPECT_EQ(taps, (QStringList { u"dm:42"_s, u"trace:7"_s }));
    }

    // The payload of the notification that started the run goes out one event-loop step after
    // init, so a subscriber that attaches right after init still gets it, once.
    TEST_F(LocalNotifierTest, LaunchPayloadReachesSubscribersAttachedRightAfterInit)
    {
        service.startedBy = u"trace:17"_s;
        LocalNotifier notifier(&service);
        ASSERT_EQ(test::errorText(test::runTask(notifier.init())), u"<no error>"_s);
        listen(notifier);
        EXPECT_TRUE(taps.isEmpty());
        ASSERT_TRUE(test::waitUntil([&] { return !taps.isEmpty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(taps, QStringList { u"trace:17"_s });

        // An empty launch payload is nothing to open.
        test::FakeNotificationService other;
        other.startedBy = QString();
        LocalNotifier second(&other);
        listen(second);
        ASSERT_EQ(test::errorText(test::runTask(second.init())), u"<no error>"_s);
        QCoreApplication::processEvents();
        EXPECT_EQ(taps.size(), 1);
    }

    // show initialises first and passes the 64-bit id and the texts through; permission is asked
    // of the service after init.
    TEST_F(LocalNotifierTest, ShowAndPermissionGoThroughInit)
    {
        LocalNotifier notifier(&service);
        constexpr qint64 id = 3000000000LL + 1073741824LL;
        ASSERT_EQ(test::errorText(test::runTask(
                      notifier.show(id, u"Трассировка"_s, u"туда 1 хоп"_s, u"trace:3000000000"_s))),
            u"<no error>"_s);
        EXPECT_TRUE(notifier.isInitialised());
        ASSERT_EQ(service.shown.size(), 1);
        EXPECT_EQ(service.shown[0].id, id);
        EXPECT_EQ(service.shown[0].title, u"Трассировка"_s);
        EXPECT_EQ(service.shown[0].body, u"туда 1 хоп"_s);
        EXPECT_EQ(service.shown[0].payload, u"trace:3000000000"_s);

        bool granted = false;
        ASSERT_EQ(test::errorText(
                      test::runTask(test::storeResult(notifier.requestPermission(), &granted))),
            u"<no error>"_s);
        EXPECT_TRUE(granted);
        EXPECT_EQ(service.permissionRequests, 1);

        service.unreachable = true;
        EXPECT_EQ(test::errorText(
                      test::runTask(test::storeResult(notifier.requestPermission(), &granted))),
            u"<no error>"_s);
        EXPECT_FALSE(granted);
        EXPECT_EQ(test::errorText(test::runTask(notifier.show(1, u"a"_s, u"b"_s, u"c"_s))),
            u"Уведомления недоступны: служба уведомлений не отвечает"_s);
    }

    // Without a service, or with one that cannot work here, init fails with its text; the flag
    // stays set, so later calls do not try again, and show still fails rather than pretend.
    TEST_F(LocalNotifierTest, InitFailsWithoutAWorkingService)
    {
        LocalNotifier none(nullptr);
        EXPECT_EQ(test::errorText(test::runTask(none.init())), LocalNotifier::noServiceText());
        EXPECT_EQ(test::errorText(test::runTask(none.init())), u"<no error>"_s);
        EXPECT_EQ(test::errorText(test::runTask(none.show(1, u"a"_s, u"b"_s, u"c"_s))),
            LocalNotifier::noServiceText());
        bool granted = true;
        EXPECT_EQ(
            test::errorText(test::runTask(test::storeResult(none.requestPermission(), &granted))),
            u"<no error>"_s);
        EXPECT_FALSE(granted);

        // A service that reported itself unavailable before init.
        service.unreachable = true;
        LocalNotifier broken(&service);
        ASSERT_EQ(test::errorText(test::runTask(broken.show(1, u"a"_s, u"b"_s, u"c"_s))),
            u"Уведомления недоступны: служба уведомлений не отвечает"_s);
        LocalNotifier late(&service);
        EXPECT_EQ(test::errorText(test::runTask(late.init())),
            u"Уведомления недоступны: служба уведомлений не отвечает"_s);
    }

    // The line under a chat's newest text: "и ещё" and the count with the Russian plural of
    // "сообщение"; a single message has no such line.
    TEST(LocalNotifierChatBodyTest, CountsWithTheRussianPlural)
    {
        struct Case {
            int more;
            QString line;
        };
        const Case cases[] = {
            { 1, u"и ещё 1 сообщение"_s },
            { 2, u"и ещё 2 сообщения"_s },
            { 4, u"и ещё 4 сообщения"_s },
            { 5, u"и ещё 5 сообщений"_s },
            { 11, u"и ещё 11 сообщений"_s },
            { 14, u"и ещё 14 сообщений"_s },
            { 21, u"и ещё 21 сообщение"_s },
            { 22, u"и ещё 22 сообщения"_s },
            { 111, u"и ещё 111 сообщений"_s },
            { 499, u"и ещё 499 сообщений"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.more);
            EXPECT_EQ(
                LocalNotifier::chatBody(u"привет\nвсем"_s, c.more), u"привет\nвсем\n"_s + c.line);
        }
        EXPECT_EQ(LocalNotifier::chatBody(u"привет"_s, 0), u"привет"_s);
    }

    // Each chat has one notification, with the id of its first alert and the chat as payload;
    // another chat's alert that happens to carry the same id (a row of another node database)
    // gets an id of its own, so it never replaces the first chat's notification.
    TEST_F(LocalNotifierTest, OneNotificationPerChatWithIdsThatNeverMeet)
    {
        LocalNotifier notifier(&service);
        notifier.postToChat(u"dm:1"_s, 5, u"Алиса"_s, u"раз"_s);
        notifier.postToChat(u"dm:1"_s, 6, u"Алиса"_s, u"два"_s);
        notifier.postToChat(u"dm:2"_s, 5, u"Борис"_s, u"привет"_s);
        ASSERT_TRUE(test::waitUntil([&] { return !notifier.isDelivering(); }));
        ASSERT_EQ(service.shown.size(), 2);
        EXPECT_EQ(service.shown[0].id, 5);
        EXPECT_EQ(service.shown[0].payload, u"dm:1"_s);
        EXPECT_EQ(service.shown[0].body, LocalNotifier::chatBody(u"два"_s, 1));
        EXPECT_NE(service.shown[1].id, 5);
        EXPECT_EQ(service.shown[1].payload, u"dm:2"_s);
        EXPECT_EQ(service.shown[1].body, u"привет"_s);
    }

    // Failures are told once per spell: again only after a notification got through.
    TEST_F(LocalNotifierTest, AFailingSpellIsReportedOnce)
    {
        LocalNotifier notifier(&service);
        QStringList failures;
        QObject::connect(&notifier, &LocalNotifier::deliveryFailed,
            [&](const QString& error) { failures << error; });
        const QString text = u"Уведомления недоступны: служба уведомлений не отвечает"_s;
        service.unreachable = true;
        for (int i = 1; i <= 3; ++i)
            notifier.postToChat(u"dm:1"_s, i, u"Алиса"_s, u"раз"_s);
        notifier.post(1073741825, u"Трассировка"_s, u"ответ"_s, u"trace:1"_s);
        ASSERT_TRUE(test::waitUntil([&] { return !notifier.isDelivering(); }));
        EXPECT_EQ(failures, QStringList { text });

        service.unreachable = false;
        notifier.postToChat(u"dm:1"_s, 4, u"Алиса"_s, u"четыре"_s);
        ASSERT_TRUE(test::waitUntil([&] { return !notifier.isDelivering(); }));
        ASSERT_EQ(service.shown.size(), 1);
        EXPECT_EQ(service.shown[0].body, LocalNotifier::chatBody(u"четыре"_s, 3));

        service.unreachable = true;
        notifier.post(1073741826, u"Трассировка"_s, u"ответ"_s, u"trace:2"_s);
        ASSERT_TRUE(test::waitUntil([&] { return !notifier.isDelivering(); }));
        EXPECT_EQ(failures, (QStringList { text, text }));
    }

} // namespace
} // namespace korvane
