/*
 * Drives SerialTransport over a pseudo-terminal pair, with the test playing the radio on the
 * master end. A link factory gives the transport a DesktopSerialLink over a termios device, whose
 * shared Probe counts opens and closes and can inject a write error. Reading runs in real time, so
 * tests wait for events with waitUntil, but the 700 ms before a port is closed runs on a
 * VirtualClock that tests advance by hand. EventLog records frames, text and the close reason in
 * one list, which makes their relative order checkable. The last test swaps in a ScriptedLink to
 * emit the link's signals directly.
 */
#include "core/transport/serial_transport.h"

#include "core/async/virtual_clock.h"
#include "core/transport/desktop_serial_link.h"
#include "core/transport/transport_error.h"

#include "support/pty_pair.h"
#include "support/task_runner.h"
#include "support/termios_serial_device.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::errorText;

    using Probe = test::TermiosSerialDevice::Probe;

    // Every event of a transport in the order listeners saw them. Text pieces that follow each
    // other are joined, since the reader splits the radio's output wherever it happens to read.
    struct EventLog {
        // The lambdas capture this, so a log has to stay at its address while the transport can
        // still emit. The fixture therefore builds it in place with emplace.
        explicit EventLog(Transport& transport)
        {
            QObject::connect(&transport, &Transport::fromRadio, &transport,
                [this](const QByteArray& frame) { events << u"frame "_s + test::hexText(frame); });
            QObject::connect(
                &transport, &Transport::logs, &transport, [this](const NodeLogChunk& chunk) {
                    // Stops the handler at a chunk without text, which the lines below would
                    // otherwise dereference.
                    ASSERT_TRUE(chunk.text());
                    // "bo" followed by "ot\n" becomes one entry "text boot\n". A frame or a close
                    // in between starts a new entry, so the order of text and frames is kept.
                    if (!events.isEmpty() && events.last().startsWith(u"text "_s))
                        events.last() += chunk.text()->text;
                    else
                        events << u"text "_s + chunk.text()->text;
                });
            QObject::connect(&transport, &Transport::closed, &transport,
                [this](const QString& reason) { events << u"closed "_s + reason; });
        }
        QStringList events;
    };

    // A link whose stream the test drives by hand.
    class ScriptedLink final : public SerialLink {
    public:
        void open(const QString&, int) override { }
        void write(QByteArrayView bytes) override { written += bytes.toByteArray(); }
        QCoro::Task<void> close() override
        {
            // Counted through a shared pointer, so that a test can keep its own copy and read the
            // count without touching the link.
            ++*closes;
            co_return;
        }

        QByteArray written;
        std::shared_ptr<int> closes = std::make_shared<int>(0);
    };

    // A transport on the slave end of a pseudo-terminal pair; the test plays the radio on the
    // master end. The link is the application's own, over a termios port.
    class SerialTransportTest : public ::testing::Test {
    protected:
        // A fatal failure in SetUp keeps GoogleTest from running the test body without a usable
        // pair.
        void SetUp() override { ASSERT_TRUE(pty.isOpen()); }

        // The factory captures the fixture and reads probe when it is called, so a test may
        // replace probe before it makes a transport. The clock and the probe are shared with the
        // link, which is how a test controls and observes it from outside.
        SerialTransport::LinkFactory termiosLinks()
        {
            return [this] {
                return std::make_unique<DesktopSerialLink>(
                    clock, std::make_unique<test::TermiosSerialDevice>(probe));
            };
        }

        // A second call replaces the transport and then the log, so the new log listens to the new
        // transport and starts out empty.
        void makeTransport(QString path)
        {
            transport.emplace(SerialPortInfo { std::move(path), u"Радио"_s, {} }, termiosLinks());
            log.emplace(*transport);
        }

        void connectTransport()
        {
            // Makes a new transport even if the test already had one, and connects it to the slave
            // end.
            makeTransport(pty.portPath());
            ASSERT_EQ(errorText(test::runTask(transport->connect())), u"<no error>"_s);
            // Reading the 32 wake bytes checks them and also takes them off the master end, so
            // later reads start at the first message.
            ASSERT_EQ(test::hexText(pty.read(SerialTransport::wakeByteCount)),
                test::hexText(QByteArray(32, '\xc3')));
        }

        // Members are destroyed in reverse order, so the clock, the pair and the probe outlive the
        // transport whose link uses them.
        VirtualClock clock;
        test::PtyPair pty;
        std::shared_ptr<Probe> probe = std::make_shared<Probe>();
        std::optional<SerialTransport> transport;
        std::optional<EventLog> log;
    };

    TEST_F(SerialTransportTest, DescriptionNamesTitleAndPath)
    {
        SerialTransport port(SerialPortInfo { u"/dev/ttyUSB0"_s, u"CP2102 USB to UART"_s, {} });
        EXPECT_EQ(port.description(), u"Serial CP2102 USB to UART (/dev/ttyUSB0)"_s);
        EXPECT_EQ(port.baudRate(), 115200);
    }

    TEST_F(SerialTransportTest, WakeBytesComeFirstThenEachMessageInItsFrame)
    {
        connectTransport(); // checks the 32 wake bytes
        EXPECT_EQ(errorText(test::runTask(transport->send(test::fromHex("0102030405060708090a")))),
            u"<no error>"_s);
        // Ten payload bytes give the length 00 0a and a frame of 14 bytes. Asking for 100 within
        // 200 ms would also show extra bytes after the frame.
        EXPECT_EQ(
            test::hexText(pty.read(100, 200ms)), u"94 c3 00 0a 01 02 03 04 05 06 07 08 09 0a"_s);
        EXPECT_EQ(probe->opens, 1);
    }

    TEST_F(SerialTransportTest, ReceivedBytesReachTheFramerInOrder)
    {
        connectTransport();
        // Gives five events: "boot\n", frame 08 01, "mid", frame 10 and "end".
        ASSERT_TRUE(pty.write("boot\n"_ba + test::fromHex("94c3000208 01") + "mid"_ba
            + test::fromHex("94c3 0001 10") + "end"_ba));
        // The count alone is not enough, because the fifth entry exists as soon as the "e" of
        // "end" has been read.
        ASSERT_TRUE(test::waitUntil(
            [&] { return log->events.size() == 5 && log->events.last() == u"text end"_s; }));
        // A frame cut between two reads still arrives whole.
        ASSERT_TRUE(pty.write(test::fromHex("94c3 0003 0a")));
        QCoreApplication::processEvents();
        // Gives the reader time to take the first piece by itself. Written back to back, both
        // pieces could arrive in a single read and the cut would not be tested.
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(pty.write(test::fromHex("0b0c") + "!"_ba));
        ASSERT_TRUE(test::waitUntil([&] { return log->events.size() == 7; }));
        EXPECT_EQ(log->events,
            (QStringList { u"text boot\n"_s, u"frame 08 01"_s, u"text mid"_s, u"frame 10"_s,
                u"text end"_s, u"frame 0a 0b 0c"_s, u"text !"_s }));
    }

    TEST_F(SerialTransportTest, HangUpClosesWithTheReadersErrorAndThePortAfter700ms)
    {
        connectTransport();
        pty.hangUp();
        ASSERT_TRUE(test::waitUntil([&] { return !log->events.isEmpty(); }));
        // Reported while the virtual clock stands still, so listeners learn of the lost port
        // before it is closed.
        EXPECT_EQ(log->events, QStringList { u"closed ошибка порта: Input/output error"_s });

        // The reader has stopped; the port itself is closed 700 ms later.
        EXPECT_EQ(clock.pendingTimers(), 1);
        // 699 ms and then 1 ms pin the delay to exactly 700 ms from both sides.
        clock.advance(699ms);
        EXPECT_EQ(probe->closes, 0);
        clock.advance(1ms);
        EXPECT_EQ(probe->closes, 1);

        // A later close keeps the first reason.
        EXPECT_EQ(errorText(test::runTask(transport->close())), u"<no error>"_s);
        // Lets a second closed signal, if one were queued, reach the log before its size is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(transport->closeReason(), u"ошибка порта: Input/output error"_s);
        EXPECT_EQ(log->events.size(), 1);
        EXPECT_EQ(probe->closes, 1);
    }

    TEST_F(SerialTransportTest, ClosingTwiceClosesThePortOnce)
    {
        connectTransport();
        auto first = test::startTask(transport->close());
        // The second close returns at once and does not wait for the port, while the first stays
        // pending until the clock has moved 700 ms.
        auto second = test::startTask(transport->close());
        EXPECT_TRUE(second->finished);
        EXPECT_FALSE(first->finished);
        EXPECT_FALSE(pty.portClosed(0ms));

        clock.advance(700ms);
        ASSERT_TRUE(test::waitUntil([&] { return first->finished; }));
        EXPECT_EQ(errorText(*first), u"<no error>"_s);
        EXPECT_TRUE(pty.portClosed(1s));
        EXPECT_EQ(probe->closes, 1);
        // No timer is left over from the second call, which could otherwise close the port again.
        EXPECT_EQ(clock.pendingTimers(), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(log->events, QStringList { u"closed закрыто"_s });
        // Waiting after the close has already happened still yields the reason instead of hanging.
        EXPECT_EQ(QCoro::waitFor(transport->waitClosed()), u"закрыто"_s);
    }

    TEST_F(SerialTransportTest, SendWithoutAnOpenPortFails)
    {
        // Sending is refused in three states with the same error: before a connect, while a close
        // is waiting for its 700 ms, and after the close has finished.
        makeTransport(pty.portPath());
        EXPECT_EQ(errorText(test::runTask(transport->send("x"_ba))), u"порт не открыт"_s);

        // Puts a new, connected transport in place of the one that was never connected.
        connectTransport();
        auto closing = test::startTask(transport->close());
        EXPECT_EQ(errorText(test::runTask(transport->send("x"_ba))), u"порт не открыт"_s);
        clock.advance(700ms);
        EXPECT_TRUE(test::waitUntil([&] { return closing->finished; }));
        EXPECT_EQ(errorText(test::runTask(transport->send("x"_ba))), u"порт не открыт"_s);
    }

    TEST_F(SerialTransportTest, WritingThroughAClosedLinkFails)
    {
        // Uses the link without a transport, so no wake bytes are sent and "ok" is the first thing
        // the master end reads.
        DesktopSerialLink link(clock, std::make_unique<test::TermiosSerialDevice>(probe));
        try {
            link.write("x");
            ADD_FAILURE() << "write before open did not fail";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.message(), u"порт закрыт"_s);
        }
        link.open(pty.portPath(), 115200);
        link.write("ok");
        EXPECT_EQ(pty.read(2), "ok"_ba);
        auto closing = test::startTask(link.close());
        try {
            // The clock has not moved yet: the link refuses writes from the start of the close,
            // not from the moment the port is closed.
            link.write("x");
            ADD_FAILURE() << "write after close did not fail";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.message(), u"порт закрыт"_s);
        }
        clock.advance(700ms);
        EXPECT_TRUE(test::waitUntil([&] { return closing->finished; }));
        EXPECT_EQ(probe->closes, 1);
    }

    TEST_F(SerialTransportTest, AWriteThatStoresNothingFails)
    {
        // Nobody reads the master end, so the pseudo-terminal's buffer fills up and a write
        // attempt ends after its second without storing a byte.
        connectTransport();
        const QByteArray message(60000, 'x');
        QString failure;
        // A send that fits leaves failure empty and the loop goes on. Ten rounds, about 600 kB,
        // bound the test; if none of them fails, the comparison below reports the empty string.
        for (int i = 0; i < 10 && failure.isEmpty(); ++i) {
            // The failing attempt waits in real time, not on the virtual clock, hence the longer
            // limit of 10 s.
            const test::TaskOutcome sent = test::runTask(transport->send(message), 10s);
            if (sent.error)
                failure = errorText(sent);
        }
        EXPECT_EQ(failure, u"запись в порт не удалась"_s);
    }

    TEST_F(SerialTransportTest, OpenFailuresReleaseThePort)
    {
        QTemporaryFile notATerminal;
        ASSERT_TRUE(notATerminal.open());
        struct Case {
            const char* name;
            QString path;
            QString error;
            // Expected number of opens and also of closes, so what was opened must be released and
            // what was not opened must not be closed.
            int opens;
        };
        // A missing path fails in the open itself, which gives 0 opens. A regular file can be
        // opened but refuses terminal settings, which gives 1 open and 1 close.
        const Case cases[] = {
            { "missing device", u"/dev/korvane-no-such-port"_s,
                u"не удалось открыть /dev/korvane-no-such-port: No such file or directory"_s, 0 },
            { "line settings refused", notATerminal.fileName(), u"Inappropriate ioctl for device"_s,
                1 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A fresh probe for each case, since the counts would otherwise add up. It has to be
            // set before the connect, where the device is opened.
            probe = std::make_shared<Probe>();
            makeTransport(c.path);
            EXPECT_EQ(errorText(test::runTask(transport->connect())), c.error);
            EXPECT_EQ(probe->opens, c.opens);
            // The clock is not advanced here, so after a refused setup the port is released
            // without the 700 ms delay.
            EXPECT_EQ(probe->closes, c.opens);
            EXPECT_EQ(errorText(test::runTask(transport->send("x"_ba))), u"порт не открыт"_s);
            // A failed connect does not count as a close: the transport was never open.
            EXPECT_FALSE(transport->isClosed());
        }
    }

    TEST_F(SerialTransportTest, TheSerialLibraryDoesNotKnowPseudoTerminals)
    {
        // The application's own link, on libserialport: a port it does not know fails the
        // connect with its error, and nothing stays open.
        for (const QString& path : { pty.portPath(), u"/dev/korvane-no-such-port"_s }) {
            SCOPED_TRACE(path.toStdString());
            // Passing the clock in place of a factory makes the transport build its own link.
            SerialTransport port(SerialPortInfo { path, u"Радио"_s, {} }, clock);
            EXPECT_EQ(errorText(test::runTask(port.connect())), u"порт не найден"_s);
            EXPECT_EQ(errorText(test::runTask(port.send("x"_ba))), u"порт не открыт"_s);
        }
    }

    TEST_F(SerialTransportTest, AFailedWakeWriteReleasesThePort)
    {
        // The device shares this probe, so its first write, the one with the wake bytes, fails
        // after a successful open.
        probe->writeFailure = u"Broken pipe"_s;
        makeTransport(pty.portPath());
        // Started rather than run to its end, because here the port is closed through the virtual
        // clock, which moves in the next step.
        auto connecting = test::startTask(transport->connect());
        EXPECT_EQ(probe->opens, 1);
        clock.advance(700ms);
        ASSERT_TRUE(test::waitUntil([&] { return connecting->finished; }));
        EXPECT_EQ(errorText(*connecting), u"Broken pipe"_s);
        EXPECT_EQ(probe->closes, 1);
        EXPECT_EQ(errorText(test::runTask(transport->send("x"_ba))), u"порт не открыт"_s);
    }

    TEST_F(SerialTransportTest, DestroyingAnOpenTransportReleasesThePortAtOnce)
    {
        connectTransport();
        log.reset();
        transport.reset();
        // A destructor cannot wait for the clock, so the port has to be closed without the 700 ms,
        // and no timer may be left behind for a link that is gone.
        EXPECT_EQ(probe->closes, 1);
        EXPECT_TRUE(pty.portClosed(1s));
        EXPECT_EQ(clock.pendingTimers(), 0);
    }

    TEST_F(SerialTransportTest, CloseWhileTheRadioIsSendingStopsTheReaderFirst)
    {
        connectTransport();
        // The radio keeps printing from its own thread while the transport is closed.
        std::atomic<bool> stop = false;
        std::atomic<long> sent = 0;
        const int master = pty.masterFd();
        std::thread radio([&] {
            // Each round is one log line and one frame. The frame matters for the count below:
            // EventLog joins adjacent text, so log lines alone would stay a single entry.
            const QByteArray line = "INFO | 12:00:00 radio log line\n"_ba
                + StreamFramer::frame(test::fromHex("0801"));
            while (!stop) {
                const ssize_t put = ::write(master, line.constData(), size_t(line.size()));
                if (put > 0)
                    sent += put;
                else
                    std::this_thread::sleep_for(1ms);
            }
        });
        // Text and frames alternate, so more than 20 entries mean at least ten rounds have passed
        // through the reader.
        ASSERT_TRUE(test::waitUntil([&] { return log->events.size() > 20; }));
        auto closing = test::startTask(transport->close());
        // The reason is set as soon as the close starts, before the port itself is closed.
        EXPECT_EQ(transport->closeReason(), u"закрыто"_s);
        clock.advance(700ms);
        ASSERT_TRUE(test::waitUntil([&] { return closing->finished; }));
        // stop has to be set before join, because the thread's loop has no other end.
        stop = true;
        radio.join();
        EXPECT_GT(sent, 0);
        EXPECT_EQ(probe->closes, 1);
        // what the reader read before it stopped is delivered in turns of the event loop
        ASSERT_TRUE(test::waitUntil([&] { return log->events.contains(u"closed закрыто"_s); }));
        QCoreApplication::processEvents();
        // Data read before the stop may arrive late, but not after the closed event, which has to
        // be the last entry and appear once.
        EXPECT_EQ(log->events.last(), u"closed закрыто"_s);
        EXPECT_EQ(log->events.count(u"closed закрыто"_s), 1);
    }

    TEST(SerialTransportStreamEndTest, TheFirstThingTheReaderReportsGivesTheReason)
    {
        struct Case {
            const char* name;
            std::function<void(SerialLink&)> report;
            QString reason;
        };
        // When an error is followed by the end of the stream, the second signal must neither
        // replace the reason nor add another closed event.
        const Case cases[] = {
            { "the stream ends", [](SerialLink& link) { Q_EMIT link.finished(); },
                u"порт закрыт (кабель отключён?)"_s },
            { "an error, then the end",
                [](SerialLink& link) {
                    Q_EMIT link.failed(u"Input/output error"_s);
                    Q_EMIT link.finished();
                },
                u"ошибка порта: Input/output error"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ScriptedLink* link = nullptr;
            SerialTransport transport(SerialPortInfo { u"/dev/ttyUSB0"_s, u"Радио"_s, {} }, [&] {
                auto made = std::make_unique<ScriptedLink>();
                // The transport takes ownership of the link; the test keeps a plain pointer to
                // emit its signals.
                link = made.get();
                return made;
            });
            EventLog log(transport);
            ASSERT_EQ(errorText(test::runTask(transport.connect())), u"<no error>"_s);
            ASSERT_TRUE(link);
            EXPECT_EQ(link->written, QByteArray(32, '\xc3'));
            // Copied before the report, because the transport may let go of the link once its
            // stream has ended.
            const std::shared_ptr<int> closes = link->closes;
            c.report(*link);
            ASSERT_TRUE(test::waitUntil([&] { return !log.events.isEmpty(); }));
            EXPECT_EQ(log.events, QStringList { u"closed "_s + c.reason });
            EXPECT_EQ(*closes, 1);
        }
    }

} // namespace
} // namespace korvane
