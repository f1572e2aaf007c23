/*
 * Checks how listSerialPorts turns the names and texts of a port source into SerialPortInfo
 * entries. Three tests fill a FakeSerialPortSource, call the overload that takes a source, and
 * compare the returned fields or the thrown TransportError. The fake also records in looked which
 * ports were asked for their texts, so a test can tell a skipped port from a listed one and see
 * where a listing stopped. The last test awaits the overload without a source and checks rules
 * that hold for whatever ports the machine has, even none.
 */
#include "core/transport/serial_port_info.h"

#include "core/transport/ansi_text.h"
#include "core/transport/transport_error.h"

#include "support/fake_serial_port_source.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeSerialPortSource;

    using Bytes = std::optional<QByteArray>;

    TEST(SerialPortInfoTest, TitlesAndSubtitlesFromTheLibrarysTexts)
    {
        struct Case {
            const char* name;
            FakeSerialPortSource::Port port;
            SerialPortInfo expected;
        };
        // The title is the USB product, else the description, else the path. The subtitle is the
        // path, with " · " and the manufacturer added when there is one: /dev/ttyUSB0 with "USB
        // Serial" and "FTDI" gives "/dev/ttyUSB0 · FTDI". Bytes that are not valid UTF-8 are shown
        // as Windows-1251, so cf f0 e8 e2 e5 f2 reads Привет. One stray d0 at the end is enough to
        // switch the whole text over: the nine bytes of "Порт\xd0" come out as nine separate
        // characters.
        const Case cases[] = {
            { "USB product and manufacturer",
                { "/dev/cu.usbserial-0001",
                    { Bytes("CP2102 USB to UART"), Bytes("CP2102 description"),
                        Bytes("Silicon Labs") } },
                { u"/dev/cu.usbserial-0001"_s, u"CP2102 USB to UART"_s,
                    u"/dev/cu.usbserial-0001 · Silicon Labs"_s } },
            { "description without USB strings",
                { "/dev/ttyS0", { std::nullopt, Bytes("Physical Port"), std::nullopt } },
                { u"/dev/ttyS0"_s, u"Physical Port"_s, u"/dev/ttyS0"_s } },
            { "nothing but the path", { "/dev/ttyACM0", {} },
                { u"/dev/ttyACM0"_s, u"/dev/ttyACM0"_s, u"/dev/ttyACM0"_s } },
            { "description and manufacturer",
                { "/dev/ttyUSB0", { std::nullopt, Bytes("USB Serial"), Bytes("FTDI") } },
                { u"/dev/ttyUSB0"_s, u"USB Serial"_s, u"/dev/ttyUSB0 · FTDI"_s } },
            { "UTF-8 texts stay as they are",
                { "/dev/ttyUSB1", { Bytes("Радио"), std::nullopt, Bytes("Завод №1") } },
                { u"/dev/ttyUSB1"_s, u"Радио"_s, u"/dev/ttyUSB1 · Завод №1"_s } },
            { "Windows-1251 bytes are read byte for byte, then repaired",
                { "/dev/ttyUSB2",
                    { Bytes("\xcf\xf0\xe8\xe2\xe5\xf2"), std::nullopt,
                        Bytes("\xc7\xe0\xe2\xee\xe4") } },
                { u"/dev/ttyUSB2"_s, u"Привет"_s, u"/dev/ttyUSB2 · Завод"_s } },
            { "a non-UTF-8 path is kept byte for byte; only the texts shown are repaired",
                { "/dev/ttyUSB\xb9", {} },
                { u"/dev/ttyUSB\u00b9"_s, u"/dev/ttyUSB№"_s, u"/dev/ttyUSB№"_s } },
            { "a cut-off UTF-8 sequence is not UTF-8",
                { "/dev/ttyUSB3", { Bytes("Порт\xd0"), std::nullopt, std::nullopt } },
                { u"/dev/ttyUSB3"_s, u"РџРѕСЂС‚Р"_s, u"/dev/ttyUSB3"_s } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FakeSerialPortSource source;
            source.ports = { c.port };
            const QList<SerialPortInfo> ports = listSerialPorts(source);
            // A fatal check, because ports[0] below must not index an empty list.
            ASSERT_EQ(ports.size(), 1);
            // The path is compared apart from the shown texts: for byte b9 it must hold U+00B9,
            // while the title and subtitle show №.
            EXPECT_EQ(ports[0].path, c.expected.path);
            EXPECT_EQ(ports[0].title, c.expected.title);
            EXPECT_EQ(ports[0].subtitle, c.expected.subtitle);
        }
    }

    TEST(SerialPortInfoTest, CallInDevicesAreSkippedAndTheOrderIsKept)
    {
        FakeSerialPortSource source;
        // The dot after tty decides: /dev/tty.usbserial-0001 is dropped, while /dev/ttyUSB0 stays.
        // Five ports go in and three come out, in the order of the source.
        source.ports = {
            { "/dev/tty.usbserial-0001", { Bytes("CP2102"), {}, {} } },
            { "/dev/cu.usbserial-0001", { Bytes("CP2102"), {}, {} } },
            { "/dev/ttyUSB0", {} },
            { "/dev/tty.Bluetooth-Incoming-Port", {} },
            { "/dev/cu.Bluetooth-Incoming-Port", {} },
        };
        const QList<SerialPortInfo> ports = listSerialPorts(source);
        QStringList paths;
        for (const SerialPortInfo& port : ports)
            paths << port.path;
        EXPECT_EQ(paths,
            (QStringList { u"/dev/cu.usbserial-0001"_s, u"/dev/ttyUSB0"_s,
                u"/dev/cu.Bluetooth-Incoming-Port"_s }));
        // The call-in devices are missing here as well, so they are filtered by name before their
        // texts are looked up.
        EXPECT_EQ(source.looked,
            (QList<QByteArray> {
                "/dev/cu.usbserial-0001", "/dev/ttyUSB0", "/dev/cu.Bluetooth-Incoming-Port" }));
    }

    TEST(SerialPortInfoTest, LibraryErrorsEndTheListing)
    {
        FakeSerialPortSource cannotList;
        cannotList.listFailure = u"Permission denied"_s;
        try {
            listSerialPorts(cannotList);
            ADD_FAILURE() << "listing did not fail";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.message(), u"Permission denied"_s);
        }

        FakeSerialPortSource portGone;
        portGone.ports = { { "/dev/ttyUSB0", {} }, { "/dev/ttyUSB1", {} }, { "/dev/ttyUSB2", {} } };
        // The second of three ports fails its lookup, as if it had been unplugged after the names
        // were listed.
        portGone.unknownName = "/dev/ttyUSB1";
        try {
            listSerialPorts(portGone);
            ADD_FAILURE() << "listing did not fail";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.message(), u"порт не найден"_s);
        }
        // The error leaves at once: /dev/ttyUSB2 is not looked up, and the result for /dev/ttyUSB0
        // is not returned.
        EXPECT_EQ(portGone.looked, (QList<QByteArray> { "/dev/ttyUSB0", "/dev/ttyUSB1" }));
    }

    // Hands the awaited list out through the pointer, since the task itself returns nothing. The
    // list must outlive the task.
    QCoro::Task<void> listInto(QList<SerialPortInfo>* ports)
    {
        *ports = co_await listSerialPorts();
    }

    TEST(SerialPortInfoTest, ListsThisMachinesPortsThroughTheLibrary)
    {
        // This machine has at most its own UART (/dev/ttyS0); pseudo-terminals are never listed.
        QList<SerialPortInfo> ports;
        const test::TaskOutcome outcome = test::runTask(listInto(&ports));
        ASSERT_TRUE(outcome.finished);
        ASSERT_FALSE(outcome.error);
        for (const SerialPortInfo& port : ports) {
            SCOPED_TRACE(port.path.toStdString());
            EXPECT_TRUE(port.path.startsWith(u"/dev/"_s));
            EXPECT_FALSE(port.path.contains(u"/tty."_s));
            EXPECT_FALSE(port.title.isEmpty());
            // The subtitle starts with the repaired path, so the raw path has to go through
            // fixAnsiText before the two can be compared.
            EXPECT_TRUE(port.subtitle.startsWith(fixAnsiText(port.path)));
        }
    }

} // namespace
} // namespace korvane
