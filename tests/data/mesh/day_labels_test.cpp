/*
 * Checks the day captions of a chat and the places in the feed where a new day begins. A label is
 * relative for today and yesterday, otherwise a day and month, with the year added when it differs
 * from the current one. Labels and day starts go by the local calendar day, while sameDay takes
 * each value's date in the zone that value carries.
 */
#include "data/mesh/day_labels.h"

#include "message_rows.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

// The test main pins the zone to Europe/Moscow: UTC+3 all year.
namespace korvane {
namespace {

    // Reads the text as Moscow wall time by appending the offset, then converts it to the system
    // zone, which is the same zone under the test main.
    QDateTime local(const QString& text)
    {
        return LocalTime::system().toLocal(QDateTime::fromString(text + u"+03:00"_s, Qt::ISODate));
    }

    TEST(DayLabels, DayLabel)
    {
        struct Case {
            QString time;
            QString now;
            QString label;
        };
        // Calendar days count, not elapsed hours: one second across midnight is already "Вчера",
        // and the relative words win over a change of year. The year goes by the calendar as well:
        // 2 March 2024 is less than a year before 1 March 2025 but still shows 2024.
        const std::array cases = {
            Case { u"2025-05-05T00:00:00"_s, u"2025-05-05T23:59:59"_s, u"Сегодня"_s },
            Case { u"2025-05-04T23:59:59"_s, u"2025-05-05T00:00:00"_s, u"Вчера"_s },
            Case { u"2025-05-03T12:00:00"_s, u"2025-05-05T12:00:00"_s, u"3 мая"_s },
            Case { u"2024-12-31T23:00:00"_s, u"2025-01-01T01:00:00"_s, u"Вчера"_s },
            Case { u"2024-12-30T23:00:00"_s, u"2025-01-01T01:00:00"_s, u"30 дек. 2024"_s },
            Case { u"2025-02-28T10:00:00"_s, u"2025-03-01T10:00:00"_s, u"Вчера"_s },
            Case { u"2024-02-29T10:00:00"_s, u"2024-03-01T10:00:00"_s, u"Вчера"_s },
            Case { u"2024-03-02T10:00:00"_s, u"2025-03-01T10:00:00"_s, u"2 марта 2024"_s },
            // A message from the future (a node with a wrong clock) gets its date.
            Case { u"2025-05-06T10:00:00"_s, u"2025-05-05T10:00:00"_s, u"6 мая"_s },
            Case { u"0999-01-09T10:00:00"_s, u"2025-05-05T10:00:00"_s, u"9 янв. 0999"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE((c.time + u" @ "_s + c.now).toStdString());
            EXPECT_EQ(dayLabel(local(c.time), local(c.now)), c.label);
        }
    }

    TEST(DayLabels, MonthAbbreviations)
    {
        const std::array months = { u"янв."_s, u"февр."_s, u"марта"_s, u"апр."_s, u"мая"_s,
            u"июня"_s, u"июля"_s, u"авг."_s, u"сент."_s, u"окт."_s, u"нояб."_s, u"дек."_s };
        // Late in the same year, so no label gets a year, and even 5 December is too far back to
        // become a relative word.
        const QDateTime now = local(u"2025-12-31T12:00:00"_s);
        for (int month = 1; month <= 12; ++month) {
            // The month is padded to two digits, as the ISO format needs: 3 gives "2025-03-05".
            const QDateTime time = local(u"2025-%1-05T12:00:00"_s.arg(month, 2, 10, QChar(u'0')));
            EXPECT_EQ(dayLabel(time, now), u"5 "_s + months[month - 1]);
        }
    }

    TEST(DayLabels, UsesTheLocalDayWhateverFormTheTimeHas)
    {
        // 21:30 UTC on 31 December is 00:30 on 1 January in Moscow.
        const QDateTime utcTime = test::utc(u"2024-12-31T21:30:00Z"_s);
        EXPECT_EQ(dayLabel(utcTime, local(u"2025-01-01T12:00:00"_s)), u"Сегодня"_s);
        EXPECT_EQ(dayLabel(utcTime, local(u"2025-01-02T12:00:00"_s)), u"Вчера"_s);
        // An invalid time gives an empty label, not a date.
        EXPECT_EQ(dayLabel(QDateTime(), local(u"2025-01-02T12:00:00"_s)), QString());
    }

    TEST(DayLabels, SameDayReadsEachValueInItsOwnZone)
    {
        const QDateTime moscowLate
            = QDateTime::fromString(u"2025-01-01T23:00:00+03:00"_s, Qt::ISODate);
        const QDateTime utcEarly = test::utc(u"2025-01-01T00:30:00Z"_s);
        // Both values read 1 January on their own calendars, although in Moscow the second is
        // already at 03:30.
        EXPECT_TRUE(sameDay(moscowLate, utcEarly));
        EXPECT_FALSE(sameDay(moscowLate, test::utc(u"2025-01-02T00:30:00Z"_s)));
        // One instant lies on two days in two zones.
        const QDateTime moscowEarly
            = QDateTime::fromString(u"2025-01-02T01:00:00+03:00"_s, Qt::ISODate);
        // 01:00 on 2 January in Moscow is 22:00 UTC on 1 January.
        EXPECT_FALSE(sameDay(moscowEarly, moscowEarly.toUTC()));
    }

    TEST(DayLabels, StartsDay)
    {
        const QList<Message> feed = {
            test::received(4, 7, u"d"_s, test::utc(u"2025-01-01T21:10:00Z"_s)), // 00:10, 2 Jan
            test::received(3, 7, u"c"_s, test::utc(u"2025-01-01T20:50:00Z"_s)), // 23:50, 1 Jan
            test::received(2, 7, u"b"_s, test::utc(u"2024-12-31T22:00:00Z"_s)), // 01:00, 1 Jan
            test::received(1, 7, u"a"_s, test::utc(u"2024-12-31T20:00:00Z"_s)), // 23:00, 31 Dec
        };
        // A message starts a day when the next older one, at index i + 1, lies on another local
        // day or does not exist. Index 1 (23:50) follows 01:00 of the same day, hence the one
        // false.
        const std::array expected = { true, false, true, true };
        for (qsizetype i = 0; i < feed.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(startsDay(feed, i), expected[i]);
        }
        // An index outside the feed gives false instead of reading past its ends.
        EXPECT_FALSE(startsDay(feed, -1));
        EXPECT_FALSE(startsDay(feed, 4));
        EXPECT_TRUE(startsDay({ feed[0] }, 0));
    }

} // namespace
} // namespace korvane
