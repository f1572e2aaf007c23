#pragma once

#include "data/mesh/telemetry_sample.h"
#include "data/mesh/telemetry_series.h"
#include "features/nodes/telemetry_chart_layout.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>

namespace korvane {

// One chart card of the telemetry page: one axis group's metrics over the samples of the period.
// Owns the set of metrics the user hid, which lasts as long as the page keeps a card for the
// group's title; everything else is worked out again at each update(). Lives on the UI thread.
class KORVANE_APP_EXPORT TelemetryChartCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The telemetry page makes its chart cards")

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showLegend READ showLegend NOTIFY changed)
    // Per metric of the group: "key", "title", "color", "hidden".
    Q_PROPERTY(QVariantList legend READ legend NOTIFY changed)
    // With exactly one visible point: its reading, " · " and its time; else empty.
    Q_PROPERTY(QString singleText READ singleText NOTIFY changed)
    // Two visible points or more: the chart is drawn.
    Q_PROPERTY(bool hasChart READ hasChart NOTIFY changed)

public:
    explicit TelemetryChartCardModel(QObject* parent = nullptr);

    // Takes the group (its title is the card's key), the period's samples, the period's start
    // and now.
    void update(const ChartGroup& group, const QList<TelemetrySample>& samples,
        const QDateTime& start, const QDateTime& now);

    // The axis group's title, the card's key.
    const QString& groupTitle() const { return m_group.title; }
    QString title() const { return m_title; }
    bool showLegend() const { return m_group.metrics.size() > 1; }
    QVariantList legend() const;
    QString singleText() const { return m_singleText; }
    bool hasChart() const { return m_hasChart; }
    const TelemetryChartPlan& plan() const { return m_plan; }
    const QSet<QString>& hidden() const { return m_hidden; }

    // Hides a shown metric or shows a hidden one.
    Q_INVOKABLE void toggle(const QString& key);

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    ChartGroup m_group;
    QList<TelemetrySample> m_samples;
    QDateTime m_start;
    QDateTime m_now;
    QSet<QString> m_hidden;
    QString m_title;
    QString m_singleText;
    bool m_hasChart = false;
    TelemetryChartPlan m_plan;
};

} // namespace korvane
