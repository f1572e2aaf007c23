#pragma once

#include "app/provider_subscription.h"
#include "data/database/nodes_table.h"
#include "data/mesh/telemetry_kind.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqml.h>

#include <array>
#include <optional>

namespace korvane {

class ProviderContainer;

// The view model of a node's telemetry card: per kind the time of its newest sample (a kind whose
// samples load or failed counts as empty), whether the node can be asked now (the radio can send
// and the node is on the radio), and the requests. Keeps nothing of its own; follows the four
// kinds' samples, the node's row and the send ability. Made by QML (the container is found
// through the engine when the component is complete) or by C++. Lives on the UI thread.
class KORVANE_APP_EXPORT TelemetrySectionModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The node (0…4294967295; -1 for none).
    Q_PROPERTY(double nodeNum READ nodeNum WRITE setNodeNum NOTIFY nodeNumChanged)
    // Per kind with samples, in kind order: "kind" (its enum name), "title", "subtitle" (how long
    // ago the newest sample was taken) and "location" (its telemetry page).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString requestSubtitle READ requestSubtitle NOTIFY changed)
    Q_PROPERTY(bool canRequest READ canRequest NOTIFY changed)
    // The request menu: the four kinds' labels, then "Локальная статистика".
    Q_PROPERTY(QStringList menuLabels READ menuLabels CONSTANT)

public:
    explicit TelemetrySectionModel(QObject* parent = nullptr);
    TelemetrySectionModel(ProviderContainer& container, QObject* parent = nullptr);
    ~TelemetrySectionModel() override;

    void classBegin() override { }
    void componentComplete() override;

    double nodeNum() const { return m_nodeNum; }
    void setNodeNum(double nodeNum);
    QVariantList rows() const;
    QString requestSubtitle() const;
    bool canRequest() const { return m_canSend && m_node && m_node->onRadio(); }
    static QStringList menuLabels();

    // Runs the menu entry `entry`: 0…3 ask for that kind, 4 for the local statistics. Nothing
    // while the node cannot be asked.
    Q_INVOKABLE void request(int entry);

Q_SIGNALS:
    void nodeNumChanged();
    void changed();

private:
    void attach(ProviderContainer& container);
    void subscribe();

    QPointer<ProviderContainer> m_container;
    double m_nodeNum = -1;
    ProviderSubscription m_sendSubscription;
    ProviderSubscription m_nodeSubscription;
    std::array<ProviderSubscription, 4> m_kindSubscriptions;
    std::array<std::optional<QDateTime>, 4> m_newest;
    std::optional<Node> m_node;
    bool m_canSend = false;
};

} // namespace korvane
