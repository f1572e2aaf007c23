#pragma once

#include "app/provider_subscription.h"
#include "data/database/nodes_table.h"
#include "data/mesh/node_position.h"
#include "data/mesh/route_legs.h"
#include "data/mesh/traceroute_result.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>

#include <optional>

namespace korvane {

class ProviderContainer;

// What the route map of one traceroute draws: the chips of the placed nodes (each node once, at
// its first occurrence there and then back), the lines of both ways with the shared pairs
// marked, and the chips of the legs that skipped unplaced hops. A value, worked out from the
// traceroute, the node rows and the position rules.
struct KORVANE_APP_EXPORT TraceRouteMap {
    struct Chip {
        quint32 num = 0;
        RoutePoint point {};
        QString label;
        bool highlighted = false;
    };
    struct Line {
        RouteLeg leg {};
        bool back = false;
        // Drawn beside its partner of the other way.
        bool shared = false;
        // Dashed: it skipped hops, or an end is only an estimate.
        bool dashed = false;
    };
    struct Skipped {
        double lat = 0;
        double lon = 0;
        int count = 0;
    };

    QList<Chip> chips;
    QList<Line> lines;
    QList<Skipped> skipped;
    // The view fits every chip instead of centring on the first one.
    bool fits = false;

    static TraceRouteMap of(const TracerouteResult& trace, const QHash<quint32, Node>& nodes,
        const PositionRules& rules, const QDateTime& now);
};

// The view model of the page of one traceroute: found or not, the target's name, the time with
// the summary, the hop lists of both ways and the route map. Follows the traceroute, the node
// rows and the position rules; never the clock (the summary's time is that of the last change).
// Made by QML (the container is found through the engine) or by C++ with a container. UI thread.
class KORVANE_APP_EXPORT TraceroutePageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The traceroute row id; -1 for none.
    Q_PROPERTY(double tracerouteId READ tracerouteId WRITE setTracerouteId NOTIFY
            tracerouteIdChanged)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    // The target's name; empty when not found.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "time · summary".
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(bool answered READ answered NOTIFY changed)
    // "Маршрут · hops" and "Маршрут обратно · hops"; the rows { num, name, snrText, unplaced }.
    Q_PROPERTY(QString forwardHeader READ forwardHeader NOTIFY changed)
    Q_PROPERTY(QVariantList forwardHops READ forwardHops NOTIFY changed)
    Q_PROPERTY(QString backHeader READ backHeader NOTIFY changed)
    Q_PROPERTY(QVariantList backHops READ backHops NOTIFY changed)
    Q_PROPERTY(QColor forwardColor READ forwardColor CONSTANT)
    Q_PROPERTY(QColor backColor READ backColor CONSTANT)
    // The map: chips { num, latitude, longitude, label, highlighted }, lines { key, path, color,
    // dashed, offset }, skipped chips { key, latitude, longitude, text }.
    Q_PROPERTY(bool hasPoints READ hasPoints NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)
    Q_PROPERTY(QVariantList skippedChips READ skippedChips NOTIFY changed)
    // The first view: fit every chip with fitPadding, or centre on the first at singleZoom.
    Q_PROPERTY(bool fitsAll READ fitsAll NOTIFY changed)

public:
    static constexpr double fitPadding = 40;
    static constexpr double singleZoom = 12;
    // Sideways shift of a shared pair's line, to the left of its way on screen.
    static constexpr double sharedOffset = 3;

    explicit TraceroutePageModel(QObject* parent = nullptr);
    TraceroutePageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~TraceroutePageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    double tracerouteId() const { return m_id; }
    void setTracerouteId(double id);
    bool found() const { return m_trace.has_value(); }
    QString title() const;
    QString headerText() const;
    bool answered() const { return m_trace && m_trace->answered; }
    QString forwardHeader() const;
    QVariantList forwardHops() const { return m_forwardRows; }
    QString backHeader() const;
    QVariantList backHops() const { return m_backRows; }
    static QColor forwardColor();
    static QColor backColor();
    bool hasPoints() const { return !m_map.chips.isEmpty(); }
    QVariantList chips() const { return m_chips; }
    QVariantList lines() const { return m_lines; }
    QVariantList skippedChips() const { return m_skipped; }
    bool fitsAll() const { return m_map.fits; }
    const TraceRouteMap& routeMap() const { return m_map; }

Q_SIGNALS:
    void tracerouteIdChanged();
    void changed();

private:
    void attach(ProviderContainer& container);
    void follow();
    void rebuild();
    QVariantList hopRows(const QList<TracerouteHop>& hops) const;

    QPointer<ProviderContainer> m_container;
    double m_id = -1;
    ProviderSubscription m_traceSubscription;
    ProviderSubscription m_nodesSubscription;
    ProviderSubscription m_rulesSubscription;
    std::optional<TracerouteResult> m_trace;
    QHash<quint32, Node> m_nodes;
    PositionRules m_rules;
    QDateTime m_now;
    TraceRouteMap m_map;
    QVariantList m_forwardRows;
    QVariantList m_backRows;
    QVariantList m_chips;
    QVariantList m_lines;
    QVariantList m_skipped;
};

} // namespace korvane
