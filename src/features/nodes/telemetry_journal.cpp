/*
 * Builds the columns, headers and cells of the sample table. telemetryJournalColumns decides which
 * metrics appear at all, and telemetryJournalCell then fills each sample and column pair; both
 * look at plausible values, rejected values and external power, so a kept column has at least one
 * cell that is not a dash.
 */
#include "features/nodes/telemetry_journal.h"

#include "core/common/number_text.h"
#include "data/mesh/telemetry_metrics.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString telemetryBatteryKey = u"battery"_s;

} // namespace

QList<Metric> telemetryJournalColumns(TelemetryKind kind, const QList<TelemetrySample>& samples)
{
    bool powered = false;
    for (const TelemetrySample& sample : samples)
        powered = powered || sample.powered();
    QList<Metric> columns;
    for (const Metric& metric : metricsOf(kind)) {
        if (metric.key() == u"uptime")
            continue;
        // External power alone keeps the battery column, since its cell has text even without a
        // reading. Otherwise the loop stops at the first sample that has the metric.
        bool kept = powered && metric.key() == telemetryBatteryKey;
        for (qsizetype i = 0; !kept && i < samples.size(); ++i) {
            const TelemetrySample& sample = samples.at(i);
            kept = sample.values().contains(metric.key())
                || sample.rejected().contains(metric.key());
        }
        if (kept)
            columns.append(metric);
    }
    return columns;
}

QString telemetryJournalHeader(const Metric& metric)
{
    return metric.unit().isEmpty() ? metric.shortTitle()
                                   : metric.shortTitle() + u", "_s + metric.unit();
}

TelemetryJournalCell telemetryJournalCell(const Metric& metric, const TelemetrySample& sample)
{
    // Tested before the values, so a powered sample's battery reading is not shown even when it
    // has one.
    if (metric.key() == telemetryBatteryKey && sample.powered())
        return { u"сеть"_s, false };
    const auto value = sample.values().constFind(metric.key());
    if (value != sample.values().cend())
        return { formatDecimal(*value, metric.decimals(), u'.'), false };
    const auto rejected = sample.rejected().constFind(metric.key());
    if (rejected != sample.rejected().cend())
        return { formatDecimal(*rejected, metric.decimals(), u'.') + u'?', true };
    return { u"—"_s, false };
}

} // namespace korvane
