#include "core/radio/journal_text.h"

#include "core/proto/node_num.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    meshtastic::MeshPacket textPacket(const std::string& payload)
    {
        meshtastic::MeshPacket packet;
        packet.set_from(0xa1b2c3d4u);
        packet.set_to(proto::kBroadcastNum);
        packet.set_rx_rssi(-97);
        packet.mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
        packet.mutable_decoded()->set_payload(payload);
        return packet;
    }

    struct DescribeCase {
        const char* what;
        std::function<void(meshtastic::FromRadio&)> fill;
        QString display;
        QString file; // empty: the same as the display text
        QString hidden = {}; // a part the file text must not carry
    };

    // Every payload variant of FromRadio, with the screen text and the file copy.
    const DescribeCase describeCases[] = {
        { "text packet to all", [](auto& m) { *m.mutable_packet() = textPacket("привет"); },
            u"!a1b2c3d4 → ^all TEXT_MESSAGE_APP: привет rssi -97"_s,
            u"!a1b2c3d4 → ^all TEXT_MESSAGE_APP (текст, 12 байт) rssi -97"_s, u"привет"_s },
        { "text packet with malformed UTF-8",
            [](auto& m) { *m.mutable_packet() = textPacket("ok \xff\xfe!"); },
            u"!a1b2c3d4 → ^all TEXT_MESSAGE_APP: ok \uFFFD\uFFFD! rssi -97"_s,
            u"!a1b2c3d4 → ^all TEXT_MESSAGE_APP (текст, 6 байт) rssi -97"_s, u"ok"_s },
        { "position packet to one node",
            [](auto& m) {
                auto* packet = m.mutable_packet();
                packet->set_from(1);
                packet->set_to(0xabu);
                packet->mutable_decoded()->set_portnum(meshtastic::POSITION_APP);
                packet->mutable_decoded()->set_payload("\x08\x01");
            },
            u"!00000001 → !000000ab POSITION_APP"_s, {} },
        { "encrypted packet via MQTT",
            [](auto& m) {
                auto* packet = m.mutable_packet();
                packet->set_from(1);
                packet->set_to(2);
                packet->set_encrypted("\x01\x02\x03");
                packet->set_rx_rssi(-120);
                packet->set_via_mqtt(true);
            },
            u"!00000001 → !00000002 (зашифровано) rssi -120 via MQTT"_s, {} },
        { "packet with neither data nor encrypted bytes",
            [](auto& m) {
                m.mutable_packet()->set_from(1);
                m.mutable_packet()->set_to(proto::kBroadcastNum - 1);
                m.mutable_packet()->set_rx_rssi(5);
            },
            u"!00000001 → !fffffffe rssi 5"_s, {} },
        { "own node", [](auto& m) { m.mutable_my_info()->set_my_node_num(0xabcdu); },
            u"моя нода !0000abcd"_s, {} },
        { "node record",
            [](auto& m) {
                auto* node = m.mutable_node_info();
                node->set_num(0xa1b2c3d4u);
                node->mutable_user()->set_long_name("Узел Альфа");
                node->mutable_user()->set_short_name("УА");
            },
            u"!a1b2c3d4 Узел Альфа (УА)"_s, u"!a1b2c3d4 (имя скрыто)"_s, u"Альфа"_s },
        { "node record with malformed name",
            [](auto& m) {
                m.mutable_node_info()->set_num(2);
                m.mutable_node_info()->mutable_user()->set_long_name("a\xc3");
            },
            u"!00000002 a\uFFFD ()"_s, u"!00000002 (имя скрыто)"_s },
        { "config section", [](auto& m) { m.mutable_config()->mutable_lora(); }, u"config lora"_s,
            {} },
        { "config without section", [](auto& m) { m.mutable_config(); }, u"config notSet"_s, {} },
        { "log record with coordinates",
            [](auto& m) {
                auto* record = m.mutable_log_record();
                record->set_level(meshtastic::LogRecord::INFO);
                record->set_source("GPS");
                record->set_message("fix lat=12.5 lon=-37.61 alt=144\n");
            },
            u"INFO [GPS] fix lat=12.5 lon=-37.61 alt=144"_s,
            u"INFO [GPS] fix lat=… lon=… alt=144"_s, u"12.5"_s },
        { "log record with a received text",
            [](auto& m) {
                auto* record = m.mutable_log_record();
                record->set_level(meshtastic::LogRecord::INFO);
                record->set_message("Received text msg from=0x1234, id=0x5678, msg=встреча в 7");
            },
            u"INFO Received text msg from=0x1234, id=0x5678, msg=встреча в 7"_s,
            u"INFO Received text msg from=0x1234, id=0x5678, msg=…"_s, u"встреча"_s },
        { "configuration complete", [](auto& m) { m.set_config_complete_id(69420); },
            u"конфигурация получена (id 69420)"_s, {} },
        { "rebooted", [](auto& m) { m.set_rebooted(true); }, u"нода перезагрузилась"_s, {} },
        { "module config section", [](auto& m) { m.mutable_module_config()->mutable_mqtt(); },
            u"module config mqtt"_s, {} },
        { "channel",
            [](auto& m) {
                auto* channel = m.mutable_channel();
                channel->set_index(1);
                channel->set_role(meshtastic::Channel::SECONDARY);
                channel->mutable_settings()->set_name("Home");
                channel->mutable_settings()->set_psk("\x01");
            },
            u"канал 1 SECONDARY «Home»"_s, u"канал 1 SECONDARY"_s, u"Home"_s },
        { "unnamed primary channel",
            [](auto& m) { m.mutable_channel()->set_role(meshtastic::Channel::PRIMARY); },
            u"канал 0 PRIMARY «»"_s, u"канал 0 PRIMARY"_s },
        { "queue status",
            [](auto& m) {
                m.mutable_queue_status()->set_free(14);
                m.mutable_queue_status()->set_maxlen(16);
            },
            u"очередь: свободно 14/16"_s, {} },
        { "metadata", [](auto& m) { m.mutable_metadata()->set_firmware_version("2.5.6.abc"); },
            u"прошивка 2.5.6.abc"_s, {} },
        { "MQTT proxy message",
            [](auto& m) {
                auto* proxy = m.mutable_mqtt_client_proxy_message();
                proxy->set_topic("msh/2/e/Home/!a1b2c3d4");
                proxy->set_data("\x0a\x00");
            },
            u"MQTT proxy msh/2/e/Home/!a1b2c3d4"_s, u"MQTT proxy …"_s, u"Home"_s },
        { "file info",
            [](auto& m) {
                m.mutable_file_info()->set_file_name("/prefs/db.proto");
                m.mutable_file_info()->set_size_bytes(1234);
            },
            u"файл /prefs/db.proto (1234 байт)"_s, {} },
        { "file info whose name looks like placeholders",
            [](auto& m) {
                m.mutable_file_info()->set_file_name("/a%1b%2c%0");
                m.mutable_file_info()->set_size_bytes(7);
            },
            u"файл /a%1b%2c%0 (7 байт)"_s, {} },
        { "client notification",
            [](auto& m) {
                m.mutable_client_notification()->set_message("Ключ узла «Дача» изменён");
            },
            u"уведомление: Ключ узла «Дача» изменён"_s, u"уведомление (текст, 45 байт)"_s,
            u"Дача"_s },
        { "client notification with malformed UTF-8",
            [](auto& m) { m.mutable_client_notification()->set_message("\x80"); },
            u"уведомление: \uFFFD"_s, u"уведомление (текст, 1 байт)"_s },
        { "device screen settings", [](auto& m) { m.mutable_deviceui_config(); },
            u"настройки экрана (deviceUIConfig)"_s, {} },
        { "xmodem", [](auto& m) { m.mutable_xmodem_packet(); }, u"FromRadio xmodemPacket"_s, {} },
        { "lockdown status", [](auto& m) { m.mutable_lockdown_status(); },
            u"FromRadio lockdownStatus"_s, {} },
        { "region presets", [](auto& m) { m.mutable_region_presets(); },
            u"FromRadio regionPresets"_s, {} },
        { "no payload", [](auto&) {}, u"FromRadio notSet"_s, {} },
    };

    TEST(DescribeFromRadio, ScreenAndFileText)
    {
        for (const auto& c : describeCases) {
            SCOPED_TRACE(c.what);
            meshtastic::FromRadio message;
            message.set_id(7);
            c.fill(message);
            EXPECT_EQ(describeFromRadio(message), c.display);
            EXPECT_EQ(describeFromRadio(message, false), c.display);
            const QString file = describeFromRadio(message, true);
            EXPECT_EQ(file, c.file.isEmpty() ? c.display : c.file);
            if (!c.hidden.isEmpty()) {
                EXPECT_TRUE(c.display.contains(c.hidden));
                EXPECT_FALSE(file.contains(c.hidden)) << file.toStdString();
            }
        }
    }

    TEST(DescribePacket, FollowsThePrivateFlag)
    {
        const auto packet = textPacket("hi");
        EXPECT_EQ(
            describePacket(packet, false), u"!a1b2c3d4 → ^all TEXT_MESSAGE_APP: hi rssi -97"_s);
        EXPECT_EQ(describePacket(packet, true),
            u"!a1b2c3d4 → ^all TEXT_MESSAGE_APP (текст, 2 байт) rssi -97"_s);
    }

    TEST(DescribeLogRecord, LevelSourceAndMessage)
    {
        struct Case {
            meshtastic::LogRecord::Level level;
            const char* source;
            const char* message;
            QString text;
        };
        const Case cases[] = {
            { meshtastic::LogRecord::INFO, "GPS", "fix ok\n", u"INFO [GPS] fix ok"_s },
            { meshtastic::LogRecord::UNSET, "", "fix ok \r\n\t", u"fix ok"_s },
            { meshtastic::LogRecord::CRITICAL, "", "boom", u"CRITICAL boom"_s },
            { meshtastic::LogRecord::UNSET, "Router", "x", u"[Router] x"_s },
            { meshtastic::LogRecord::DEBUG, "\xff", "\xc3\x28 bad",
                u"DEBUG [\uFFFD] \uFFFD( bad"_s },
            { meshtastic::LogRecord::TRACE, "", "", u"TRACE "_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            meshtastic::LogRecord record;
            record.set_level(c.level);
            record.set_source(c.source);
            record.set_message(c.message);
            EXPECT_EQ(describeLogRecord(record), c.text);
        }
    }

    TEST(RedactNodeLog, HidesCoordinateValues)
    {
        const std::pair<QString, QString> cases[] = {
            { u"GPS lat=55.75 lon=37.61 alt=144"_s, u"GPS lat=… lon=… alt=144"_s },
            { u"Latitude : -33.9"_s, u"Latitude : …"_s },
            { u"latitude_i=557558000, longitude_i=-376176000"_s, u"latitude_i=…, longitude_i=…"_s },
            { u"LATI=1 lonI:2 lng = 3.25"_s, u"LATI=… lonI:… lng = …"_s },
            { u"pos (lat:55,lon:37)"_s, u"pos (lat:…,lon:…)"_s },
            { u"latency=20"_s, u"latency=20"_s },
            { u"plat=5 x_lat=5"_s, u"plat=5 x_lat=…"_s },
            { u"lat=abc lon="_s, u"lat=abc lon="_s },
            { u"no coordinates here"_s, u"no coordinates here"_s },
            { u""_s, u""_s },
        };
        for (const auto& [text, redacted] : cases) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(redactNodeLog(text), redacted);
        }
    }

    TEST(RedactNodeLog, HidesCoordinatesInEveryFormTheRadioWrites)
    {
        const std::pair<QString, QString> cases[] = {
            { u"{\"latitude_i\":557558000,\"longitude_i\": 376176000}"_s,
                u"{\"latitude_i\":…,\"longitude_i\": …}"_s },
            { u"{\"lat\": \"55.7558\", \"lon\":\"-37.6\"}"_s,
                u"{\"lat\": \"…\", \"lon\":\"…\"}"_s },
            { u"pos_lat=55.7558 gps_lon=37.6176 fix_latitude_i=1"_s,
                u"pos_lat=… gps_lon=… fix_latitude_i=…"_s },
            { u"lat=+55.7558 lon=+37.6"_s, u"lat=… lon=…"_s },
            { u"lat\u00A0=\u00A055.75 lon\u202F:\u2009-37.6 lng\u3000=1"_s,
                u"lat\u00A0=\u00A0… lon\u202F:\u2009… lng\u3000=…"_s },
            { u"latency=20 plat=5 islat=3 lat_deg=4"_s, u"latency=20 plat=5 islat=3 lat_deg=4"_s },
        };
        for (const auto& [text, redacted] : cases) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(redactNodeLog(text).toStdString(), redacted.toStdString());
        }
    }

    TEST(RedactNodeLog, HidesTheTextAfterMsg)
    {
        // The radio logs the texts it receives; everything after "msg=" is the message.
        const std::pair<QString, QString> cases[] = {
            { u"Received text msg from=0xa1b2c3d4, id=0x1, msg=Привет, lat=5"_s,
                u"Received text msg from=0xa1b2c3d4, id=0x1, msg=…"_s },
            { u"MSG = two\nlines"_s, u"MSG = …"_s },
            { u"text_msg=hi"_s, u"text_msg=…"_s },
            { u"msg="_s, u"msg="_s },
            { u"msgs=3 msg count"_s, u"msgs=3 msg count"_s },
        };
        for (const auto& [text, redacted] : cases) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(redactNodeLog(text).toStdString(), redacted.toStdString());
        }
    }

} // namespace
} // namespace korvane
