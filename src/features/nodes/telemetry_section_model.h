#pragma once

#include "app/provider_subscription.h"
#include "data/database/nodes_table.h"
#include "data/mesh/telemetry_kind.h"
#include "ui/kit/keyed_list_model.h"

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

// The kind rows of a node's telemetry card, keyed by kind, so a row that stays keeps its
// delegate. Roles "kind" (the enum name), "title", "subtitle" (how long ago the newest sample was
// taken) and "location" (the kind's telemetry page).
class KORVANE_APP_EXPORT TelemetrySectionRows : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The telemetry card makes its rows")

public:
    struct Row {
        QString kind;
        QString title;
        QString subtitle;
        QString location;

        friend bool operator==(const Row&, const Row&) = default;
    };
    enum Role { KindRole = Qt::UserRole + 1, TitleRole, SubtitleRole, LocationRole };

    explicit TelemetrySectionRows(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row>& rows() const { return m_rows; }
    void setRows(const QList<Row>& rows);

private:
    QList<Row> m_rows;
};

// The view model of a node's telemetry card: per kind the time of its newest sample (a kind whose
// samples load or failed counts as empty), whether the node can be asked now (the radio can send
// and the node is on the radio), and the requests. Keeps nothing of its own; follows the four
// kinds' samples, the node's row, the send ability and the clock's ticks (for the ages); the
// node's row, which changes at every text heard, and the clock only while its page is on screen
// (`shown`). Made by QML (the container is found through the engine when the component is
// complete) or by C++. Lives on the UI thread.
class KORVANE_APP_EXPORT TelemetrySectionModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The node (0…4294967295; -1 for none).
    Q_PROPERTY(double nodeNum READ nodeNum WRITE setNodeNum NOTIFY nodeNumChanged)
    // Whether the card's page is on screen (true until told otherwise).
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)
    // One row per kind with samples, in kind order.
    Q_PROPERTY(korvane::TelemetrySectionRows* rows READ rows CONSTANT)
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
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    TelemetrySectionRows* rows() { return &m_rows; }
    QString requestSubtitle() const;
    bool canRequest() const { return m_canSend && m_node && m_node->onRadio(); }
    static QStringList menuLabels();

    // Runs the menu entry `entry`: 0…3 ask for that kind, 4 for the local statistics. Nothing
    // while the node cannot be asked.
    Q_INVOKABLE void request(int entry);

Q_SIGNALS:
    void nodeNumChanged();
    void shownChanged();
    void changed();

private:
    void attach(ProviderContainer& container);
    void subscribe();
    // Follows the node's row and the clock while shown, neither otherwise.
    void followShown();
    void refreshRows();

    QPointer<ProviderContainer> m_container;
    double m_nodeNum = -1;
    ProviderSubscription m_sendSubscription;
    ProviderSubscription m_clockSubscription;
    ProviderSubscription m_nodeSubscription;
    std::array<ProviderSubscription, 4> m_kindSubscriptions;
    std::array<std::optional<QDateTime>, 4> m_newest;
    std::optional<Node> m_node;
    bool m_canSend = false;
    bool m_shown = true;
    TelemetrySectionRows m_rows;
};

} // namespace korvane
