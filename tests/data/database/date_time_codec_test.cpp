/*
 * Checks a codec that turns a QDateTime into ISO 8601 text and back, through DateTimeCodec::encode
 * and DateTimeCodec::decode, both of which return an empty optional for input they refuse. Table
 * tests fix the exact text written, the spellings accepted and those rejected; round-trip tests
 * then feed encode's output into decode. Expected offsets rest on the process zone being
 * Europe/Moscow, and a test that needs another zone keeps a ZoneOverride on the stack while it
 * reads and writes local times.
 */
#include "data/database/date_time_codec.h"
#include "support/zone_override.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // 2025-05-01 11:05:09.250 UTC
    constexpr qint64 instant = 1746097509250;

    // Shows the one shared instant in the given time spec, so cases differ in zone and not in the
    // moment itself. Qt ignores offsetSeconds unless spec is Qt::OffsetFromUTC.
    QDateTime at(Qt::TimeSpec spec, int offsetSeconds = 0)
    {
        return QDateTime::fromMSecsSinceEpoch(instant, spec, offsetSeconds);
    }

    struct EncodeCase {
        const char* name;
        QDateTime value;
        const char16_t* expected; // nullptr: the value cannot be stored
    };

    // The text keeps three digits of milliseconds even when they are zero, and its offset has room
    // for hours and minutes only. A value whose offset has stray seconds is refused rather than
    // rounded: 3 * 3600 + 5 is +03:00:05, and the 1850 value fails over its 17 seconds in the same
    // way.
    TEST(DateTimeCodecTest, EncodesUtcWithZAndOtherValuesWithTheirOffset)
    {
        // The tests run in Europe/Moscow (+03:00, no daylight saving time).
        const EncodeCase cases[] = {
            { "utc", at(Qt::UTC), u"2025-05-01T11:05:09.250Z" },
            { "local at +03:00", at(Qt::LocalTime), u"2025-05-01T14:05:09.250 +03:00" },
            { "negative offset with minutes", at(Qt::OffsetFromUTC, -(3 * 3600 + 30 * 60)),
                u"2025-05-01T07:35:09.250 -03:30" },
            { "whole second", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC),
                u"2024-02-29T23:59:59.000Z" },
            { "first year", QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
                u"0001-01-01T00:00:00.000Z" },
            { "offset of whole minutes only", at(Qt::OffsetFromUTC, 3 * 3600 + 5), nullptr },
            { "local mean time of 1850 (+02:30:17)",
                QDateTime(QDate(1850, 1, 1), QTime(12, 0), Qt::LocalTime), nullptr },
            { "invalid", QDateTime(), nullptr },
            { "beyond year 9999", QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), nullptr },
        };
        for (const EncodeCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::optional<QString> text = DateTimeCodec::encode(c.value);
            if (c.expected) {
                // Ends the test before the dereference below, since reading an empty optional is
                // undefined.
                ASSERT_TRUE(text.has_value());
                EXPECT_EQ(*text, QString::fromUtf16(c.expected));
            } else {
                // The streamed message is evaluated only when the expectation fails, which is when
                // text does hold a value.
                EXPECT_FALSE(text.has_value()) << text->toStdString();
            }
        }
    }

    struct DecodeCase {
        const char16_t* text;
        qint64 msecs; // since the epoch
        bool local; // else UTC
    };

    TEST(DateTimeCodecTest, ReadsOffsetsAsLocalTimeAndEverythingElseAsUtc)
    {
        // Shorter texts stand for the start of what they leave out: 11:05Z lacks 9.250 s, hence
        // instant - 9250, and the bare date is midnight UTC, 39909250 ms before instant.
        const DecodeCase cases[] = {
            { u"2025-05-01T11:05:09.250Z", instant, false },
            { u"2025-05-01T14:05:09.250 +03:00", instant, true },
            { u"2025-05-01T14:05:09.250+03:00", instant, true },
            { u"2025-05-01T14:05:09.250 +0300", instant, true },
            { u"2025-05-01T14:05:09.250+03", instant, true },
            { u"2025-05-01T07:35:09.250 -03:30", instant, true },
            // No zone at all (as raw SQL may write it): that wall time in UTC.
            { u"2025-05-01T11:05:09.250", instant, false },
            { u"2025-05-01 11:05:09.250", instant, false },
            { u"20250501T110509.250Z", instant, false },
            // Microseconds are cut to the milliseconds a QDateTime holds.
            { u"2025-05-01T11:05:09.250999Z", instant, false },
            { u"2025-05-01T11:05:09.25Z", instant, false },
            { u"2025-05-01T11:05Z", instant - 9250, false },
            { u"2025-05-01", instant - (11 * 3600 + 5 * 60 + 9) * 1000 - 250, false },
        };
        for (const DecodeCase& c : cases) {
            const QString text = QString::fromUtf16(c.text);
            SCOPED_TRACE(text.toStdString());
            const std::optional<QDateTime> value = DateTimeCodec::decode(text);
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(value->toMSecsSinceEpoch(), c.msecs);
            // Local values come at the offset of the tests' zone, whatever offset was stored.
            EXPECT_EQ(value->timeSpec() != Qt::UTC, c.local);
            EXPECT_EQ(value->offsetFromUtc(), c.local ? 3 * 3600 : 0);
        }
    }

    TEST(DateTimeCodecTest, RefusesTextThatIsNotIso8601)
    {
        // Near misses as well as plain junk: 2025 is no leap year, hour 24 and minute 60 are out
        // of range, a dot needs digits after it, and nothing may trail the time or its zone, not
        // even a space.
        const char16_t* cases[] = {
            u"",
            u"yesterday",
            u"1746097509",
            u"2025-13-01T00:00:00Z",
            u"2025-02-29T00:00:00Z",
            u"2025-05-01T24:00:00Z",
            u"2025-05-01T11:60:00Z",
            u"2025-05-01T11:05:09.Z",
            u"2025-05-01T11:05:09.250 +03:00 later",
            u"2025-05-01T11:05:09.250 ",
            u"2025-05-01T11:05:09.250 UTC",
            u"01.05.2025 11:05",
        };
        for (const char16_t* text : cases) {
            SCOPED_TRACE(QString::fromUtf16(text).toStdString());
            EXPECT_FALSE(DateTimeCodec::decode(QString::fromUtf16(text)).has_value());
        }
    }

    TEST(DateTimeCodecTest, UtcStaysUtc)
    {
        const QDateTime value = at(Qt::UTC);
        const std::optional<QDateTime> read = DateTimeCodec::decode(*DateTimeCodec::encode(value));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, value);
        // QDateTime equality compares instants, so a value read back as local time would pass the
        // check above; the spec needs a check of its own.
        EXPECT_EQ(read->timeSpec(), Qt::UTC);
    }

    TEST(DateTimeCodecTest, LocalTimeWrittenAtPlusThreeReadsAtPlusTwoAsTheSameInstant)
    {
        const QDateTime written = at(Qt::LocalTime);
        const QString text = *DateTimeCodec::encode(written);
        EXPECT_EQ(text, u"2025-05-01T14:05:09.250 +03:00"_s);

        // The text was made before this switch and still carries +03:00, so decode has to convert
        // it: 14:05:09.250 at +03:00 becomes 13:05:09.250 at +02:00.
        const test::ZoneOverride travelled("Europe/Kaliningrad");
        const std::optional<QDateTime> read = DateTimeCodec::decode(text);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->toMSecsSinceEpoch(), instant);
        EXPECT_NE(read->timeSpec(), Qt::UTC);
        EXPECT_EQ(read->offsetFromUtc(), 2 * 3600);
        EXPECT_EQ(*DateTimeCodec::encode(*read), u"2025-05-01T13:05:09.250 +02:00"_s);
    }

    // At offset zero only the ending tells local time from UTC: written with Z, the value would be
    // read back as UTC. The date is in January because London is an hour ahead of UTC in summer.
    TEST(DateTimeCodecTest, LocalTimeInAZoneAtUtcKeepsItsOffset)
    {
        const test::ZoneOverride london("Europe/London");
        const QDateTime winter = QDateTime(QDate(2025, 1, 10), QTime(9, 30), Qt::LocalTime);
        const QString text = *DateTimeCodec::encode(winter);
        EXPECT_EQ(text, u"2025-01-10T09:30:00.000 +00:00"_s);
        const std::optional<QDateTime> read = DateTimeCodec::decode(text);
        ASSERT_TRUE(read.has_value());
        EXPECT_NE(read->timeSpec(), Qt::UTC);
        EXPECT_EQ(DateTimeCodec::encode(*read), text);
    }

    // The wall time 02:30 occurs twice in the night summer time ends, half an hour before and half
    // an hour after fallBack, and only the stored offset tells the two apart. In March the wall
    // clock jumps from 01:59:59.999 to 03:00 within one millisecond.
    TEST(DateTimeCodecTest, LocalTextsFollowTheZoneRulesAcrossDaylightSavingChanges)
    {
        const test::ZoneOverride berlin("Europe/Berlin");
        struct Case {
            qint64 msecs;
            const char16_t* text;
        };
        const qint64 fallBack = 1761440400000; // 2025-10-26 01:00 UTC, 03:00 summer time -> 02:00
        const Case cases[] = {
            { fallBack - 3'600'001, u"2025-10-26T01:59:59.999 +02:00" },
            { fallBack - 1'800'000, u"2025-10-26T02:30:00.000 +02:00" },
            { fallBack + 1'800'000, u"2025-10-26T02:30:00.000 +01:00" },
            { fallBack + 3'600'000, u"2025-10-26T03:00:00.000 +01:00" },
            { 1743296400000, u"2025-03-30T03:00:00.000 +02:00" }, // 01:00 UTC, the hour skipped
            { 1743296399999, u"2025-03-30T01:59:59.999 +01:00" },
        };
        for (const Case& c : cases) {
            const QString text = QString::fromUtf16(c.text);
            SCOPED_TRACE(text.toStdString());
            // Written from Qt's own local time and read back as the same instant and text.
            EXPECT_EQ(DateTimeCodec::encode(QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::LocalTime)),
                text);
            const std::optional<QDateTime> read = DateTimeCodec::decode(text);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->toMSecsSinceEpoch(), c.msecs);
            EXPECT_EQ(DateTimeCodec::encode(*read), text);
        }
    }

} // namespace
} // namespace korvane
