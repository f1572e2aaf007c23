#include "features/nodes/telemetry_chart.h"

#include "core/common/number_text.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Whether two drawings have the same lines with runs of the same lengths, so that each
    // point can move to its new place.
    bool telemetrySameShape(
        const QList<TelemetryChartPixels>& from, const QList<TelemetryChartPixels>& to)
    {
        if (from.size() != to.size())
            return false;
        for (qsizetype i = 0; i < from.size(); ++i) {
            if (from.at(i).runs.size() != to.at(i).runs.size())
                return false;
            for (qsizetype r = 0; r < from.at(i).runs.size(); ++r) {
                if (from.at(i).runs.at(r).size() != to.at(i).runs.at(r).size())
                    return false;
            }
        }
        return true;
    }

} // namespace

TelemetryChart::TelemetryChart(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setImplicitHeight(telemetryPlotHeight + telemetryTickRowHeight);
    m_change.setDuration(changeMs);
    m_change.setEasingCurve(QEasingCurve::Linear);
    m_change.setStartValue(0.0);
    m_change.setEndValue(1.0);
    connect(&m_change, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void TelemetryChart::setCard(TelemetryChartCardModel* card)
{
    if (m_card == card)
        return;
    if (m_card)
        disconnect(m_card, nullptr, this, nullptr);
    m_card = card;
    if (m_card)
        connect(m_card, &TelemetryChartCardModel::changed, this, [this] { takePlan(true); });
    takePlan(false);
    Q_EMIT cardChanged();
}

void TelemetryChart::setGridColor(const QColor& color)
{
    if (m_gridColor == color)
        return;
    m_gridColor = color;
    update();
    Q_EMIT gridColorChanged();
}

QVariantList TelemetryChart::axisLabels() const
{
    QVariantList labels;
    if (m_target.isEmpty())
        return labels;
    for (const double value : telemetryGridValues(m_plan.axis)) {
        labels.append(QVariantMap { { u"y"_s, telemetryPlotY(m_plan, value) },
            { u"text"_s, formatDecimal(value, m_plan.axis.decimals, u'.') } });
    }
    return labels;
}

QVariantList TelemetryChart::tickLabels() const
{
    QVariantList labels;
    if (m_target.isEmpty())
        return labels;
    const qint64 startMs = m_plan.start.toMSecsSinceEpoch();
    const qint64 endMs = m_plan.end.toMSecsSinceEpoch();
    for (const QDateTime& tick : m_plan.ticks) {
        labels.append(QVariantMap {
            { u"x"_s, telemetryTickLeft(tick.toMSecsSinceEpoch(), startMs, endMs, width()) },
            { u"text"_s, telemetryTickText(tick, m_plan.step) } });
    }
    return labels;
}

QVariantList TelemetryChart::tooltipItems() const
{
    QVariantList items;
    for (const TelemetryTooltipItem& item : m_tooltip.items)
        items.append(QVariantMap { { u"text"_s, item.text }, { u"color"_s, item.color } });
    return items;
}

QPointF TelemetryChart::tooltipPosition(qreal tooltipWidth, qreal tooltipHeight) const
{
    return telemetryTooltipPosition(m_tooltip.anchor,
        { std::min(tooltipWidth, telemetryTooltipMaxWidth), tooltipHeight },
        QRectF(0, 0, width(), telemetryPlotHeight));
}

void TelemetryChart::pointAt(qreal x, qreal y)
{
    if (m_target.isEmpty()) {
        clearPointer();
        return;
    }
    m_tooltip = telemetryTooltipAt(m_plan, { x, y }, width());
    Q_EMIT tooltipChanged();
}

void TelemetryChart::clearPointer()
{
    if (m_tooltip.items.isEmpty())
        return;
    m_tooltip = {};
    Q_EMIT tooltipChanged();
}

void TelemetryChart::takePlan(bool animate)
{
    QList<TelemetryChartPixels> shown = m_target;
    if (m_change.state() == QAbstractAnimation::Running && telemetrySameShape(m_from, m_target)) {
        const double progress = m_change.currentValue().toDouble();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            for (qsizetype r = 0; r < shown.at(i).runs.size(); ++r) {
                for (qsizetype p = 0; p < shown.at(i).runs.at(r).size(); ++p) {
                    const QPointF a = m_from.at(i).runs.at(r).at(p);
                    const QPointF b = m_target.at(i).runs.at(r).at(p);
                    shown[i].runs[r][p] = a + (b - a) * progress;
                }
            }
        }
    }
    m_change.stop();
    m_plan = (m_card && m_card->hasChart()) ? m_card->plan() : TelemetryChartPlan {};
    m_target = (m_card && m_card->hasChart()) ? telemetryChartPixels(m_plan, width())
                                              : QList<TelemetryChartPixels> {};
    m_from = std::move(shown);
    m_tooltip = {};
    if (animate && telemetrySameShape(m_from, m_target) && !m_target.isEmpty())
        m_change.start();
    Q_EMIT layoutChanged();
    Q_EMIT tooltipChanged();
    update();
}

void TelemetryChart::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        takePlan(false);
}

void TelemetryChart::paint(QPainter* painter)
{
    const double plotWidth = width() - telemetryLabelColumn;
    if (m_target.isEmpty() || plotWidth <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen grid(m_gridColor, 0.5);
    painter->setPen(grid);
    for (const double value : telemetryGridValues(m_plan.axis)) {
        const double y = telemetryPlotY(m_plan, value);
        painter->drawLine(QPointF(telemetryLabelColumn, y), QPointF(width(), y));
    }
    for (const QDateTime& tick : m_plan.ticks) {
        const double x = telemetryPlotX(m_plan, tick.toMSecsSinceEpoch(), width());
        painter->drawLine(QPointF(x, 0), QPointF(x, telemetryPlotHeight));
    }

    painter->setClipRect(
        QRectF(telemetryLabelColumn - 1, -1, plotWidth + 2, telemetryPlotHeight + 2));
    const bool moving
        = m_change.state() == QAbstractAnimation::Running && telemetrySameShape(m_from, m_target);
    const double progress = moving ? m_change.currentValue().toDouble() : 1.0;
    for (qsizetype i = 0; i < m_target.size(); ++i) {
        const TelemetryChartPixels& line = m_target.at(i);
        QPen pen(line.color, 2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        for (qsizetype r = 0; r < line.runs.size(); ++r) {
            const QList<QPointF>& run = line.runs.at(r);
            QPainterPath path;
            for (qsizetype p = 0; p < run.size(); ++p) {
                QPointF point = run.at(p);
                if (moving) {
                    const QPointF from = m_from.at(i).runs.at(r).at(p);
                    point = from + (point - from) * progress;
                }
                if (p == 0)
                    path.moveTo(point);
                else
                    path.lineTo(point);
            }
            if (run.size() > 1)
                painter->drawPath(path);
        }
    }
}

void TelemetryChart::hoverMoveEvent(QHoverEvent* event)
{
    pointAt(event->position().x(), event->position().y());
}

void TelemetryChart::hoverLeaveEvent(QHoverEvent*) { clearPointer(); }

void TelemetryChart::mousePressEvent(QMouseEvent* event)
{
    pointAt(event->position().x(), event->position().y());
    event->accept();
}

void TelemetryChart::mouseMoveEvent(QMouseEvent* event)
{
    pointAt(event->position().x(), event->position().y());
}

void TelemetryChart::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

} // namespace korvane
