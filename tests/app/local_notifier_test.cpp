#include "app/local_notifier.h"

#include "core/async/virtual_clock.h"
#include "core/platform/notification_service.h"

#include "data/mesh/message_alert.h"

#include "support/fake_notification_service.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    // The node database of the radio in use, and another radio's.
    const QString radioA = u"/radios/1.db"_s;
    const QString radioB = u"/radios/2.db"_s;
    const QDateTime start { QDate(2026, 3, 1), QTime(9, 0), Qt::UTC };

    // The alert of message row `id` of `chat`, received `id` seconds after the start.
    MessageAlert alertOf(const QString& chat, qint64 id, const QString& title, const QString& body)
    {
        return MessageAlert {
            .body = body, .chat = chat, .id = id, .received = start.addSecs(id), .title = title
        };
    }

    class LocalNotifierTest : public ::testing::Test {
    protected:
        void listen(LocalNotifier& notifier)
        {
            QObject::connect(&notifier, &LocalNotifier::taps,
                [this](const QString& payload) { taps << payload; });
        }

        // Waits until nothing is on its way or waiting, moving the clock on whenever a newer
        // text waits for its chat's rest, as the seconds of a real run would.
        bool settle(LocalNotifier& notifier)
        {
            return test::waitUntil([&] {
                if (notifier.isResting())
                    clock.advance(LocalNotifier::replaceInterval);
                return !notifier.isDelivering();
            });
        }

        VirtualClock clock;
        test::FakeNotificationService service;
        QStringList taps;
    };

    // init prepares the service once: a second call, even one made while the first runs, adds no
    // second tap connection; empty payloads never reach taps.
    TEST_F(LocalNotifierTest, InitOnceAndOnlyNonEmptyTapsGoOut)
    {
        LocalNotifier notifier(&service, clock);
        listen(notifier);
        auto first = test::startTask(notifier.init());
        EXPECT_TRUE(notifier.isInitialised());
        EXPECT_EQ(test::errorText(test::runTask(notifier.init())), u"<no error>"_s);
        ASSERT_TRUE(test::waitUntil([&] { return first->finished; }));

        Q_EMIT service.tapped(1, u"dm:42"_s);
        Q_EMIT service.tapped(2, QString());
        Q_EMIT service.tapped(3, u"trace:7"_s);
        EXPECT_EQ(taps, (QStringList { u"dm:42"_s, u"trace:7"_s }));
    }

    // The payload of the notification that started the run goes out one event-loop step after
    // init, so a subscriber that attaches right after init still gets it, once.
    TEST_F(LocalNotifierTest, LaunchPayloadReachesSubscribersAttachedRightAfterInit)
    {
        service.startedBy = u"trace:17"_s;
        LocalNotifier notifier(&service, clock);
        ASSERT_EQ(test::errorText(test::runTask(notifier.init())), u"<no error>"_s);
        listen(notifier);
        EXPECT_TRUE(taps.isEmpty());
        ASSERT_TRUE(test::waitUntil([&] { return !taps.isEmpty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(taps, QStringList { u"trace:17"_s });

        // An empty launch payload is nothing to open.
        test::FakeNotificationService other;
        other.startedBy = QString();
        LocalNotifier second(&other, clock);
        listen(second);
        ASSERT_EQ(test::errorText(test::runTask(second.init())), u"<no error>"_s);
        QCoreApplication::processEvents();
        EXPECT_EQ(taps.size(), 1);
    }

    // show initialises first and passes the 64-bit id and the texts through; permission is asked
    // of the service after init.
    TEST_F(LocalNotifierTest, ShowAndPermissionGoThroughInit)
    {
        LocalNotifier notifier(&service, clock);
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
        LocalNotifier none(nullptr, clock);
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
        LocalNotifier broken(&service, clock);
        ASSERT_EQ(test::errorText(test::runTask(broken.show(1, u"a"_s, u"b"_s, u"c"_s))),
            u"Уведомления недоступны: служба уведомлений не отвечает"_s);
        LocalNotifier late(&service, clock);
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
        LocalNotifier notifier(&service, clock);
        notifier.postToChat(radioA, alertOf(u"dm:1"_s, 5, u"Алиса"_s, u"раз"_s));
        notifier.postToChat(radioA, alertOf(u"dm:1"_s, 6, u"Алиса"_s, u"два"_s));
        notifier.postToChat(radioA, alertOf(u"dm:2"_s, 5, u"Борис"_s, u"привет"_s));
        ASSERT_TRUE(settle(notifier));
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
        LocalNotifier notifier(&service, clock);
        QStringList failures;
        QObject::connect(&notifier, &LocalNotifier::deliveryFailed,
            [&](const QString& error) { failures << error; });
        const QString text = u"Уведомления недоступны: служба уведомлений не отвечает"_s;
        service.unreachable = true;
        for (int i = 1; i <= 3; ++i)
            notifier.postToChat(radioA, alertOf(u"dm:1"_s, i, u"Алиса"_s, u"раз"_s));
        notifier.post(1073741825, u"Трассировка"_s, u"ответ"_s, u"trace:1"_s);
        ASSERT_TRUE(settle(notifier));
        EXPECT_EQ(failures, QStringList { text });

        service.unreachable = false;
        notifier.postToChat(radioA, alertOf(u"dm:1"_s, 4, u"Алиса"_s, u"четыре"_s));
        ASSERT_TRUE(settle(notifier));
        ASSERT_EQ(service.shown.size(), 1);
        EXPECT_EQ(service.shown[0].body, LocalNotifier::chatBody(u"четыре"_s, 3));

        service.unreachable = true;
        notifier.post(1073741826, u"Трассировка"_s, u"ответ"_s, u"trace:2"_s);
        ASSERT_TRUE(test::waitUntil([&] { return !notifier.isDelivering(); }));
        EXPECT_EQ(failures, (QStringList { text, text }));
    }

    // A burst in one chat: the first text is shown at once and with sound; what comes before the
    // chat's notification has rested goes as one quiet replacement when the rest ends, with the
    // newest text and the count; a text after a quiet rest replaces it at once, quietly too, as
    // the notification still stands for the texts nobody has read.
    TEST_F(LocalNotifierTest, ABurstSoundsOnceAndIsReplacedOnlyWhenTheRestEnds)
    {
        LocalNotifier notifier(&service, clock);
        const auto& calls = service.calls;
        notifier.postToChat(radioA, alertOf(u"dm:1"_s, 10, u"Алиса"_s, u"текст 0"_s));
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].body, u"текст 0"_s);
        EXPECT_TRUE(calls[0].sound);

        for (int i = 1; i < 500; ++i)
            notifier.postToChat(
                radioA, alertOf(u"dm:1"_s, 10 + i, u"Алиса"_s, u"текст "_s + QString::number(i)));
        clock.advance(LocalNotifier::replaceInterval - 1ms);
        EXPECT_EQ(calls.size(), 1);
        EXPECT_TRUE(notifier.isDelivering());

        clock.advance(1ms);
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls[1].id, 10);
        EXPECT_EQ(calls[1].body, LocalNotifier::chatBody(u"текст 499"_s, 499));
        EXPECT_FALSE(calls[1].sound);
        EXPECT_FALSE(notifier.isDelivering());

        // Nothing came during this rest: the next text goes at once, into the same notification.
        clock.advance(LocalNotifier::replaceInterval);
        EXPECT_EQ(calls.size(), 2);
        notifier.postToChat(radioA, alertOf(u"dm:1"_s, 600, u"Алиса"_s, u"позже"_s));
        ASSERT_EQ(calls.size(), 3);
        EXPECT_EQ(calls[2].id, 10);
        EXPECT_EQ(calls[2].body, LocalNotifier::chatBody(u"позже"_s, 500));
        EXPECT_FALSE(calls[2].sound);
    }

    // A text every half second for ten seconds: one call a second at most, the sound with the
    // first only, the last text shown; another chat meanwhile has its own first call and sound.
    TEST_F(LocalNotifierTest, ASteadyStreamIsOneQuietReplacementPerRest)
    {
        LocalNotifier notifier(&service, clock);
        const auto& calls = service.calls;
        QList<qint64> callTimes;
        const auto note = [&] {
            while (callTimes.size() < calls.size())
                callTimes.append(clock.monotonicMs());
        };
        const int texts = 20;
        for (int i = 0; i < texts; ++i) {
            notifier.postToChat(
                radioA, alertOf(u"dm:1"_s, i + 1, u"Алиса"_s, u"текст "_s + QString::number(i)));
            note();
            clock.advance(500ms);
            note();
        }
        clock.advance(LocalNotifier::replaceInterval);
        note();
        notifier.postToChat(radioA, alertOf(u"dm:2"_s, 100, u"Борис"_s, u"привет"_s));

        ASSERT_EQ(calls.size(), 12) << callTimes.size();
        for (qsizetype i = 1; i < 11; ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(callTimes[i] - callTimes[i - 1], LocalNotifier::replaceInterval.count());
            EXPECT_FALSE(calls[i].sound);
            EXPECT_EQ(calls[i].id, 1);
        }
        EXPECT_TRUE(calls[0].sound);
        EXPECT_EQ(calls[10].body, LocalNotifier::chatBody(u"текст 19"_s, texts - 1));
        EXPECT_EQ(calls[11].payload, u"dm:2"_s);
        EXPECT_TRUE(calls[11].sound);
    }

    // One chat's notification through texts, reads, taps and closings, as the service was asked.
    // Text n of the chat is alert n, received n seconds after the start; "read n" marks the chat
    // read up to text n; the texts of radio B are another conversation under the same chat id. A
    // quiet text came while the user was in front of the chat, away from it.
    TEST_F(LocalNotifierTest, TheChatsNotificationFollowsTheReadState)
    {
        enum class Do {
            text,
            textUnderItsMark, // came after the chat was read up to its own second
            quietText,
            quietTextUnderItsMark,
            wait,
            read,
            tap, // the notification n, or the last one shown
            close,
            tapOnItsWay, // as the next show is on its way, after text n came (if given)
            closeOnItsWay,
            serverGone,
            serverBack,
            textOfB,
            readOfB,
        };
        struct Step {
            Do what;
            qint64 n = 0; // the text; the seconds of a wait
        };
        struct Case {
            const char* name;
            std::vector<Step> steps;
            QStringList requests;
        };
        const auto shown = [](qint64 id, const QString& newest, int more, bool sound) {
            return u"show %1%2: %3"_s.arg(id)
                .arg(sound ? u" ♪"_s : QString())
                .arg(LocalNotifier::chatBody(newest, more).replace(u'\n', u" | "_s));
        };
        const auto text = [](qint64 n) { return u"текст "_s + QString::number(n); };
        const auto withdrawn = [](qint64 id) { return u"withdraw "_s + QString::number(id); };

        // A text every 3 seconds for a minute.
        std::vector<Step> steady;
        QStringList steadyRequests;
        for (qint64 n = 1; n <= 20; ++n) {
            steady.push_back({ Do::text, n });
            steady.push_back({ Do::wait, 3 });
            steadyRequests << shown(1, text(n), int(n) - 1, n == 1);
        }

        const Case cases[] = {
            { "a burst sounds once while it stands, and later texts replace it quietly",
                { { Do::text, 1 }, { Do::text, 2 }, { Do::text, 3 }, { Do::wait, 1 },
                    { Do::wait, 1 }, { Do::text, 4 }, { Do::wait, 60 }, { Do::text, 5 },
                    { Do::wait, 1 } },
                { shown(1, text(1), 0, true), shown(1, text(3), 2, false),
                    shown(1, text(4), 3, false), shown(1, text(5), 4, false) } },
            { "a text every 3 seconds sounds once a minute", steady, steadyRequests },
            { "read in the window: withdrawn, and the next one sounds and counts afresh",
                { { Do::text, 1 }, { Do::text, 2 }, { Do::wait, 1 }, { Do::read, 2 },
                    { Do::text, 3 }, { Do::text, 4 }, { Do::wait, 1 } },
                { shown(1, text(1), 0, true), shown(1, text(2), 1, false), withdrawn(1),
                    shown(3, text(3), 0, true), shown(3, text(4), 1, false) } },
            { "read while a text waits for the rest: the waiting text never comes",
                { { Do::text, 1 }, { Do::text, 2 }, { Do::read, 2 }, { Do::wait, 5 },
                    { Do::text, 3 } },
                { shown(1, text(1), 0, true), withdrawn(1), shown(3, text(3), 0, true) } },
            { "partly read: it stands and, quietly once its rest is over, counts only the unread",
                { { Do::text, 1 }, { Do::text, 2 }, { Do::text, 3 }, { Do::text, 4 },
                    { Do::wait, 1 }, { Do::read, 3 }, { Do::wait, 1 }, { Do::text, 5 },
                    { Do::wait, 1 } },
                { shown(1, text(1), 0, true), shown(1, text(4), 3, false),
                    shown(1, text(4), 0, false), shown(1, text(5), 1, false) } },
            { "closed while its new count waits: nothing of it stands",
                { { Do::text, 1 }, { Do::text, 2 }, { Do::wait, 1 }, { Do::read, 1 }, { Do::close },
                    { Do::wait, 5 }, { Do::text, 3 } },
                { shown(1, text(1), 0, true), shown(1, text(2), 1, false),
                    shown(3, text(3), 0, true) } },
            { "partly read in a quiet chat: the count drops at once",
                { { Do::text, 1 }, { Do::text, 2 }, { Do::text, 3 }, { Do::wait, 1 },
                    { Do::wait, 600 }, { Do::read, 2 }, { Do::wait, 600 } },
                { shown(1, text(1), 0, true), shown(1, text(3), 2, false),
                    shown(1, text(3), 0, false) } },
            { "a mark before its texts reads nothing; one past them, read again, nothing more",
                { { Do::text, 5 }, { Do::read, 4 }, { Do::read, 5 }, { Do::read, 9 },
                    { Do::text, 10 } },
                { shown(5, text(5), 0, true), withdrawn(5), shown(10, text(10), 0, true) } },
            { "a text of the mark's own second that came after it: only a later mark reads it",
                { { Do::textUnderItsMark, 5 }, { Do::read, 5 }, { Do::text, 6 }, { Do::wait, 1 },
                    { Do::read, 5 }, { Do::read, 6 } },
                { shown(5, text(5), 0, true), shown(5, text(6), 1, false), withdrawn(5) } },
            { "tapped: taken off the screen; the next one sounds and counts afresh",
                { { Do::text, 1 }, { Do::text, 2 }, { Do::wait, 1 }, { Do::tap }, { Do::text, 3 },
                    { Do::read, 3 } },
                { shown(1, text(1), 0, true), shown(1, text(2), 1, false), withdrawn(1),
                    shown(3, text(3), 0, true), withdrawn(3) } },
            { "a tap on radio A's notification ends it alone; B's of the same chat id stands",
                { { Do::text, 1 }, { Do::textOfB, 2 }, { Do::wait, 1 }, { Do::tap, 1 },
                    { Do::textOfB, 3 }, { Do::wait, 1 }, { Do::readOfB, 53 }, { Do::text, 4 } },
                { shown(1, text(1), 0, true), shown(102, u"на B "_s + text(2), 0, true),
                    withdrawn(1), shown(102, u"на B "_s + text(3), 1, false), withdrawn(102),
                    shown(4, text(4), 0, true) } },
            { "closed: the next one sounds and counts afresh",
                { { Do::text, 1 }, { Do::wait, 1 }, { Do::text, 2 }, { Do::close },
                    { Do::text, 3 } },
                { shown(1, text(1), 0, true), shown(1, text(2), 1, false),
                    shown(3, text(3), 0, true) } },
            // The server closed the notification before the replacement came, and the replacement
            // shows it again: it is taken away, and the text it brought, which the user has not
            // seen, stands on its own.
            { "closed while a replacement is on its way",
                { { Do::text, 1 }, { Do::text, 2 }, { Do::closeOnItsWay }, { Do::wait, 1 },
                    { Do::read, 2 } },
                { shown(1, text(1), 0, true), shown(1, text(2), 1, false), withdrawn(1),
                    shown(2, text(2), 0, true), withdrawn(2) } },
            { "tapped while a replacement is on its way",
                { { Do::text, 1 }, { Do::text, 2 }, { Do::tapOnItsWay }, { Do::wait, 1 },
                    { Do::read, 2 } },
                { shown(1, text(1), 0, true), shown(1, text(2), 1, false), withdrawn(1),
                    shown(2, text(2), 0, true), withdrawn(2) } },
            // Neither the text of the replacement nor the newer one that waits behind it has
            // been seen: the next notification stands for both.
            { "closed while a replacement is on its way and a newer text waits",
                { { Do::text, 1 }, { Do::text, 2 }, { Do::closeOnItsWay, 3 }, { Do::wait, 1 },
                    { Do::read, 3 } },
                { shown(1, text(1), 0, true), shown(1, text(2), 1, false), withdrawn(1),
                    shown(2, text(3), 1, true), withdrawn(2) } },
            { "tapped while a replacement is on its way and a newer text waits",
                { { Do::text, 1 }, { Do::text, 2 }, { Do::tapOnItsWay, 3 }, { Do::wait, 1 },
                    { Do::read, 3 } },
                { shown(1, text(1), 0, true), shown(1, text(2), 1, false), withdrawn(1),
                    shown(2, text(3), 1, true), withdrawn(2) } },
            { "quiet texts start none, and count in the next one",
                { { Do::quietText, 1 }, { Do::quietText, 2 }, { Do::wait, 5 }, { Do::text, 3 },
                    { Do::wait, 1 }, { Do::read, 3 } },
                { shown(1, text(3), 2, true), withdrawn(1) } },
            { "quiet texts count in the one that stands, without sound",
                { { Do::text, 1 }, { Do::wait, 1 }, { Do::quietText, 2 }, { Do::wait, 1 },
                    { Do::quietText, 3 }, { Do::quietText, 4 }, { Do::wait, 1 } },
                { shown(1, text(1), 0, true), shown(1, text(2), 1, false),
                    shown(1, text(3), 2, false), shown(1, text(4), 3, false) } },
            { "quiet texts read before the next text count nowhere",
                { { Do::quietText, 1 }, { Do::quietText, 2 }, { Do::read, 2 }, { Do::text, 3 } },
                { shown(3, text(3), 0, true) } },
            { "a quiet text the mark has passed, as the badge counts it, counts nowhere",
                { { Do::quietTextUnderItsMark, 1 }, { Do::text, 2 } },
                { shown(2, text(2), 0, true) } },
            { "closed while a quiet text waits: it counts in the next one, which sounds",
                { { Do::text, 1 }, { Do::quietText, 2 }, { Do::close }, { Do::wait, 5 },
                    { Do::text, 3 } },
                { shown(1, text(1), 0, true), shown(2, text(3), 1, true) } },
            { "another radio's chat of the same id: its own notification, its own reads",
                { { Do::text, 1 }, { Do::readOfB, 50 }, { Do::textOfB, 2 }, { Do::wait, 1 },
                    { Do::text, 3 }, { Do::wait, 1 }, { Do::readOfB, 50 }, { Do::read, 3 } },
                { shown(1, text(1), 0, true), shown(102, u"на B "_s + text(2), 0, true),
                    shown(1, text(3), 1, false), withdrawn(102), withdrawn(1) } },
            { "the sound waits for a notification that gets through",
                { { Do::serverGone }, { Do::text, 1 }, { Do::serverBack }, { Do::wait, 1 },
                    { Do::text, 2 }, { Do::wait, 1 }, { Do::text, 3 } },
                { shown(1, text(2), 1, true), shown(1, text(3), 2, false) } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            test::FakeNotificationService server;
            LocalNotifier notifier(&server, clock);
            ASSERT_EQ(test::errorText(test::runTask(notifier.init())), u"<no error>"_s);
            QStringList requests;
            qsizetype calls = 0;
            qsizetype withdrawals = 0;
            const auto note = [&] {
                for (; calls < server.calls.size(); ++calls) {
                    const LocalNotification& call = server.calls[calls];
                    requests << u"show %1%2: %3"_s.arg(call.id)
                                    .arg(call.sound ? u" ♪"_s : QString())
                                    .arg(QString(call.body).replace(u'\n', u" | "_s));
                }
                for (; withdrawals < server.withdrawn.size(); ++withdrawals)
                    requests << withdrawn(server.withdrawn[withdrawals]);
            };
            std::optional<Step> onItsWay;
            server.onShow = [&](const LocalNotification& call) {
                // What went before this show, in its place.
                note();
                const std::optional<Step> act = std::exchange(onItsWay, std::nullopt);
                if (act && act->n != 0) {
                    notifier.postToChat(
                        radioA, alertOf(u"dm:1"_s, act->n, u"Алиса"_s, text(act->n)));
                }
                if (act && act->what == Do::tap)
                    server.tap(call.id);
                else if (act && act->what == Do::close)
                    Q_EMIT server.dismissed(call.id);
            };
            const auto quiet = [&](qint64 n) {
                MessageAlert alert = alertOf(u"dm:1"_s, n, u"Алиса"_s, text(n));
                alert.quiet = true;
                return alert;
            };
            for (const Step& step : c.steps) {
                switch (step.what) {
                case Do::text:
                    notifier.postToChat(
                        radioA, alertOf(u"dm:1"_s, step.n, u"Алиса"_s, text(step.n)));
                    break;
                case Do::textUnderItsMark:
                    notifier.postToChat(radioA,
                        alertOf(u"dm:1"_s, step.n, u"Алиса"_s, text(step.n)),
                        start.addSecs(step.n));
                    break;
                case Do::quietText:
                    notifier.postToChat(radioA, quiet(step.n), start);
                    break;
                case Do::quietTextUnderItsMark:
                    notifier.postToChat(radioA, quiet(step.n), start.addSecs(step.n));
                    break;
                case Do::textOfB:
                    notifier.postToChat(radioB,
                        alertOf(u"dm:1"_s, 100 + step.n, u"Алиса"_s, u"на B "_s + text(step.n)));
                    break;
                case Do::wait:
                    clock.advance(std::chrono::seconds(step.n));
                    break;
                case Do::read:
                    notifier.readChat(radioA, u"dm:1"_s, start.addSecs(step.n));
                    break;
                case Do::readOfB:
                    notifier.readChat(radioB, u"dm:1"_s, start.addSecs(100 + step.n));
                    break;
                case Do::tap:
                    server.tap(step.n != 0 ? step.n : server.calls.last().id);
                    break;
                case Do::close:
                    Q_EMIT server.dismissed(server.calls.last().id);
                    break;
                case Do::tapOnItsWay:
                    onItsWay = Step { Do::tap, step.n };
                    break;
                case Do::closeOnItsWay:
                    onItsWay = Step { Do::close, step.n };
                    break;
                case Do::serverGone:
                    server.unreachable = true;
                    break;
                case Do::serverBack:
                    server.unreachable = false;
                    break;
                }
                note();
            }
            EXPECT_EQ(requests, c.requests) << requests.join(u'\n').toStdString();
            EXPECT_TRUE(settle(notifier));
            note();
            EXPECT_EQ(requests, c.requests);
        }
    }

    // Once the user has tapped or closed the chat's notification, a text waiting for the rest
    // goes at once, as a notification of its own and with sound.
    TEST_F(LocalNotifierTest, TheUsersTapOrCloseEndsTheRest)
    {
        struct Case {
            const char* name;
            std::function<void(qint64 id)> userAction;
        };
        const Case cases[] = {
            { "tapped", [&](qint64 id) { service.tap(id); } },
            { "closed", [&](qint64 id) { Q_EMIT service.dismissed(id); } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            service.calls.clear();
            LocalNotifier notifier(&service, clock);
            ASSERT_EQ(test::errorText(test::runTask(notifier.init())), u"<no error>"_s);
            notifier.postToChat(radioA, alertOf(u"dm:1"_s, 1, u"Алиса"_s, u"раз"_s));
            notifier.postToChat(radioA, alertOf(u"dm:1"_s, 2, u"Алиса"_s, u"два"_s));
            ASSERT_EQ(service.calls.size(), 1);
            c.userAction(1);
            ASSERT_EQ(service.calls.size(), 2);
            EXPECT_EQ(service.calls[1].id, 2);
            EXPECT_EQ(service.calls[1].body, u"два"_s);
            EXPECT_TRUE(service.calls[1].sound);
            // The new notification rests in its turn.
            notifier.postToChat(radioA, alertOf(u"dm:1"_s, 3, u"Алиса"_s, u"три"_s));
            EXPECT_EQ(service.calls.size(), 2);
            clock.advance(LocalNotifier::replaceInterval);
            ASSERT_EQ(service.calls.size(), 3);
            EXPECT_EQ(service.calls[2].body, LocalNotifier::chatBody(u"три"_s, 1));
            EXPECT_FALSE(service.calls[2].sound);
        }
    }

} // namespace
} // namespace korvane
