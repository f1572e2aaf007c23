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

} // namespace
} // namespace korvane
