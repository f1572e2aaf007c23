#pragma once

#include "app/provider_subscription.h"
#include "data/database/nodes_table.h"
#include "data/mesh/telemetry_kind.h"
#include "data/mesh/telemetry_sample.h"
#include "features/nodes/telemetry_chart_card_model.h"
#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqml.h>

#include <chrono>
#include <optional>

namespace korvane {

class ProviderContainer;

// The chart cards of the telemetry page, one per axis group, keyed by the group's title: a card
// whose group stays keeps its delegate and its hidden metrics. Role "card".
class KORVANE_APP_EXPORT TelemetryChartCards : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The telemetry page makes its chart list")

public:
    enum Role { CardRole = Qt::UserRole + 1 };

    explicit TelemetryChartCards(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the cards up to date: a group whose title has a card updates that card, a new
    // title gets a new card, cards of groups gone are dropped.
    void show(const QList<ChartGroup>& groups, const QList<TelemetrySample>& samples,
        const QDateTime& start, const QDateTime& now);
    const QList<TelemetryChartCardModel*>& cards() const { return m_cards; }

private:
    QList<TelemetryChartCardModel*> m_cards;
};

// The view model of the telemetry page of one node and one kind, one per open page: follows the
// node's samples of the kind, its row and the radio's send ability; keeps the chosen period and
// the number of table rows shown for the page's life. "now" is read from the application clock at
// each rebuild; nothing ticks on its own. Made by QML (the container is found through the engine
// when the component is complete) or by C++ with a container. Lives on the UI thread.
class KORVANE_APP_EXPORT TelemetryPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The node (0…4294967295; -1 for none) and the kind's enum name ("environment").
    Q_PROPERTY(double nodeNum READ nodeNum WRITE setNodeNum NOTIFY keyChanged)
    Q_PROPERTY(QString kindName READ kindName WRITE setKindName NOTIFY keyChanged)
    Q_PROPERTY(QString title READ title NOTIFY keyChanged)

    Q_PROPERTY(bool hasNode READ hasNode NOTIFY nodeChanged)
    Q_PROPERTY(QString nodeName READ nodeName NOTIFY nodeChanged)
    Q_PROPERTY(bool canRequest READ canRequest NOTIFY nodeChanged)

    Q_PROPERTY(QStringList periodLabels READ periodLabels CONSTANT)
    Q_PROPERTY(int periodIndex READ periodIndex NOTIFY periodChanged)

    Q_PROPERTY(bool empty READ isEmpty NOTIFY samplesChanged)
    Q_PROPERTY(korvane::TelemetryChartCards* cards READ cards CONSTANT)
    // The table: "Журнал · N", the column headers (time first) and the rows shown, newest first,
    // each a list of cells with "text" and "rejected".
    Q_PROPERTY(QString journalTitle READ journalTitle NOTIFY samplesChanged)
    Q_PROPERTY(QStringList journalHeaders READ journalHeaders NOTIFY samplesChanged)
    Q_PROPERTY(QVariantList journalRows READ journalRows NOTIFY samplesChanged)
    // The cells of the rows shown, row after row, for a grid of journalHeaders' columns.
    Q_PROPERTY(QVariantList journalCells READ journalCells NOTIFY samplesChanged)
    Q_PROPERTY(int shownRows READ shownRows NOTIFY samplesChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY samplesChanged)

public:
    static constexpr int journalPage = 30;

    explicit TelemetryPageModel(QObject* parent = nullptr);
    TelemetryPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~TelemetryPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    double nodeNum() const { return m_nodeNum; }
    void setNodeNum(double nodeNum);
    QString kindName() const { return m_kind ? telemetryKindName(*m_kind) : m_kindName; }
    void setKindName(const QString& name);
    QString title() const;

    bool hasNode() const { return m_node.has_value(); }
    QString nodeName() const;
    bool canRequest() const;

    static QStringList periodLabels();
    int periodIndex() const { return m_periodIndex; }
    // The period of a choice; none for "Всё".
    static std::optional<std::chrono::milliseconds> periodOf(int index);

    bool isEmpty() const { return m_samples.isEmpty(); }
    TelemetryChartCards* cards() { return &m_cards; }
    QString journalTitle() const;
    QStringList journalHeaders() const { return m_headers; }
    QVariantList journalRows() const { return m_rows; }
    QVariantList journalCells() const;
    int shownRows() const { return int(m_rows.size()); }
    bool hasMore() const { return m_shown < m_samples.size(); }
    // The start of the shown period (the oldest sample for "Всё", or now without one).
    QDateTime periodStart() const { return m_start; }

    Q_INVOKABLE void setPeriod(int index);
    Q_INVOKABLE void showMore();
    // Asks the node for fresh telemetry of the kind; the outcome is a toast.
    Q_INVOKABLE void request();

Q_SIGNALS:
    void keyChanged();
    void nodeChanged();
    void periodChanged();
    void samplesChanged();

private:
    void attach(ProviderContainer& container);
    void subscribe();
    void rebuild();
    void buildRows();

    QPointer<ProviderContainer> m_container;
    double m_nodeNum = -1;
    QString m_kindName;
    std::optional<TelemetryKind> m_kind;
    int m_periodIndex = 1;
    qsizetype m_shown = journalPage;

    ProviderSubscription m_telemetrySubscription;
    ProviderSubscription m_nodeSubscription;
    ProviderSubscription m_sendSubscription;
    QList<TelemetrySample> m_all;
    std::optional<Node> m_node;
    bool m_canSend = false;

    QList<TelemetrySample> m_samples;
    QDateTime m_start;
    TelemetryChartCards m_cards;
    QStringList m_headers;
    QList<Metric> m_columns;
    QVariantList m_rows;
};

} // namespace korvane
