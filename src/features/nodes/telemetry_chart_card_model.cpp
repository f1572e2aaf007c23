#include "features/nodes/telemetry_chart_card_model.h"

#include "core/common/local_time.h"
#include "features/nodes/telemetry_page.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace korvane {

TelemetryChartCardModel::TelemetryChartCardModel(QObject* parent)
    : QObject(parent)
{
}

void TelemetryChartCardModel::update(const ChartGroup& group, const QList<TelemetrySample>& samples,
    const QDateTime& start, const QDateTime& now)
{
    m_group = group;
    m_samples = samples;
    m_start = start;
    m_now = now;
    rebuild();
}

QVariantList TelemetryChartCardModel::legend() const
{
    QVariantList entries;
    for (qsizetype i = 0; i < m_group.metrics.size(); ++i) {
        const Metric& metric = m_group.metrics.at(i);
        entries.append(QVariantMap { { u"key"_s, metric.key() }, { u"title"_s, metric.title() },
            { u"color"_s, telemetrySeriesColor(int(i)) },
            { u"hidden"_s, m_hidden.contains(metric.key()) } });
    }
    return entries;
}

void TelemetryChartCardModel::toggle(const QString& key)
{
    if (!m_hidden.remove(key))
        m_hidden.insert(key);
    rebuild();
}

void TelemetryChartCardModel::rebuild()
{
    const QString unit
        = m_group.metrics.isEmpty() ? QString() : m_group.metrics.constFirst().unit();
    m_title = unit.isEmpty() ? m_group.title : m_group.title + u", "_s + unit;

    QList<TelemetryChartInput> visible;
    qsizetype pointCount = 0;
    for (qsizetype i = 0; i < m_group.metrics.size(); ++i) {
        const Metric& metric = m_group.metrics.at(i);
        if (m_hidden.contains(metric.key()))
            continue;
        QList<SeriesPoint> points = series(m_samples, metric.key());
        if (points.isEmpty())
            continue;
        pointCount += points.size();
        visible.append({ metric, telemetrySeriesColor(int(i)), std::move(points) });
    }

    m_singleText.clear();
    m_hasChart = pointCount >= 2;
    if (pointCount == 1) {
        const SeriesPoint& point = visible.constFirst().points.constFirst();
        m_singleText = valueText(visible.constFirst().metric, point.value) + u" · "_s
            + dateTimeText(LocalTime::system().toLocal(point.time));
    }
    m_plan = m_hasChart ? telemetryChartPlan(visible, m_start, m_now) : TelemetryChartPlan {};
    Q_EMIT changed();
}

} // namespace korvane
