/*
 * Builds the page's route and the date and reading texts, using fixed two-digit fields instead of
 * the system locale.
 */
#include "features/nodes/telemetry_page.h"

#include "data/mesh/node_facts.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

QString TelemetryPage::location(quint32 nodeNum, TelemetryKind kind)
{
    return u"/node/"_s + QString::number(nodeNum) + u"/telemetry/"_s + telemetryKindName(kind);
}

QString dateTimeText(const QDateTime& moment)
{
    if (!moment.isValid())
        return {};
    const QDate day = moment.date();
    const QTime time = moment.time();
    const auto two = [](int value) { return QString::number(value).rightJustified(2, u'0'); };
    return two(day.day()) + u'.' + two(day.month()) + u' ' + two(time.hour()) + u':'
        + two(time.minute());
}

QString valueText(const Metric& metric, double value)
{
    // The finite check comes before std::llround, whose result for NaN or infinity is unspecified;
    // such values go to Metric::format instead.
    if (metric.key() == u"uptime" && std::isfinite(value))
        return uptimeText(std::llround(value));
    return metric.format(value);
}

} // namespace korvane
