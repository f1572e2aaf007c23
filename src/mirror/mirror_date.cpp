/*
 * Reads a timestamp in two steps: a missing zone is first filled in as UTC so that one pattern
 * covers the whole text. The matched digits are then checked as a calendar date and clock time,
 * and shifted by the offset to an instant.
 */
#include "mirror/mirror_date.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QRegularExpression& zoneAtEnd()
    {
        static const QRegularExpression pattern(u"(Z|[+-]\\d\\d:?\\d\\d)$"_s);
        return pattern;
    }

    const QRegularExpression& dateTimePattern()
    {
        // Minutes, seconds and fraction are nested options, so a fraction needs seconds before it.
        // An offset needs its minutes: a time ending in "+03" gets a "Z" appended and then fails
        // here.
        static const QRegularExpression pattern(
            u"^(\\d{4})-?(\\d\\d)-?(\\d\\d)[T "
            u"](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
            u" ?(?:Z|([+-])(\\d\\d):?(\\d\\d))$"_s);
        return pattern;
    }

    // A group that took no part counts as 0, so "12Z" as the time means 12:00:00.
    int number(const QRegularExpressionMatch& match, int group)
    {
        return match.capturedView(group).isEmpty() ? 0 : match.capturedView(group).toInt();
    }

} // namespace

std::optional<QDateTime> parseMirrorDate(QStringView text, const LocalTime& localTime)
{
    QString value = text.trimmed().toString();
    if (value.isEmpty())
        return std::nullopt;
    if (!zoneAtEnd().match(value).hasMatch())
        value.append(u'Z');
    const QRegularExpressionMatch match = dateTimePattern().match(value);
    if (!match.hasMatch())
        return std::nullopt;

    const QDate date(number(match, 1), number(match, 2), number(match, 3));
    // Milliseconds from the first three digits of the fraction: ".5" is 500 ms.
    const QString fraction = (match.captured(7) + u"000"_s).left(3);
    const QTime time(number(match, 4), number(match, 5), number(match, 6), fraction.toInt());
    // The pattern checks only digit counts; month 13, 30 February or hour 24 is refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 offsetSeconds = 0;
    if (match.capturedLength(8) > 0) {
        const int hours = number(match, 9);
        const int minutes = number(match, 10);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = qint64(hours * 60 + minutes) * 60;
        if (match.capturedView(8) == u"-")
            offsetSeconds = -offsetSeconds;
    }
    // Local time is ahead of UTC by a positive offset, so it is subtracted: 12:00+03:00 gives
    // 10800 seconds and the instant 09:00 UTC.
    const qint64 msecs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() - offsetSeconds * 1000;
    return localTime.toLocal(msecs);
}

} // namespace korvane
