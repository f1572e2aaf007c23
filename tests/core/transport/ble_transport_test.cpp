/*
 * Drives BleTransport against a scripted fake central on a virtual clock and compares exact
 * records of what happened. A test scripts the fake through `central`, then runs connect(), send()
 * or close() as a task. Requests to the platform collect in central->calls, progress lines in
 * `journal`, and emitted signals in `events`. connectTransport() empties all three, so later
 * comparisons see just what the test itself provoked. Reading is checked as drains: a send or a
 * notification starts reads that go on until an empty one.
 */
#include "core/transport/ble_transport.h"

#include "core/async/virtual_clock.h"
#include "core/transport/transport_error.h"

#include "support/fake_ble_central.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::errorText;

    using test::FakeBleCentral;

    const QString deviceId = u"AA:BB:CC:DD:EE:01"_s;
    const QString fromNum = BleTransport::fromNumUuid.toString();
    const QString logRadio = BleTransport::logRadioUuid.toString();

    // Lets every queued event run, including those that the handled ones queue.
    void settleEvents()
    {
        // One round may queue events for the next, so a single call is not enough. The fixed count
        // also keeps the helper from hanging when events go on queueing each other.
        for (int i = 0; i < 200; ++i)
            QCoreApplication::processEvents();
    }

    // Holds one transport with its fake central and the three records. Table tests call SetUp()
    // again for each row, which replaces the transport and the fake but leaves the clock running,
    // so elapsed time must be measured from a start value taken in that row.
    class BleTransportTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            journal.clear();
            events.clear();
            auto fake = std::make_unique<FakeBleCentral>();
            // The raw pointer has to be taken before the fake is moved into the transport. It is
            // replaced with each SetUp(), so nothing may keep an older copy.
            central = fake.get();
            transport.emplace(
                deviceId, u"Base"_s, [this](const QString& line) { journal << line; }, clock,
                std::move(fake));
            // The transport is also the context object of the connections, so they end with it
            // when the next SetUp() replaces it.
            QObject::connect(&*transport, &Transport::fromRadio, &*transport,
                [this](const QByteArray& frame) { events << u"frame "_s + test::hexText(frame); });
            QObject::connect(
                &*transport, &Transport::logs, &*transport, [this](const NodeLogChunk& chunk) {
                    // Guards the dereference below. A failed ASSERT leaves just this lambda, so
                    // the test itself runs on and reports the missing event as well.
                    ASSERT_TRUE(chunk.record());
                    events << u"record "_s + test::hexText(chunk.record()->bytes);
                });
            QObject::connect(&*transport, &Transport::closed, &*transport,
                [this](const QString& reason) { events << u"closed "_s + reason; });
        }

        // Runs `task` to its end; virtual time moves on only when nothing else is left to do.
        test::TaskOutcome runOnClock(QCoro::Task<void> task)
        {
            auto outcome = test::startTask(std::move(task));
            // Each step first lets queued work finish and then jumps to the next timer, so a 20 s
            // timeout costs no real time. A task that waits on something other than a timer ends
            // the loop with `finished` still false, and the limit of 100 steps stops one that
            // keeps setting timers.
            for (int step = 0; step < 100 && !outcome->finished; ++step) {
                settleEvents();
                if (outcome->finished || !clock.advanceToNextTimer())
                    break;
            }
            settleEvents();
            return *outcome;
        }

        // A connected transport with empty records of calls, journal lines and events.
        void connectTransport()
        {
            // On failure this returns from the helper alone: the records keep their connect
            // entries and the calling test continues.
            ASSERT_EQ(errorText(runOnClock(transport->connect())), u"<no error>"_s);
            central->calls.clear();
            journal.clear();
            events.clear();
        }

        // Waits for the drain to meet `passes` empty reads in all, then for anything after.
        void waitForPasses(int passes)
        {
            // The count covers the whole of `calls` since it was last cleared, not just passes
            // begun after this call. Settling afterwards gives an unwanted extra pass the chance
            // to show up in the exact comparisons that follow.
            EXPECT_TRUE(
                test::waitUntil([&] { return central->calls.count(u"read → empty"_s) >= passes; }));
            settleEvents();
        }

        QStringList discoverLines() const { return journal.filter(u"сервисы ещё не готовы"_s); }

        // Declared before `transport`, so the clock is destroyed after the transport that was
        // given it.
        VirtualClock clock;
        FakeBleCentral* central = nullptr;
        std::optional<BleTransport> transport;
        QStringList journal;
        QStringList events;
    };

    TEST_F(BleTransportTest, ConnectJournalsEachStepAndSubscribesToBothCharacteristics)
    {
        EXPECT_EQ(errorText(runOnClock(transport->connect())), u"<no error>"_s);
        // 247 differs from the 512 requested below, so this line must report the size the link
        // ended up with, not echo the request.
        EXPECT_EQ(journal,
            (QStringList { u"BLE: подключение…"_s, u"BLE: подключено, поиск сервисов…"_s,
                u"BLE: MTU 247"_s, u"BLE: подписка на logRadio"_s }));
        // Nothing is read at connect: the first drain follows a send or a notification.
        EXPECT_EQ(central->calls,
            (QStringList { u"connect "_s + deviceId, u"discover"_s, u"mtu 512"_s,
                u"notify "_s + fromNum, u"notify "_s + logRadio }));
        EXPECT_FALSE(transport->isClosed());
    }

    // Neither the log characteristic nor a larger MTU is required for a connection. Each shortfall
    // leaves a journal line in place of an error, and connect() still succeeds.
    TEST_F(BleTransportTest, OldFirmwareWithoutLogRadioAndAFailedMtuRequestStillConnect)
    {
        central->services = { FakeBleCentral::meshService(false) };
        central->mtuError = u"Qt Bluetooth не умеет запрашивать MTU"_s;
        EXPECT_EQ(errorText(runOnClock(transport->connect())), u"<no error>"_s);
        EXPECT_EQ(journal,
            (QStringList { u"BLE: подключение…"_s, u"BLE: подключено, поиск сервисов…"_s,
                u"BLE: MTU не изменён (Qt Bluetooth не умеет запрашивать MTU)"_s,
                u"BLE: logRadio нет (старая прошивка) — лог только через FromRadio"_s }));
        EXPECT_FALSE(central->calls.contains(u"notify "_s + logRadio));

        // A stray value on the log characteristic's UUID is no log record.
        central->notify(logRadio, test::fromHex("0a 01"));
        settleEvents();
        EXPECT_TRUE(events.isEmpty());
    }

    TEST_F(BleTransportTest, DiscoveryRetriesJournalTheAttemptAndWaitBetween)
    {
        struct Case {
            int failures;
            int lines;
            QString error;
        };
        // There are eight attempts in all. With 7 failures the eighth attempt succeeds after 7
        // lines; with 8 failures the last one gets no line and no wait, and its own error becomes
        // the result of connect().
        const auto cases = std::to_array<Case>({
            { 2, 2, u"<no error>"_s },
            { 7, 7, u"<no error>"_s },
            { 8, 7, u"сбой 8"_s },
        });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.failures);
            SetUp();
            for (int i = 1; i <= c.failures; ++i)
                central->discoveryErrors << u"сбой %1"_s.arg(i);
            const qint64 start = clock.monotonicMs();
            EXPECT_EQ(errorText(runOnClock(transport->connect())), c.error);
            QStringList expected;
            for (int n = 1; n <= c.lines; ++n)
                expected << u"BLE: сервисы ещё не готовы (%1/8), жду…"_s.arg(n);
            EXPECT_EQ(discoverLines(), expected);
            // Each journal line stands for one wait of 1500 ms: 2 failures take 3000 ms, and both
            // 7 and 8 failures take 10500 ms.
            EXPECT_EQ(clock.monotonicMs() - start, c.lines * 1500);
            // The successful attempt counts too, so 2 failures mean 3 discoveries, while 8
            // failures stop at 8 rather than 9.
            EXPECT_EQ(central->discoveries, std::min(c.failures + 1, 8));
            journal.clear();
        }
    }

    TEST_F(BleTransportTest, ReportedDisconnectDuringRetriesStopsThemAtTheNextFailure)
    {
        for (int i = 1; i <= 8; ++i)
            central->discoveryErrors << u"сбой %1"_s.arg(i);
        // The link drops while the second attempt is under way. That attempt still ends with its
        // own scripted error, and only then does the retry loop notice that waiting again is
        // pointless.
        central->onDiscover = [this](int attempt) {
            if (attempt == 2)
                central->dropLink();
        };
        EXPECT_EQ(errorText(runOnClock(transport->connect())), u"сбой 2"_s);
        EXPECT_EQ(central->discoveries, 2);
        EXPECT_EQ(discoverLines(), QStringList { u"BLE: сервисы ещё не готовы (1/8), жду…"_s });
        // The two causes are kept apart: connect() reports the discovery error, while the close
        // reason holds the disconnect.
        EXPECT_EQ(transport->closeReason(), u"BLE: соединение разорвано"_s);
    }

    TEST_F(BleTransportTest, ConnectFailures)
    {
        struct Case {
            const char* name;
            std::function<void(FakeBleCentral&)> script;
            QString error;
        };
        // Each script changes the fresh fake after SetUp() and before connect(). The first two
        // rows must give the same error, whether the device offers a foreign service or none.
        const auto cases = std::to_array<Case>({
            { "no mesh service",
                [](FakeBleCentral& c) {
                    c.services = { { u"0000180f-0000-1000-8000-00805f9b34fb"_s,
                        { u"00002a19-0000-1000-8000-00805f9b34fb"_s } } };
                },
                u"сервис Meshtastic не найден"_s },
            { "no services at all", [](FakeBleCentral& c) { c.services.clear(); },
                u"сервис Meshtastic не найден"_s },
            { "platform refuses",
                [](FakeBleCentral& c) { c.connectError = u"нет Bluetooth-адаптера"_s; },
                u"нет Bluetooth-адаптера"_s },
            { "device never answers", [](FakeBleCentral& c) { c.connectHangs = true; },
                u"timeout: BLE: устройство AA:BB:CC:DD:EE:01 не ответило за 20 с"_s },
            { "notifications refused",
                [](FakeBleCentral& c) { c.notifyError = u"не удалось включить уведомления"_s; },
                u"не удалось включить уведомления"_s },
        });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SetUp();
            c.script(*central);
            const qint64 start = clock.monotonicMs();
            EXPECT_EQ(errorText(runOnClock(transport->connect())), c.error);
            if (central->connectHangs) {
                // The wait is exactly 20 s of virtual time, matching the figure in the error text.
                EXPECT_EQ(clock.monotonicMs() - start, 20000);
            }
            // The session tears a failed attempt down with close(); the device is let go.
            EXPECT_EQ(errorText(runOnClock(transport->close())), u"<no error>"_s);
            EXPECT_EQ(central->calls.last(), u"disconnect"_s);
        }
    }

    TEST_F(BleTransportTest, DrainPassesPerBatchOfNotifications)
    {
        struct Case {
            const char* name;
            int whileIdle; // notifications before the drain runs
            int duringRead; // notifications while its first read is under way
            int passes;
        };
        // One pass reads until the queue is empty. The first notification starts a drain, and
        // however many arrive before it finishes, they add one further pass together: ten at once
        // give 2 passes, not 10. Dropping them instead could leave a message unread if it was
        // queued just after the empty read.
        const auto cases = std::to_array<Case>({
            { "one notification", 1, 0, 1 },
            { "ten at once", 10, 0, 2 },
            { "one during the pass", 1, 1, 2 },
            { "ten during the pass", 1, 10, 2 },
        });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SetUp();
            connectTransport();
            central->fromRadio = { test::fromHex("08 01"), test::fromHex("08 02") };
            // Reads are numbered from 1 over the life of the fake. Connecting reads nothing, so
            // number 1 is the first read of this drain.
            central->onRead = [this, &c](int read) {
                if (read == 1) {
                    for (int i = 0; i < c.duringRead; ++i)
                        central->notify(fromNum);
                }
            };
            for (int i = 0; i < c.whileIdle; ++i)
                central->notify(fromNum);
            waitForPasses(c.passes);
            QStringList expected { u"read → 08 01"_s, u"read → 08 02"_s, u"read → empty"_s };
            // The first pass has already taken both messages, so the second finds nothing and adds
            // a single empty read and no frame.
            if (c.passes == 2)
                expected << u"read → empty"_s;
            EXPECT_EQ(central->calls, expected);
            EXPECT_EQ(events, (QStringList { u"frame 08 01"_s, u"frame 08 02"_s }));
        }
    }

    TEST_F(BleTransportTest, EmptyFirstReadYieldsNothing)
    {
        connectTransport();
        central->notify(fromNum);
        waitForPasses(1);
        // An empty read marks the end of the queue and is not a message, so one read is made and
        // no frame is emitted.
        EXPECT_EQ(central->calls, QStringList { u"read → empty"_s });
        EXPECT_TRUE(events.isEmpty());
    }

    TEST_F(BleTransportTest, FailedReadJournalsAndKeepsTheLink)
    {
        connectTransport();
        central->fromRadio = { test::fromHex("08 01"), test::fromHex("08 02") };
        // The failed read does not use up its message: 08 02 stays queued in the fake and is
        // delivered by the later drain.
        central->failRead = 2;
        // A notification during the failing read is not served by that drain.
        central->onRead = [this](int read) {
            if (read == 2)
                central->notify(fromNum);
        };
        central->notify(fromNum);
        // waitForPasses() cannot serve here, because a drain that ends in an error never reaches
        // an empty read.
        ASSERT_TRUE(test::waitUntil([&] { return central->calls.contains(u"read → error"_s); }));
        settleEvents();
        EXPECT_EQ(journal, QStringList { u"BLE: ошибка чтения fromRadio: чтение не удалось"_s });
        EXPECT_EQ(central->calls, (QStringList { u"read → 08 01"_s, u"read → error"_s }));
        EXPECT_FALSE(transport->isClosed());

        central->notify(fromNum);
        // One pass is the right total even though this is the second drain, since the first ended
        // without an empty read.
        waitForPasses(1);
        EXPECT_EQ(central->calls,
            (QStringList {
                u"read → 08 01"_s, u"read → error"_s, u"read → 08 02"_s, u"read → empty"_s }));
        EXPECT_EQ(events, (QStringList { u"frame 08 01"_s, u"frame 08 02"_s }));
    }

    TEST_F(BleTransportTest, CloseDuringADrainReadsNothingMore)
    {
        connectTransport();
        central->fromRadio
            = { test::fromHex("08 01"), test::fromHex("08 02"), test::fromHex("08 03") };
        std::shared_ptr<test::TaskOutcome> closing;
        // close() starts from inside the second read, before that read has returned its value.
        // This is why `disconnect` stands ahead of `read → 08 02` in the calls below, and 08 03 is
        // not read at all.
        central->onRead = [this, &closing](int read) {
            if (read == 2)
                closing = test::startTask(transport->close());
        };
        central->notify(fromNum);
        // `closing` stays null until the second read happens, so it is tested before its outcome
        // is looked at.
        ASSERT_TRUE(test::waitUntil([&] { return closing && closing->finished; }));
        settleEvents();
        EXPECT_EQ(central->reads, 2);
        EXPECT_EQ(central->calls,
            (QStringList { u"read → 08 01"_s, u"disconnect"_s, u"read → 08 02"_s }));
        // The message read while the link was ending is not delivered after `closed`.
        EXPECT_EQ(events, (QStringList { u"frame 08 01"_s, u"closed отключено пользователем"_s }));
        // Waiting that begins after the link has closed must still complete and give the reason,
        // not hang for a signal that has already been sent.
        EXPECT_EQ(QCoro::waitFor(transport->waitClosed()), u"отключено пользователем"_s);
    }

    TEST_F(BleTransportTest, ReportedDisconnectClosesTheLinkAndStopsDraining)
    {
        connectTransport();
        central->dropLink();
        central->fromRadio = { test::fromHex("08 01") };
        // A message is queued and announced after the drop. With the link closed the notification
        // must start no drain, so `calls` stays empty.
        central->notify(fromNum);
        settleEvents();
        EXPECT_EQ(events, QStringList { u"closed BLE: соединение разорвано"_s });
        EXPECT_TRUE(central->calls.isEmpty());

        EXPECT_EQ(errorText(runOnClock(transport->close())), u"<no error>"_s);
        // The first reason wins: a later close() by the user succeeds but does not replace the
        // reported disconnect, and `events` gained its one closed entry before that.
        EXPECT_EQ(transport->closeReason(), u"BLE: соединение разорвано"_s);
        EXPECT_EQ(errorText(test::runTask(transport->send("x"_ba))), u"BLE: соединение закрыто"_s);
    }

    TEST_F(BleTransportTest, EveryLogNotificationIsOneRecord)
    {
        connectTransport();
        // The bytes are passed on as they came, one record per value, with no joining of
        // neighbouring values.
        central->notify(logRadio, test::fromHex("0a 02 68 69"));
        central->notify(logRadio, test::fromHex("10 01"));
        central->notify(fromNum.toUpper(), {}); // not a log value
        // The upper-case fromNum notification has to start a drain for this wait to succeed, so it
        // is shown to be recognised as well as kept out of the log records.
        waitForPasses(1);
        EXPECT_EQ(events, (QStringList { u"record 0a 02 68 69"_s, u"record 10 01"_s }));
    }

    TEST_F(BleTransportTest, SendWritesToRadioThenDrains)
    {
        // Before connect() the error says the link is not established, unlike the text for a
        // closed link. `writes` is not cleared by connectTransport(), so the single entry expected
        // below also shows that this send wrote nothing.
        EXPECT_EQ(
            errorText(test::runTask(transport->send("x"_ba))), u"BLE: соединение не установлено"_s);
        connectTransport();
        central->fromRadio = { test::fromHex("08 01") };
        EXPECT_EQ(errorText(test::runTask(transport->send(test::fromHex("18 c5 a1 04")))),
            u"<no error>"_s);
        // No notification is raised in this test, so the drain can only come from the send itself.
        waitForPasses(1);
        EXPECT_EQ(central->writes, QList<QByteArray> { test::fromHex("18 c5 a1 04") });
        EXPECT_EQ(central->calls,
            (QStringList { u"write 18 c5 a1 04"_s, u"read → 08 01"_s, u"read → empty"_s }));
        EXPECT_EQ(events, QStringList { u"frame 08 01"_s });
    }

    TEST_F(BleTransportTest, FailedWriteFailsTheSendAndDrainsNothing)
    {
        connectTransport();
        central->writeError = u"запись характеристики не удалась"_s;
        EXPECT_EQ(errorText(test::runTask(transport->send("x"_ba))),
            u"запись характеристики не удалась"_s);
        settleEvents();
        // 78 is the hex code of `x`. No read follows it, as a failed write gives no reason to
        // expect an answer, yet the link stays open for another try.
        EXPECT_EQ(central->calls, QStringList { u"write 78"_s });
        EXPECT_FALSE(transport->isClosed());
    }

    // Case must not matter at any stage: finding the service while connecting, reaching the
    // characteristics for the write and the reads, and sorting an incoming notification.
    TEST_F(BleTransportTest, UpperCaseUuidsFromThePlatformMatch)
    {
        central->services = { FakeBleCentral::upperCased(FakeBleCentral::meshService()) };
        connectTransport();
        central->fromRadio = { test::fromHex("08 07") };
        EXPECT_EQ(errorText(test::runTask(transport->send("x"_ba))), u"<no error>"_s);
        waitForPasses(1);
        central->notify(logRadio.toUpper(), test::fromHex("01"));
        settleEvents();
        EXPECT_EQ(events, (QStringList { u"frame 08 07"_s, u"record 01"_s }));
    }

    TEST_F(BleTransportTest, CloseByUserEndsOnceAndLetsTheDeviceGo)
    {
        connectTransport();
        EXPECT_EQ(errorText(runOnClock(transport->close())), u"<no error>"_s);
        // The second close() must succeed quietly; the check below then finds one closed event,
        // not two.
        EXPECT_EQ(errorText(runOnClock(transport->close())), u"<no error>"_s);
        EXPECT_EQ(events, QStringList { u"closed отключено пользователем"_s });
        // Only the first call is pinned, so the test leaves open whether the second close() asks
        // anything of the central.
        EXPECT_EQ(central->calls.first(), u"disconnect"_s);
        // Subscriptions are gone: a late notification starts no read.
        central->notify(fromNum);
        settleEvents();
        EXPECT_FALSE(central->calls.contains(u"read → empty"_s));
    }

    TEST_F(BleTransportTest, DescriptionNamesTheDevice)
    {
        BleTransport ble(u"AA-BB"_s, u"Base"_s, {}, clock, std::make_unique<FakeBleCentral>());
        EXPECT_EQ(ble.description(), u"BLE Base (AA-BB)"_s);
    }

    // Chained QString::arg() calls would break these names. Filling "BLE %1 (%2)" with "B%1" gives
    // "BLE B%1 (%2)", and the next call would then replace the %1 that came from the name. Both
    // values have to be inserted in one step.
    TEST_F(BleTransportTest, PercentSignsInTheDeviceIdStayText)
    {
        auto fake = std::make_unique<FakeBleCentral>();
        fake->connectHangs = true;
        // This transport gets an empty journal callback, so connect() must also work when there is
        // nobody to journal to. The fake is scripted before the move because `central` still
        // points to the fixture's own fake.
        BleTransport ble(u"AA%1%2"_s, u"B%1"_s, {}, clock, std::move(fake));
        EXPECT_EQ(ble.description().toStdString(), "BLE B%1 (AA%1%2)");
        EXPECT_EQ(errorText(runOnClock(ble.connect())).toStdString(),
            "timeout: BLE: устройство AA%1%2 не ответило за 20 с");
        EXPECT_EQ(errorText(runOnClock(ble.close())), u"<no error>"_s);
    }

    TEST_F(BleTransportTest, UuidsCompareIgnoringCase)
    {
        EXPECT_TRUE(BleTransport::sameUuid(
            u"6BA1B218-15A8-461F-9FA8-5DCAE273EAFD", BleTransport::serviceUuid));
        // A leading part of the UUID is not enough: the whole text has to match, with only letter
        // case ignored.
        EXPECT_FALSE(BleTransport::sameUuid(u"6ba1b218", BleTransport::serviceUuid));
    }

} // namespace
} // namespace korvane
