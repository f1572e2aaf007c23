#pragma once

#include "app/provider_subscription.h"
#include "data/settings/device_actions.h"
#include "features/settings/admin/own_radio_link.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace korvane {

class ProviderContainer;

// The view model of the administration page: reboot, shutdown, node database reset and the two
// factory resets of the own radio. It follows whether the radio can take commands, the session's
// own node number, the own node's role and the radio's metadata; each command runs through
// DeviceActions::run, one at a time, and ends in exactly one toast. The full device reset also
// ends the radio session.
//
// The node database reset's check box lives here too, so that the rule for the roles whose
// firmware always keeps favourites is one the tests can reach. Made by QML (the container is
// found through the engine) or by C++ with a container. UI thread; a command that completes after
// the page has gone changes and shows nothing.
class KORVANE_APP_EXPORT AdministrationPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The session knows its own node number.
    Q_PROPERTY(bool connected READ isConnected NOTIFY changed)
    // The rows react: the radio can send, the own node is known and no command runs.
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    // The radio's metadata says it can shut down (false while unknown).
    Q_PROPERTY(bool canShutdown READ canShutdown NOTIFY changed)
    // The own node's device role number, 0 without a row.
    Q_PROPERTY(int role READ role NOTIFY changed)
    // The reset dialog's check box: its value, and whether the role fixes it.
    Q_PROPERTY(bool keepFavorites READ keepFavorites WRITE setKeepFavorites NOTIFY keepChanged)
    Q_PROPERTY(bool keepFavoritesForced READ keepFavoritesForced NOTIFY changed)

public:
    static QString sentText();
    static QString notAcknowledgedText();
    static QString noShutdownText();

    explicit AdministrationPageModel(QObject* parent = nullptr);
    explicit AdministrationPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~AdministrationPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    bool isConnected() const { return m_radio.ownNum().has_value(); }
    bool isEnabled() const { return m_radio.canSend() && m_radio.ownNum() && !m_busy; }
    bool isBusy() const { return m_busy; }
    bool canShutdown() const { return m_canShutdown; }
    int role() const { return m_role; }
    bool keepFavorites() const { return keepFavoritesForced() || m_keepFavorites; }
    void setKeepFavorites(bool keep);
    bool keepFavoritesForced() const { return DeviceActions::roleKeepsFavorites(m_role); }

    // The shutdown row was tapped: true when the view should ask; otherwise the info toast that
    // the radio cannot shut down has been shown (nothing while disabled).
    Q_INVOKABLE bool shutdownWanted();
    // The reset dialog opens: its check box starts ticked.
    Q_INVOKABLE void prepareNodeDbReset();

    // The commands, after the user's yes; nothing while disabled.
    Q_INVOKABLE void reboot();
    Q_INVOKABLE void shutdown();
    // With the check box's value.
    Q_INVOKABLE void resetNodeDb();
    Q_INVOKABLE void resetConfig();
    // Ends the radio session once the command has run.
    Q_INVOKABLE void resetDevice();

Q_SIGNALS:
    void changed();
    void keepChanged();

private:
    void attach(ProviderContainer& container);
    void setBusy(bool busy);
    QCoro::Task<void> runTask(DeviceAction action, bool keepFavorites);

    QPointer<ProviderContainer> m_container;
    OwnRadioLink m_radio;
    bool m_canShutdown = false;
    int m_role = 0;
    bool m_busy = false;
    bool m_keepFavorites = true;
    ProviderSubscription m_ownNodeSubscription;
    ProviderSubscription m_deviceSubscription;
};

} // namespace korvane
