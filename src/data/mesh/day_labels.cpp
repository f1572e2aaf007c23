/*
 * Builds the captions and breaks between days of a feed. Times are first converted through the
 * given LocalTime and only then compared as calendar dates, so a day turns at local midnight.
 */
#include "data/mesh/day_labels.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Genitive abbreviations, as the day of month is read before them ("5 мая").
    const std::array<QString, 12> monthAbbreviations
        = { u"янв."_s, u"февр."_s, u"марта"_s, u"апр."_s, u"мая"_s, u"июня"_s, u"июля"_s, u"авг."_s,
              u"сент."_s, u"окт."_s, u"нояб."_s, u"дек."_s };

} // namespace

bool sameDay(const QDateTime& a, const QDateTime& b) { return a.date() == b.date(); }

QString dayLabel(const QDateTime& time, const QDateTime& now, const LocalTime& localTime)
{
    const QDate day = localTime.toLocal(time).date();
    const QDate today = localTime.toLocal(now).date();
    // Must come before the month lookup: month() of an invalid date is 0, which would index the
    // array at -1.
    if (!day.isValid())
        return {};
    if (day == today)
        return u"Сегодня"_s;
    if (day == today.addDays(-1))
        return u"Вчера"_s;
    QString label = QString::number(day.day()) + u' ' + monthAbbreviations[day.month() - 1];
    // On 2 January 2025 a message of 31 December 2024 reads "31 дек. 2024"; a day earlier it was
    // still "Вчера".
    if (day.year() != today.year())
        label += u" %1"_s.arg(day.year(), 4, 10, QChar(u'0'));
    return label;
}

bool startsDay(const QList<Message>& feed, qsizetype index, const LocalTime& localTime)
{
    if (index < 0 || index >= feed.size())
        return false;
    // Keeps index + 1 below inside the list.
    if (index == feed.size() - 1)
        return true;
    return !sameDay(
        localTime.toLocal(feed[index].rxTime()), localTime.toLocal(feed[index + 1].rxTime()));
}

} // namespace korvane
