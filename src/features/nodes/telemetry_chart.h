#pragma once

#include "features/nodes/telemetry_chart_card_model.h"
#include "features/nodes/telemetry_chart_layout.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantAnimation>
#include <QVariantList>
#include <QtQml/qqml.h>

namespace korvane {

// The line chart of one telemetry chart card: a 180-px plot right of a 44-px label column, then an
// 18-px row of tick labels. Paints the grid, the tick lines and the series of its card's plan;
// the labels and the tooltip are laid out by QML at the positions this item gives. A new plan
// moves the lines there linearly over 150 ms when it has the same shape as the drawn one.
// Lives on the UI thread; painted through QPainter so it works with the software renderer.
class KORVANE_APP_EXPORT TelemetryChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(korvane::TelemetryChartCardModel* card READ card WRITE setCard NOTIFY cardChanged)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY gridColorChanged)
    // Per grid value: "y" (of its line) and "text" (the value with the axis decimals).
    Q_PROPERTY(QVariantList axisLabels READ axisLabels NOTIFY layoutChanged)
    // Per tick: "x" (the label's left edge) and "text".
    Q_PROPERTY(QVariantList tickLabels READ tickLabels NOTIFY layoutChanged)
    // How many lines are drawn (visible metrics with points).
    Q_PROPERTY(int lineCount READ lineCount NOTIFY layoutChanged)
    // Per touched line: "text" and "color"; empty while nothing is touched.
    Q_PROPERTY(QVariantList tooltipItems READ tooltipItems NOTIFY tooltipChanged)
    Q_PROPERTY(QPointF tooltipAnchor READ tooltipAnchor NOTIFY tooltipChanged)

public:
    static constexpr int changeMs = 150;

    explicit TelemetryChart(QQuickItem* parent = nullptr);

    TelemetryChartCardModel* card() const { return m_card; }
    void setCard(TelemetryChartCardModel* card);
    QColor gridColor() const { return m_gridColor; }
    void setGridColor(const QColor& color);
    QVariantList axisLabels() const;
    QVariantList tickLabels() const;
    int lineCount() const { return int(m_target.size()); }
    QVariantList tooltipItems() const;
    QPointF tooltipAnchor() const { return m_tooltip.anchor; }

    // The tooltip's top-left corner for its size, kept inside the item.
    Q_INVOKABLE QPointF tooltipPosition(qreal tooltipWidth, qreal tooltipHeight) const;
    // Shows the tooltip for a pointer at (x, y), as a touch or hover there does.
    Q_INVOKABLE void pointAt(qreal x, qreal y);
    Q_INVOKABLE void clearPointer();

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void cardChanged();
    void gridColorChanged();
    void layoutChanged();
    void tooltipChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void takePlan(bool animate);

    QPointer<TelemetryChartCardModel> m_card;
    QColor m_gridColor { Qt::gray };
    TelemetryChartPlan m_plan;
    QList<TelemetryChartPixels> m_from;
    QList<TelemetryChartPixels> m_target;
    QVariantAnimation m_change;
    TelemetryTooltip m_tooltip;
};

} // namespace korvane
