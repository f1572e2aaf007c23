#pragma once

#include "app/provider_subscription.h"
#include "data/mesh/traceroute_result.h"
#include "features/nodes/traceroute_page.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqml.h>


namespace korvane {

class ProviderContainer;

// The view model of a node's traceroute card: the newest traceroute to the node (its time, its
// summary, whether it went unanswered and where it opens) and the link to all of them. It
// follows the node's traceroute history, and the shell's clock only while the newest traceroute
// waits for its answer, so that the summary turns from waiting to unanswered without anything
// else changing; once it no longer waits the clock is let go. Made by QML (the container is
// found through the engine) or by C++ with a container. UI thread.
class KORVANE_APP_EXPORT TracerouteCardModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The node (0..4294967295); -1 for none.
    Q_PROPERTY(double nodeNum READ nodeNum WRITE setNodeNum NOTIFY nodeNumChanged)
    // Whether there is any traceroute; without one the card takes no room.
    Q_PROPERTY(bool shown READ isShown NOTIFY stateChanged)
    // The newest traceroute's time and summary.
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    // The newest traceroute went unanswered (the disabled no-signal icon).
    Q_PROPERTY(bool noAnswer READ noAnswer NOTIFY stateChanged)
    // Where a tap on the newest traceroute goes; empty unless it was answered.
    Q_PROPERTY(QString openLocation READ openLocation NOTIFY stateChanged)
    // How many traceroutes the history holds, and whether the link to all of them shows.
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    Q_PROPERTY(bool logShown READ logShown NOTIFY stateChanged)
    Q_PROPERTY(QString logLocation READ logLocation NOTIFY nodeNumChanged)
    // Whether the card follows the clock now.
    Q_PROPERTY(bool clockWatched READ clockWatched NOTIFY stateChanged)

public:
    explicit TracerouteCardModel(QObject* parent = nullptr);
    TracerouteCardModel(ProviderContainer& container, QObject* parent = nullptr);
    ~TracerouteCardModel() override;

    void classBegin() override { }
    void componentComplete() override;

    double nodeNum() const { return m_nodeNum; }
    void setNodeNum(double num);
    bool isShown() const { return !m_traces.isEmpty(); }
    QString title() const;
    QString subtitle() const;
    bool noAnswer() const;
    QString openLocation() const;
    int count() const { return static_cast<int>(m_traces.size()); }
    bool logShown() const { return m_traces.size() > 1; }
    QString logLocation() const;
    bool clockWatched() const { return m_clock.isActive(); }

Q_SIGNALS:
    void nodeNumChanged();
    void stateChanged();

private:
    void attach(ProviderContainer& container);
    void follow();

    QPointer<ProviderContainer> m_container;
    double m_nodeNum = -1;
    ProviderSubscription m_historySubscription;
    QList<TracerouteResult> m_traces;
    // Followed while the newest traceroute waits for its answer.
    TraceClockWatch m_clock;
};

} // namespace korvane
