#pragma once

#include "app/provider_subscription.h"
#include "data/database/nodes_table.h"
#include "data/mesh/traceroute_result.h"
#include "features/nodes/traceroute_page.h"
#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqml.h>


namespace korvane {

class ProviderContainer;

// The view model of the traceroute history of one node: one row per stored traceroute, newest
// first, keyed by row id ("time · name", the summary, where an answered one opens). It follows
// the history and the node rows, and the shell's clock only while some listed traceroute waits
// for its answer. Made by QML (the container is found through the engine) or by C++ with a
// container. UI thread.
class KORVANE_APP_EXPORT TracerouteLogModel : public KeyedListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The node (0..4294967295); -1 for none.
    Q_PROPERTY(double nodeNum READ nodeNum WRITE setNodeNum NOTIFY nodeNumChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY countChanged)
    // Whether the list follows the clock now.
    Q_PROPERTY(bool clockWatched READ clockWatched NOTIFY clockWatchedChanged)

public:
    enum Role { TraceIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, AnsweredRole, LocationRole };

    struct Row {
        qint64 traceId = 0;
        QString title;
        QString subtitle;
        bool answered = false;
        QString location;

        bool operator==(const Row&) const = default;
    };

    explicit TracerouteLogModel(QObject* parent = nullptr);
    TracerouteLogModel(ProviderContainer& container, QObject* parent = nullptr);
    ~TracerouteLogModel() override;

    void classBegin() override { }
    void componentComplete() override;

    double nodeNum() const { return m_nodeNum; }
    void setNodeNum(double num);
    bool isEmpty() const { return m_rows.isEmpty(); }
    bool clockWatched() const { return m_clock.isActive(); }
    const QList<Row>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void nodeNumChanged();
    void clockWatchedChanged();

private:
    void attach(ProviderContainer& container);
    void follow();
    void refresh();

    QPointer<ProviderContainer> m_container;
    double m_nodeNum = -1;
    ProviderSubscription m_historySubscription;
    ProviderSubscription m_nodesSubscription;
    QList<TracerouteResult> m_traces;
    QList<Node> m_nodes;
    // Followed while any listed traceroute waits for its answer.
    TraceClockWatch m_clock;
    bool m_clockWasActive = false;
    QList<Row> m_rows;
};

} // namespace korvane
