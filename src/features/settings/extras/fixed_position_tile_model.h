#pragma once

#include "app/provider_subscription.h"
#include "data/database/nodes_table.h"
#include "data/mesh/position_fix.h"

#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"
#include "meshtastic/mesh.pb.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace korvane {

class ProviderContainer;

// The view model of the fixed position card of the position settings: switches the radio's fixed
// position on and off and sets it from the computer's location or by hand (the picker page,
// opened through the router, closes with a fix). Every change goes to the radio at once as an
// admin command, without the section's save; the card follows the position section stored for
// the radio (not the form), which the command updates once the radio acknowledges it.
//
// Switching on only marks the card pending (nothing is sent until a source is chosen) until the
// stored section has the flag; switching off asks first (removalAsked) while the radio has a fixed
// position, and otherwise only clears the pending mark. While a command runs every action is
// ignored. A failure or an unacknowledged command ends in an error toast; success shows none. Made
// by QML (the container is found through the engine) or by C++ with a container. UI thread; a
// command that completes after the card has gone changes and shows nothing.
class KORVANE_APP_EXPORT FixedPositionTileModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The stored section's fixed position flag.
    Q_PROPERTY(bool fixedPosition READ hasFixedPosition NOTIFY changed)
    // Switched on, but no position sent yet.
    Q_PROPERTY(bool pending READ isPending NOTIFY changed)
    // A command runs.
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    // The switch: the stored flag or pending.
    Q_PROPERTY(bool checked READ isChecked NOTIFY changed)
    // The radio can take commands and none runs.
    Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    // The view name of the picker page.
    static QString pickerView();
    static QString pendingSubtitle();
    static QString fixedSubtitle();
    static QString notAcknowledgedText();

    explicit FixedPositionTileModel(QObject* parent = nullptr);
    explicit FixedPositionTileModel(ProviderContainer& container, QObject* parent = nullptr);
    ~FixedPositionTileModel() override;

    void classBegin() override { }
    void componentComplete() override;

    bool hasFixedPosition() const { return m_stored.fixed_position(); }
    bool isPending() const { return m_pending; }
    bool isBusy() const { return m_busy; }
    bool isChecked() const { return hasFixedPosition() || m_pending; }
    bool controlsEnabled() const { return m_canSend && !m_busy; }
    QString subtitle() const;

    // The switch was flipped to `on`.
    Q_INVOKABLE void toggle(bool on);
    // The user confirmed the removal: sends it.
    Q_INVOKABLE void remove();
    // Takes the computer's location and sends it.
    Q_INVOKABLE void fromPhone();
    // Opens the picker at the own node's position; sends the fix it closes with.
    Q_INVOKABLE void manual();

    // The position message of a fix set by hand.
    static meshtastic::Position manualPosition(const PositionFix& fix);

Q_SIGNALS:
    void changed();
    // Switching off needs the user's yes: the view asks and calls remove() on yes.
    void removalAsked();

private:
    void attach(ProviderContainer& container);
    bool acting() const;
    void setBusy(bool busy);
    void setPending(bool pending);
    // Runs the command with the position `source` yields (none removes the fixed position).
    QCoro::Task<void> send(QCoro::Task<std::optional<meshtastic::Position>> source);

    QPointer<ProviderContainer> m_container;
    meshtastic::Config_PositionConfig m_stored;
    bool m_canSend = false;
    bool m_pending = false;
    bool m_busy = false;
    // Followed so that the picker opens where the own node is now.
    std::optional<Node> m_ownNode;
    ProviderSubscription m_storedSubscription;
    ProviderSubscription m_ownNodeSubscription;
    ProviderSubscription m_canSendSubscription;
};

} // namespace korvane
