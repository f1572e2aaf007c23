#pragma once

#include "app/app_router.h"
#include "app/async_value.h"
#include "app/provider_subscription.h"
#include "data/database/nodes_table.h"
#include "data/mesh/node_filter.h"
#include "data/mesh/node_layout.h"
#include "features/nodes/node_rows_model.h"
#include "ui/kit/order_hold.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqml.h>

#include <optional>

namespace korvane {

class ProviderContainer;

// The view model of the node list, one per nodes page: the title with the counts, the body's
// state (loading, failure, no nodes at all, nothing passing the filter), the rows of the filtered
// nodes laid out by the user's row layout, whether the filter differs from its defaults, and the
// search text, which is the only thing the page writes (into the shared filter).
//
// Rows are kept per node and worked out again only when the node, the layout, the own preset or
// the shell's clock changed, so that one changed node among thousands costs one row. A row worked
// out between two ticks of the clock is aged from the current time; the next tick ages every row
// again. Made by QML (the container is found through the engine) or by C++ with a container. UI
// thread.
//
// Live traffic re-sorts the list several times a second; while the user aims at a row (the hold's
// rule, on the shell's clock) the rows stay where they are, and a change of the filter or the
// sort, which the user made himself, is shown at once all the same. A selection in a wide window
// makes the next page: the order shown goes over to it, so the list does not jump under the
// pointer that chose the row.
//
// While its page is not on screen (another tab or a page above it keeps it, `shown` false) the
// model follows neither the nodes, which are read again at every text the mesh sends, nor the
// clock; shown again, it reads them afresh and keeps the rows it had until they come, so the list
// keeps its place and its filter.
class KORVANE_APP_EXPORT NodeListModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // Whether the page is on screen (true until told otherwise).
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(korvane::NodeRowsModel* rows READ rows CONSTANT)
    // Holds the rows' order while the user is at the list; the view tells it what the pointer does.
    Q_PROPERTY(korvane::OrderHold* hold READ hold CONSTANT)
    // "Ноды", "Ноды (N)" or "Ноды (M из N)".
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    // The title's counts alone ("N" or "M из N"), for a list pane too narrow for the whole title;
    // empty while the title has no counts.
    Q_PROPERTY(QString shortTitle READ shortTitle NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    // The failure text of the node stream; empty when it did not fail.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // The node database holds no node at all (whatever the filter).
    Q_PROPERTY(bool noNodes READ noNodes NOTIFY stateChanged)
    // There are nodes, but none passes the filter.
    Q_PROPERTY(bool noMatch READ noMatch NOTIFY stateChanged)
    Q_PROPERTY(bool filterActive READ filterActive NOTIFY filterActiveChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)

public:
    explicit NodeListModel(QObject* parent = nullptr);
    NodeListModel(ProviderContainer& container, QObject* parent = nullptr);
    ~NodeListModel() override;

    void classBegin() override { }
    void componentComplete() override;

    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    NodeRowsModel* rows() { return &m_rows; }
    OrderHold* hold() { return &m_hold; }
    QString title() const;
    QString shortTitle() const;
    bool isLoading() const { return !m_filtered.hasError() && !m_filtered.hasValue(); }
    QString errorText() const { return m_filtered.errorText(); }
    bool noNodes() const;
    bool noMatch() const;
    bool filterActive() const { return m_filter.active(); }
    QString query() const { return m_filter.query(); }

    // The filter's search text becomes `text`, as typed (no trimming).
    Q_INVOKABLE void setQuery(const QString& text);

    // Opens node `num` as a tap on its row does (OpenNode). The page that a wide window makes for
    // the selection takes the order shown here over while it is held (takeOrder).
    Q_INVOKABLE void open(korvane::AppRouter* router, double num, double windowWidth);
    // When the page before this one on `owner` (the window's router) handed its held order over
    // just now: shows the rows in that order and holds it as after a press.
    Q_INVOKABLE void takeOrder(QObject* owner);

    // The list's reading position, kept on `owner` (the window's router) for the next nodes page
    // of that window: the node at the top of the list and how far it is scrolled past.
    Q_INVOKABLE static void rememberScroll(QObject* owner, double num, double offset);
    // The node remembered on `owner`, -1 when none is; and how far the list was past it.
    Q_INVOKABLE static double rememberedNum(QObject* owner);
    Q_INVOKABLE static double rememberedOffset(QObject* owner);

Q_SIGNALS:
    void shownChanged();
    void stateChanged();
    void filterActiveChanged();
    void queryChanged();

private:
    void attach(ProviderContainer& container);
    // Follows the nodes and the clock while the page is shown, neither otherwise.
    void followShown();
    void refresh();
    // The order a page hands over on `owner`; none when `nums` is empty.
    static void rememberOrder(QObject* owner, const QList<qint64>& nums);

    struct CachedRow {
        Node node;
        NodeRowsModel::Row row;
    };

    QPointer<ProviderContainer> m_container;
    ProviderSubscription m_filteredSubscription;
    ProviderSubscription m_totalSubscription;
    ProviderSubscription m_filterSubscription;
    ProviderSubscription m_layoutSubscription;
    ProviderSubscription m_presetSubscription;
    ProviderSubscription m_clockSubscription;
    bool m_attaching = false;
    bool m_shown = true;
    // Following the nodes again after the page was hidden: the rows shown stay until the first
    // reading comes.
    bool m_returning = false;

    AsyncValue<QList<Node>> m_filtered;
    std::optional<qsizetype> m_total;
    NodeFilter m_filter;
    NodeLayout m_layout;
    QString m_ownPreset;
    // The shell's clock, or the time the model was made until its first tick.
    QDateTime m_now;
    // The rows worked out for the layout, preset and tick below.
    QHash<qint64, CachedRow> m_cache;
    NodeLayout m_cacheLayout;
    QString m_cachePreset;
    QDateTime m_cacheNow;
    // The filter whose result the rows last showed in full; a new one is shown through the hold.
    std::optional<NodeFilter> m_shownFilter;
    NodeRowsModel m_rows;
    OrderHold m_hold;
};

} // namespace korvane
