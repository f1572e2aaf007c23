#pragma once

#include "app/async_value.h"
#include "app/provider_subscription.h"
#include "data/database/nodes_table.h"
#include "data/mesh/node_position.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqml.h>

#include <memory>
#include <optional>

namespace korvane {

class AppRouter;
class NodeActions;
class ProviderContainer;

// The view model of one node's page (the route "/node/<num>" and the node list's detail pane):
// the body's state, the header, the board, details, position and note cards, and everything the
// action cards offer with whether it is enabled now. Every value comes from providers (the
// node's row, the own node's row, whether the radio can send, the mute and note settings, the
// position rules, whether a direct chat exists), so the page follows the database live; the
// mirror's full record of a node it only partly knows is fetched while the page shows it.
// Commands go through runNodeAction, so their toast appears even after the page is gone. While
// the page is not on screen (a page above it, or the node list's tab not shown, `shown` false)
// it follows neither the node rows, which change at every text heard, nor the clock; shown again,
// it keeps what it showed until they are read.
// Made by QML (the container is found through the engine) or by C++ with a container. UI thread.
class KORVANE_APP_EXPORT NodeDetailModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The node shown; -1 (or anything outside 0…4294967295) shows nothing found.
    Q_PROPERTY(double nodeNum READ nodeNum WRITE setNodeNum NOTIFY nodeNumChanged)
    // Whether the page is on screen (true until told otherwise).
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)

    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool found READ isFound NOTIFY changed)
    // The long name, or the node id text while there is none (or no row).
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool own READ isOwn NOTIFY changed)

    Q_PROPERTY(QString shortName READ shortName NOTIFY changed)
    // The short name, two spaces and the node id text.
    Q_PROPERTY(QString idLine READ idLine NOTIFY changed)
    // Last heard, hops and MQTT joined by " · "; empty when none applies.
    Q_PROPERTY(QString factsLine READ factsLine NOTIFY changed)
    Q_PROPERTY(bool favorite READ isFavorite NOTIFY changed)
    Q_PROPERTY(bool ignored READ isIgnored NOTIFY changed)
    Q_PROPERTY(bool keyMismatch READ keyMismatch NOTIFY changed)

    // The board card: none without a catalog row.
    Q_PROPERTY(bool hasBoard READ hasBoard NOTIFY changed)
    Q_PROPERTY(QString boardTitle READ boardTitle NOTIFY changed)
    Q_PROPERTY(QString boardName READ boardName NOTIFY changed)
    Q_PROPERTY(QString boardDescription READ boardDescription NOTIFY changed)
    Q_PROPERTY(QStringList boardImages READ boardImages NOTIFY changed)

    // The details as InfoGrid items ({ label, value }), in order.
    Q_PROPERTY(QVariantList details READ details NOTIFY changed)
    // The public key in standard Base64; empty without a key.
    Q_PROPERTY(QString publicKeyText READ publicKeyText NOTIFY changed)

    Q_PROPERTY(bool hasPosition READ hasPosition NOTIFY changed)
    Q_PROPERTY(double latitude READ latitude NOTIFY changed)
    Q_PROPERTY(double longitude READ longitude NOTIFY changed)
    // Both coordinates with five decimals, ", " between.
    Q_PROPERTY(QString positionTitle READ positionTitle NOTIFY changed)
    // The point's note, or the radio point's altitude; may be empty.
    Q_PROPERTY(QString positionSubtitle READ positionSubtitle NOTIFY changed)
    // Distance and bearing from the own node; empty on the own page and without an own point.
    Q_PROPERTY(QString ownDistanceText READ ownDistanceText NOTIFY changed)

    Q_PROPERTY(QString note READ note NOTIFY changed)

    // The radio can send and the node is on the radio.
    Q_PROPERTY(bool radioAvailable READ radioAvailable NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
    // "Написать" is offered: the node takes direct messages, or a direct chat with it exists.
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
    // The own node has a point and the radio is available.
    Q_PROPERTY(bool canExchangePosition READ canExchangePosition NOTIFY changed)
    // The node has a point on the map (without correction or zones).
    Q_PROPERTY(bool canGoToMap READ canGoToMap NOTIFY changed)
    // The node's contact link; empty when it has none (also while no web address is known).
    Q_PROPERTY(QString contactLink READ contactLink NOTIFY changed)
    // The web address contact links are written for: the build's project web address unless set.
    Q_PROPERTY(QString siteAddress READ siteAddress WRITE setSiteAddress NOTIFY changed)
    Q_PROPERTY(bool muted READ isMuted NOTIFY changed)
    // The own node's card: shown at all, and whether its position broadcast is enabled.
    Q_PROPERTY(bool ownCardShown READ ownCardShown NOTIFY changed)
    Q_PROPERTY(bool ownHasPosition READ ownHasPosition NOTIFY changed)
    // The delete button: another node, the radio can send and the node is on it.
    Q_PROPERTY(bool deleteShown READ deleteShown NOTIFY changed)

public:
    explicit NodeDetailModel(QObject* parent = nullptr);
    NodeDetailModel(ProviderContainer& container, QObject* parent = nullptr);
    ~NodeDetailModel() override;

    void classBegin() override { }
    void componentComplete() override;

    double nodeNum() const { return m_nodeNum; }
    void setNodeNum(double num);
    bool isShown() const { return m_shown; }
    void setShown(bool shown);

    bool isLoading() const;
    QString errorText() const { return m_node.errorText(); }
    bool isFound() const { return m_row.has_value(); }
    QString title() const;
    bool isOwn() const;
    QString shortName() const;
    QString idLine() const;
    QString factsLine() const;
    bool isFavorite() const { return m_row && m_row->isFavorite(); }
    bool isIgnored() const { return m_row && m_row->isIgnored(); }
    bool keyMismatch() const { return m_row && m_row->newPublicKey().has_value(); }
    bool hasBoard() const;
    QString boardTitle() const;
    QString boardName() const;
    QString boardDescription() const;
    QStringList boardImages() const;
    QVariantList details() const;
    QString publicKeyText() const;
    bool hasPosition() const { return m_position.has_value(); }
    double latitude() const { return m_position ? m_position->lat : 0; }
    double longitude() const { return m_position ? m_position->lon : 0; }
    QString positionTitle() const;
    QString positionSubtitle() const;
    QString ownDistanceText() const;
    QString note() const { return m_note; }
    bool radioAvailable() const { return m_canSend && m_row && m_row->onRadio(); }
    bool canSend() const { return m_canSend; }
    bool canWrite() const;
    bool canExchangePosition() const;
    bool canGoToMap() const;
    QString contactLink() const;
    QString siteAddress() const { return m_siteAddress; }
    void setSiteAddress(const QString& address);
    bool isMuted() const { return m_muted; }
    bool ownCardShown() const;
    bool ownHasPosition() const;
    bool deleteShown() const { return m_row && !isOwn() && radioAvailable(); }

    // The facts line of the header for `node` at `now`.
    static QString factsLineOf(const Node& node, const QDateTime& now);
    // The details rows for `node` at `now`, each a pair of label and value.
    static QList<std::pair<QString, QString>> detailRowsOf(const Node& node, const QDateTime& now);
    // The subtitle of the position tile.
    static QString positionSubtitleOf(
        const Node& node, const ShownPosition& position, const QDateTime& now);

    // The commands; each ends in one toast.
    Q_INVOKABLE void traceroute();
    Q_INVOKABLE void exchangeNodeInfo();
    Q_INVOKABLE void exchangePosition();
    Q_INVOKABLE void setFavorite(bool on);
    Q_INVOKABLE void setIgnored(bool on);
    Q_INVOKABLE void remove();
    Q_INVOKABLE void broadcastNodeInfo();
    Q_INVOKABLE void broadcastPosition();
    // Writes the mute setting of the node.
    Q_INVOKABLE void setMuted(bool on);
    // Stores `text` trimmed as the node's note.
    Q_INVOKABLE void saveNote(const QString& text);
    // Opens the direct chat with the node in place of the current location.
    Q_INVOKABLE void write(korvane::AppRouter* router);
    // Centres the map on the node next and shows the map in place of the current location.
    Q_INVOKABLE void goToMap(korvane::AppRouter* router);
    // The clipboard writes with their toasts.
    Q_INVOKABLE void copyPublicKey();
    Q_INVOKABLE void copyCoordinates();
    Q_INVOKABLE void copyContactLink();
    // Hands the point to the desktop's map program; an error toast when none takes it.
    Q_INVOKABLE void openInMaps();

Q_SIGNALS:
    void nodeNumChanged();
    void shownChanged();
    void changed();

private:
    void attach(ProviderContainer& container);
    void follow();
    // Follows what changes with the traffic (the node's and the own node's rows, the clock)
    // while the page is shown, none of it otherwise.
    void followShown();
    void refresh();
    void followMirrorDetail();
    std::optional<quint32> validNum() const;
    std::shared_ptr<NodeActions> actions() const;

    QPointer<ProviderContainer> m_container;
    double m_nodeNum = -1;

    ProviderSubscription m_nodeSubscription;
    ProviderSubscription m_ownSubscription;
    ProviderSubscription m_canSendSubscription;
    ProviderSubscription m_rulesSubscription;
    ProviderSubscription m_clockSubscription;
    ProviderSubscription m_mutedSubscription;
    ProviderSubscription m_noteSubscription;
    ProviderSubscription m_directChatSubscription;
    ProviderSubscription m_mirrorDetailSubscription;

    AsyncValue<std::optional<Node>> m_node;
    std::optional<Node> m_row;
    std::optional<Node> m_ownRow;
    std::optional<ShownPosition> m_position;
    PositionRules m_rules;
    QDateTime m_now;
    bool m_canSend = false;
    bool m_muted = false;
    bool m_hasDirectChat = false;
    QString m_note;
    QString m_siteAddress;
    bool m_attaching = false;
    bool m_shown = true;
};

} // namespace korvane
