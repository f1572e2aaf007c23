#pragma once

#include "core/common/local_time.h"
#include "data/database/messages_table.h"
#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Day separators of a chat feed (newest first): where a new local day begins and what the
// separator says ("Сегодня", "Вчера", "5 мая", "2 марта 2024"). Message times are turned into
// local date-times through LocalTime, whatever form the row holds. Pure functions, safe on any
// thread. A time that is not valid gets an empty label.
namespace korvane {

// Same year, month and day, each value read in its own zone (callers pass local times).
KORVANE_APP_EXPORT bool sameDay(const QDateTime& a, const QDateTime& b);

// The separator text of the local day of `time`, seen on the local day of `now`: "Сегодня",
// "Вчера" (the calendar day before, across month and year ends), else the day of month and the
// Russian genitive month abbreviation, followed by the year when it is not now's year.
KORVANE_APP_EXPORT QString dayLabel(
    const QDateTime& time, const QDateTime& now, const LocalTime& localTime = LocalTime::system());

// Whether a separator goes above the message at `index`: it is the oldest one, or the next older
// message lies on another local day. False for an index outside the feed.
KORVANE_APP_EXPORT bool startsDay(
    const QList<Message>& feed, qsizetype index, const LocalTime& localTime = LocalTime::system());

} // namespace korvane
