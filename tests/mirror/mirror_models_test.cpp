/*
 * Checks how JSON from the mirror turns into dates, nodes, messages, relay lists and feed events,
 * with rows of literal text run through the parsers. Small helpers turn a literal into a JSON
 * value and catch the format error a parser throws. Three outcomes are kept apart throughout: a
 * wrong type in a loose key reads as none or a default, a missing or unusable identifying key
 * rejects the object quietly, and a non-text value in a strict key throws a message naming that
 * key. The later tests build on the earlier rules, since events carry messages, nodes and relays.
 * The expected offset of dates depends on the process running in a zone three hours ahead of UTC.
 */
#include "mirror/mirror_date.h"
#include "mirror/mirror_event.h"
#include "mirror/mirror_format_error.h"
#include "mirror/mirror_message.h"
#include "mirror/mirror_node.h"
#include "mirror/mirror_relay.h"

#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    QJsonValue json(const char* text)
    {
        // QJsonDocument takes only an array or object at the top level, so the value is wrapped in
        // brackets: 5 becomes [5], and first() takes it out again. This lets the tests pass bare
        // numbers and strings.
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one. After bad input the array is empty and first() gives an
        // undefined value.
        EXPECT_TRUE(document.isArray()) << text;
        return document.array().first();
    }

    // Text that is not a JSON object gives an empty object here, not a failure.
    QJsonObject object(const char* text) { return json(text).toObject(); }

    QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
    }

    // The failure text of `read`, or empty when it did not fail.
    QString formatFailure(const std::function<void()>& read)
    {
        // Only the mirror's own format error is turned into text. Another exception passes through
        // and fails the calling test, and a read that throws nothing gives an empty string, which
        // cannot equal an expected message.
        try {
            read();
        } catch (const MirrorFormatError& error) {
            return error.message();
        }
        return {};
    }

    // One input and its expected result. A default-built QDateTime is invalid, so writing {} for
    // the instant marks text that must be refused.
    struct DateCase {
        const char* text;
        // The instant, or invalid for none.
        QDateTime instant;
    };

    TEST(MirrorModels, ReadsMirrorTimes)
    {
        // Text without an offset counts as UTC, so the first two rows give the same instant. An
        // offset is subtracted: 10:00 at -05:30 is 15:30 UTC. Digits past the milliseconds are
        // dropped, so .123456 gives 123, while .5 means 500. Outer white space is allowed but
        // trailing junk is not, and an offset needs its minutes: +0300 reads, +03 does not. A date
        // alone is refused, as are dates and hours that do not exist.
        const std::array cases {
            DateCase { "2025-05-01T10:00:00", utc(2025, 5, 1, 10, 0) },
            DateCase { "2025-05-01T10:00:00Z", utc(2025, 5, 1, 10, 0) },
            DateCase { "2025-05-01T10:00:00+03:00", utc(2025, 5, 1, 7, 0) },
            DateCase { "2025-05-01T10:00:00+0300", utc(2025, 5, 1, 7, 0) },
            DateCase { "2025-05-01T10:00:00-05:30", utc(2025, 5, 1, 15, 30) },
            DateCase { "2025-05-01 10:00:00.123456", utc(2025, 5, 1, 10, 0, 0, 123) },
            DateCase { "2025-05-01T10:00:00.5Z", utc(2025, 5, 1, 10, 0, 0, 500) },
            DateCase { "2025-05-01T10:00", utc(2025, 5, 1, 10, 0) },
            DateCase { "  2025-05-01T10:00:00Z \n", utc(2025, 5, 1, 10, 0) },
            DateCase { "20250501T100000Z", utc(2025, 5, 1, 10, 0) },
            DateCase { "", {} },
            DateCase { "   ", {} },
            DateCase { "yesterday", {} },
            DateCase { "2025-05-01", {} },
            DateCase { "2025-13-01T10:00:00", {} },
            DateCase { "2025-02-30T10:00:00", {} },
            DateCase { "2025-05-01T25:00:00", {} },
            DateCase { "2025-05-01T10:00:00+03", {} },
            DateCase { "2025-05-01T10:00:00Zjunk", {} },
        };
        for (const DateCase& c : cases) {
            SCOPED_TRACE(c.text);
            const std::optional<QDateTime> read = parseMirrorDate(QString::fromUtf8(c.text));
            // Stops the test on a mismatch, so the comparison below does not run against an
            // invalid instant.
            ASSERT_EQ(read.has_value(), c.instant.isValid());
            if (!read)
                continue;
            // Milliseconds since the epoch compare the instant alone, whatever zone the result is
            // expressed in, so the zone needs its own checks.
            EXPECT_EQ(read->toMSecsSinceEpoch(), c.instant.toMSecsSinceEpoch());
            // Local time of the pinned zone, in its fixed-offset form.
            EXPECT_EQ(read->offsetFromUtc(), 3 * 3600);
            EXPECT_NE(read->timeSpec(), Qt::UTC);
        }
    }

    TEST(MirrorModels, ReadsNodes)
    {
        // An array, a string, an object without node_id and a numeric node_id all give no node.
        // None of them throws, although a number in some other text keys does.
        EXPECT_FALSE(MirrorNode::tryParse(json("[]")));
        EXPECT_FALSE(MirrorNode::tryParse(json("\"!0000abcd\"")));
        EXPECT_FALSE(MirrorNode::tryParse(json("{\"long_name\":\"Без номера\"}")));
        EXPECT_FALSE(MirrorNode::tryParse(json("{\"node_id\":12345}")));

        const std::optional<MirrorNode> bare
            = MirrorNode::tryParse(json("{\"node_id\":\"!0000abcd\"}"));
        ASSERT_TRUE(bare);
        // Comparing whole nodes covers the absent keys too: they must leave their fields as a node
        // built from the id alone has them.
        EXPECT_EQ(*bare, (MirrorNode { .nodeId = u"!0000abcd"_s }));

        // Fractions in whole-number fields are cut towards zero, so 7.9 gives 7 and -12.7 gives
        // -12, not -13. Coordinates accept a whole number such as 55. The null public_key reads as
        // none without an error, and the unknown key is ignored.
        const std::optional<MirrorNode> full = MirrorNode::tryParse(json(R"({
            "node_id": "!a1b2c3d4", "long_name": "Маяк", "short_name": "MK",
            "hw_model": 7.9, "last_lat": 55, "last_lon": 37.5, "position_corrected": true,
            "position_at": "2025-05-01T10:00:00", "last_good_lat": 55.1, "last_good_lon": 37.6,
            "last_good_at": "2025-05-01T09:00:00+03:00", "last_seen_at": "2025-05-01T11:00:00Z",
            "battery_level": -12.7, "last_snr": 6.25, "modem_preset": "LongFast",
            "firmware_version": "2.5.1", "public_key": null, "unknown": [1, 2]
        })"));
        ASSERT_TRUE(full);
        EXPECT_EQ(full->longName, u"Маяк"_s);
        EXPECT_EQ(full->shortName, u"MK"_s);
        EXPECT_EQ(full->hwModel, 7);
        EXPECT_EQ(full->lastLat, 55.0);
        EXPECT_EQ(full->lastLon, 37.5);
        EXPECT_TRUE(full->positionCorrected);
        EXPECT_EQ(
            full->positionAt->toMSecsSinceEpoch(), utc(2025, 5, 1, 10, 0).toMSecsSinceEpoch());
        // 09:00 at +03:00 is 06:00 UTC, which shows that the offset in a node's time field is
        // applied.
        EXPECT_EQ(full->lastGoodAt->toMSecsSinceEpoch(), utc(2025, 5, 1, 6, 0).toMSecsSinceEpoch());
        EXPECT_EQ(
            full->lastSeenAt->toMSecsSinceEpoch(), utc(2025, 5, 1, 11, 0).toMSecsSinceEpoch());
        EXPECT_EQ(full->batteryLevel, -12);
        EXPECT_EQ(full->lastSnr, 6.25);
        EXPECT_EQ(full->modemPreset, u"LongFast"_s);
        EXPECT_EQ(full->firmwareVersion, u"2.5.1"_s);
        EXPECT_FALSE(full->publicKey);

        // Loose keys read as none; numbers and flags of another type too.
        const std::optional<MirrorNode> loose = MirrorNode::tryParse(json(R"({
            "node_id": "!a1b2c3d4", "hw_model": "7", "position_corrected": "true",
            "last_lat": "55.1", "battery_level": true, "last_snr": [6],
            "modem_preset": 5, "firmware_version": {}, "last_seen_at": null
        })"));
        ASSERT_TRUE(loose);
        // Nothing is converted between types: the text "7" is not a number, the text "true" is not
        // a flag, and true is not a battery level of 1. The two text keys modem_preset and
        // firmware_version are loose as well, and null counts as absent even for last_seen_at,
        // which is strict about other types.
        EXPECT_EQ(*loose, (MirrorNode { .nodeId = u"!a1b2c3d4"_s }));

        // Strict keys fail the whole object.
        for (const char* key : { "long_name", "short_name", "public_key", "position_at",
                 "last_good_at", "last_seen_at" }) {
            SCOPED_TRACE(key);
            const QByteArray text = "{\"node_id\":\"!a1b2c3d4\",\"" + QByteArray(key) + "\":5}";
            // With long_name the object is {"node_id":"!a1b2c3d4","long_name":5}. The id is good,
            // so the failure can only come from the second key, and the message must name it.
            EXPECT_EQ(formatFailure([&] { MirrorNode::tryParse(json(text.constData())); }),
                u"данные зеркала не прочитаны: поле «%1» не текст"_s.arg(QString::fromUtf8(key)));
        }
    }

    // One written form of a key. An absent key and an empty one are separate rows, as the optional
    // can hold either.
    struct KeyCase {
        const char* name;
        std::optional<QString> key;
        bool reads;
    };

    TEST(MirrorModels, ReadsPublicKeys)
    {
        QByteArray bytes;
        // The cast wraps past 255, giving f0, f7, fe, 05 and so on. The first three bytes are 8Pf+
        // in base64 and 8Pf- in base64url, so those two rows really differ, and the hex has
        // letters for the upper-case row to change.
        for (int i = 0; i < 32; ++i)
            bytes.append(char(0xf0 + i * 7));
        const QString hex = QString::fromLatin1(bytes.toHex());
        // Length has to be judged after decoding: 31, 32 and 33 bytes all take 44 characters in
        // padded base64. The 63 hex digits and the 64 letters g are also made of base64
        // characters, but would decode to more than 32 bytes, so falling back from hex to base64
        // must not accept them.
        const std::array cases {
            KeyCase { "hex, lower case", hex, true },
            KeyCase { "hex, upper case", hex.toUpper(), true },
            KeyCase { "base64", QString::fromLatin1(bytes.toBase64()), true },
            KeyCase { "base64 without padding",
                QString::fromLatin1(bytes.toBase64(QByteArray::OmitTrailingEquals)), true },
            KeyCase { "base64url",
                QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding)), true },
            KeyCase { "base64 of 31 bytes", QString::fromLatin1(bytes.left(31).toBase64()), false },
            KeyCase { "base64 of 33 bytes", QString::fromLatin1((bytes + 'x').toBase64()), false },
            KeyCase { "63 hex digits", hex.left(63), false },
            KeyCase { "64 characters, not hex", QString(64, u'g'), false },
            KeyCase { "not base64", u"это не ключ"_s, false },
            KeyCase { "empty", u""_s, false },
            KeyCase { "none", std::nullopt, false },
        };
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(c.name);
            const MirrorNode node { .nodeId = u"!a1b2c3d4"_s, .publicKey = c.key };
            const std::optional<QByteArray> read = node.publicKeyBytes();
            ASSERT_EQ(read.has_value(), c.reads);
            if (read) {
                // All accepted spellings must decode to the same 32 bytes, not merely be accepted.
                EXPECT_EQ(*read, bytes);
            }
        }
    }

    TEST(MirrorModels, ReadsMessagesAndRelayLists)
    {
        // A message needs both a whole-number id and a text from_id. Missing either one, or giving
        // it another type, yields no message and no exception; 7.5 is refused as an id, not cut to
        // 7.
        EXPECT_FALSE(MirrorMessage::tryParse(json("{\"from_id\":\"!0000abcd\"}")));
        EXPECT_FALSE(MirrorMessage::tryParse(json("{\"id\":\"7\",\"from_id\":\"!0000abcd\"}")));
        EXPECT_FALSE(MirrorMessage::tryParse(json("{\"id\":7.5,\"from_id\":\"!0000abcd\"}")));
        EXPECT_FALSE(MirrorMessage::tryParse(json("{\"id\":7}")));
        EXPECT_FALSE(MirrorMessage::tryParse(json("{\"id\":7,\"from_id\":5}")));

        // The id is 2^53 + 1, which a double cannot hold and would turn into 9007199254740992, so
        // it must be read as a 64-bit integer. The packet_id is above the signed 32-bit limit of
        // 2147483647 and, unlike the id, may have a fraction, which is cut.
        const std::optional<MirrorMessage> full = MirrorMessage::tryParse(json(R"({
            "id": 9007199254740993, "from_id": "!a1b2c3d4", "packet_id": 4000000000.9,
            "to_id": "!0000abcd", "text": "Привет", "reply_to_packet_id": 12,
            "emoji": 1, "snr": -3.5, "rssi": -101.6, "channel": "LongFast",
            "received_at": "2025-05-01T10:00:00", "sent_at": "2025-05-01T09:59:58Z",
            "short_name": "MK", "long_name": "Маяк", "is_bot": true,
            "relays": [{"node_id": "!00000001", "snr": 3}, {"node_id": null}, 5, "x"]
        })"));
        ASSERT_TRUE(full);
        EXPECT_EQ(full->id, 9007199254740993);
        EXPECT_EQ(full->packetId, 4000000000);
        EXPECT_EQ(full->toId, u"!0000abcd"_s);
        EXPECT_EQ(full->text, u"Привет"_s);
        EXPECT_EQ(full->replyToPacketId, 12);
        EXPECT_EQ(full->emoji, 1);
        EXPECT_EQ(full->snr, -3.5);
        EXPECT_EQ(full->rssi, -101);
        EXPECT_EQ(full->channel, u"LongFast"_s);
        EXPECT_EQ(
            full->receivedAt->toMSecsSinceEpoch(), utc(2025, 5, 1, 10, 0).toMSecsSinceEpoch());
        EXPECT_EQ(
            full->sentAt->toMSecsSinceEpoch(), utc(2025, 5, 1, 9, 59, 58).toMSecsSinceEpoch());
        EXPECT_EQ(full->shortName, u"MK"_s);
        EXPECT_EQ(full->longName, u"Маяк"_s);
        EXPECT_TRUE(full->isBot);
        // Of the four entries, the two objects stay and 5 and "x" are skipped. A null node_id
        // still counts as a relay, only without an id.
        EXPECT_EQ(full->relays, (QList<MirrorRelay> { { u"!00000001"_s }, { std::nullopt } }));

        const std::optional<MirrorMessage> flagText = MirrorMessage::tryParse(
            json("{\"id\":7,\"from_id\":\"!0000abcd\",\"is_bot\":\"true\"}"));
        ASSERT_TRUE(flagText);
        // A flag given as text reads as false and does not spoil the message.
        EXPECT_FALSE(flagText->isBot);

        for (const char* key :
            { "to_id", "text", "channel", "received_at", "sent_at", "short_name", "long_name" }) {
            SCOPED_TRACE(key);
            const QByteArray text
                = "{\"id\":7,\"from_id\":\"!0000abcd\",\"" + QByteArray(key) + "\":[]}";
            // The same strict rule as for nodes, tried with an array in place of text. from_id is
            // not in this list because a wrong type there rejects the message instead of throwing.
            EXPECT_EQ(formatFailure([&] { MirrorMessage::tryParse(json(text.constData())); }),
                u"данные зеркала не прочитаны: поле «%1» не текст"_s.arg(QString::fromUtf8(key)));
        }

        const QList<MirrorRelay> two { { u"!00000001"_s }, { u"!00000002"_s } };
        EXPECT_EQ(
            MirrorRelay::listFromJson(json(R"([{"node_id":"!00000001"},{"node_id":"!00000002"}])")),
            two);
        // The list may also arrive as a string that itself holds JSON, so it is parsed a second
        // time and must give the same two relays.
        EXPECT_EQ(MirrorRelay::listFromJson(
                      json(R"("[{\"node_id\":\"!00000001\"},{\"node_id\":\"!00000002\"}]")")),
            two);
        // What is not a list, directly or inside a string, gives an empty list and no error. A
        // single relay object is not treated as a list of one.
        EXPECT_TRUE(MirrorRelay::listFromJson(json("5")).isEmpty());
        EXPECT_TRUE(MirrorRelay::listFromJson(json("\"\"")).isEmpty());
        EXPECT_TRUE(MirrorRelay::listFromJson(json("\"not json\"")).isEmpty());
        EXPECT_TRUE(MirrorRelay::listFromJson(json(R"("{\"node_id\":\"!1\"}")")).isEmpty());
        EXPECT_TRUE(MirrorRelay::listFromJson(json("{\"node_id\":\"!00000001\"}")).isEmpty());
        // Inside a relay node_id is a strict key, so a number throws, while the same mistake in a
        // node or from_id only rejects the object.
        EXPECT_EQ(formatFailure([] { MirrorRelay::listFromJson(json("[{\"node_id\":1}]")); }),
            u"данные зеркала не прочитаны: поле «node_id» не текст"_s);

        // Message lists skip what is not a message.
        const QList<MirrorMessage> list = MirrorMessage::listFromJson(json(
            R"([{"id":1,"from_id":"!00000001"}, {"id":"x"}, 3, {"id":2,"from_id":"!00000002"}])"));
        // Must hold before list[1] is read, as indexing past the end of a QList is not allowed.
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list[1].id, 2);
        EXPECT_TRUE(MirrorMessage::listFromJson(json("{\"id\":1}")).isEmpty());
    }

    // A feed frame and the kind name it must produce. The name labels the row in failure output.
    struct EventCase {
        const char* name;
        const char* frame;
        const char* kind;
    };

    TEST(MirrorModels, ReadsFeedEvents)
    {
        // An init frame stays an init even when its list is not an array or holds unreadable
        // entries. The other kinds need a readable payload and otherwise become MirrorOther, as do
        // unknown and missing types. Rows 0 and 4 are used again by index after the loop, so new
        // rows belong at the end.
        const std::array cases {
            EventCase { "init",
                R"({"type":"init","messages":[{"id":1,"from_id":"!00000001"},{"id":"x"}]})",
                "MirrorInit" },
            EventCase { "init without a list", R"({"type":"init","messages":{}})", "MirrorInit" },
            EventCase { "new message",
                R"({"type":"new_message","message":{"id":1,"from_id":"!00000001"}})",
                "MirrorNewMessage" },
            EventCase { "new message unreadable", R"({"type":"new_message","message":{"id":1}})",
                "MirrorOther" },
            EventCase { "relay",
                R"({"type":"relay_update","message_id":5,"relay":{"node_id":"!00000002"}})",
                "MirrorRelayUpdate" },
            EventCase { "relay with a text id",
                R"({"type":"relay_update","message_id":"5","relay":{}})", "MirrorOther" },
            EventCase { "relay not an object",
                R"({"type":"relay_update","message_id":5,"relay":[]})", "MirrorOther" },
            EventCase { "node", R"({"type":"node_update","node":{"node_id":"!00000003"}})",
                "MirrorNodeUpdate" },
            EventCase { "node unreadable", R"({"type":"node_update","node":{"node_id":3}})",
                "MirrorOther" },
            EventCase { "unknown type", R"({"type":"stats","count":3})", "MirrorOther" },
            EventCase { "no type", R"({"message":{"id":1,"from_id":"!00000001"}})", "MirrorOther" },
        };
        for (const EventCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(MirrorEvent::parse(object(c.frame)).kindName(), QString::fromUtf8(c.kind));
        }

        const MirrorEvent init = MirrorEvent::parse(object(cases[0].frame));
        // as gives something that tests false when the event is of another kind, so this check
        // must come before the dereference below.
        ASSERT_TRUE(init.as<MirrorInit>());
        // The frame lists two messages, but {"id":"x"} is dropped, leaving one.
        EXPECT_EQ(init.as<MirrorInit>()->messages.size(), 1);
        const MirrorEvent relay = MirrorEvent::parse(object(cases[4].frame));
        ASSERT_TRUE(relay.as<MirrorRelayUpdate>());
        EXPECT_EQ(relay.as<MirrorRelayUpdate>()->messageId, 5);
        EXPECT_EQ(relay.as<MirrorRelayUpdate>()->relay.nodeId, u"!00000002"_s);

        // A strict key with the wrong type throws out of the event parser too. The frame does not
        // become MirrorOther, as it would if the message merely lacked from_id, so code that
        // parses frames has to handle both results.
        EXPECT_EQ(formatFailure([] {
            MirrorEvent::parse(object(
                R"({"type":"new_message","message":{"id":1,"from_id":"!00000001","text":7}})"));
        }),
            u"данные зеркала не прочитаны: поле «text» не текст"_s);
    }

} // namespace
} // namespace korvane
