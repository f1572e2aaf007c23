/*
 * Builds Russian labels and choice options for intervals in seconds. label() finds the largest
 * unit that divides the number evenly, and counted() joins the count with the word form picked by
 * plural(). choices() labels a list of numbers, and zeroAsDefault() can adjust such a list for a
 * field that stores 0.
 */
#include "data/settings/intervals.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    struct Forms {
        QString one;
        QString few;
        QString many;
    };

    const QString& plural(qint64 count, const Forms& forms)
    {
        // Remainders first, so that no count is ever negated.
        const qint64 last = qAbs(count % 10);
        const qint64 lastTwo = qAbs(count % 100);
        if (last == 1 && lastTwo != 11)
            return forms.one;
        // 22 takes this form, but 12 to 14 go on to the last one.
        if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
            return forms.few;
        return forms.many;
    }

    QString counted(qint64 count, const Forms& forms)
    {
        return QString::number(count) + u' ' + plural(count, forms);
    }

} // namespace

QString Intervals::label(qint64 seconds)
{
    static const Forms hours { u"час"_s, u"часа"_s, u"часов"_s };
    static const Forms minutes { u"минута"_s, u"минуты"_s, u"минут"_s };
    static const Forms secondsForms { u"секунда"_s, u"секунды"_s, u"секунд"_s };
    if (seconds == never)
        return u"Никогда"_s;
    // Must precede the divisions, as 0 is divisible by 3600 and would read as zero hours.
    if (seconds == 0)
        return u"Не задан"_s;
    if (seconds % 3600 == 0)
        return counted(seconds / 3600, hours);
    // 5400 is no whole number of hours, so it becomes 90 minutes.
    if (seconds % 60 == 0)
        return counted(seconds / 60, minutes);
    return counted(seconds, secondsForms);
}

QList<ChoiceOption> Intervals::choices(const QList<qint64>& seconds)
{
    QList<ChoiceOption> options;
    options.reserve(seconds.size());
    for (const qint64 value : seconds)
        options.append({ label(value), value });
    return options;
}

QList<ChoiceOption> Intervals::zeroAsDefault(
    QList<ChoiceOption> options, qint64 current, qint64 defaultSeconds)
{
    if (current != 0)
        return options;
    for (ChoiceOption& option : options) {
        if (option.value == defaultSeconds)
            option.value = 0;
    }
    return options;
}

} // namespace korvane
