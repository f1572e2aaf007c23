#pragma once

#include "app/provider_subscription.h"
#include "core/async/clock.h"
#include "core/radio/endpoint.h"
#include "core/radio/radio_state.h"
#include "core/transport/ble_scanner.h"
#include "core/transport/net_node.h"
#include "core/transport/serial_port_info.h"
#include "data/mesh/radio_stats.h"
#include "features/connection/connection_row_model.h"

#include "korvane_app_export.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqml.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

class NetDiscovery;
class ProviderContainer;
class RadioSession;
class RecentConnection;

// The view model of the connection screen, one per open page: the radio link's state and
// counters, the own radio's statistics, the recent connections with the start-up switch, the
// radios found on the local network, a Bluetooth LE scan for the mesh service, the serial ports,
// and the one connect path every list and the host field use (it stops a running scan and
// discovery first, then hands the target to the radio session). Connecting, reconnecting and
// their failures are the session's; this page only starts and stops searches.
//
// Made by QML (the container is found through the engine when the component is complete) or by
// C++ with a container. Owns its subscriptions, the 1-second repaint timer, the discovery and the
// device list; results that arrive after it is gone are dropped. While its page is not on screen
// (another tab kept it, `shown` false) it follows neither the statistics, which read every node
// again after each text the mesh sends, nor the clock; shown again, it reads them afresh and keeps
// the figures it had until they come. Lives on the UI thread.
class KORVANE_APP_EXPORT ConnectionPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // Whether the page is on screen (true until told otherwise).
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)
    // The "Нода" card.
    Q_PROPERTY(QString stateName READ stateName NOTIFY statusChanged)
    Q_PROPERTY(QString stateLabel READ stateLabel NOTIFY statusChanged)
    Q_PROPERTY(QColor stateColor READ stateColor NOTIFY statusChanged)
    Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY statusChanged)
    Q_PROPERTY(QString title READ title NOTIFY statusChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY statusChanged)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY statusChanged)
    Q_PROPERTY(bool canDisconnect READ canDisconnect NOTIFY statusChanged)
    Q_PROPERTY(bool autoReconnect READ autoReconnect NOTIFY statusChanged)
    Q_PROPERTY(QString connectedForText READ connectedForText NOTIFY metricsChanged)
    Q_PROPERTY(QString lastRxText READ lastRxText NOTIFY metricsChanged)
    Q_PROPERTY(QString packetsText READ packetsText NOTIFY metricsChanged)
    Q_PROPERTY(QString disconnectsText READ disconnectsText NOTIFY metricsChanged)
    Q_PROPERTY(bool hasStats READ hasStats NOTIFY statsChanged)
    Q_PROPERTY(QString nodeCountText READ nodeCountText NOTIFY statsChanged)
    Q_PROPERTY(QString onlineText READ onlineText NOTIFY statsChanged)
    Q_PROPERTY(QString channelsText READ channelsText NOTIFY statsChanged)
    Q_PROPERTY(QString batteryText READ batteryText NOTIFY statsChanged)
    Q_PROPERTY(bool onMains READ onMains NOTIFY statsChanged)
    Q_PROPERTY(QString chUtilText READ chUtilText NOTIFY statsChanged)
    Q_PROPERTY(QString airUtilText READ airUtilText NOTIFY statsChanged)
    // The "Недавние" card.
    Q_PROPERTY(bool autoConnect READ autoConnect NOTIFY autoConnectChanged)
    Q_PROPERTY(korvane::ConnectionRowModel* recent READ recent CONSTANT)
    // The "Wi-Fi (TCP)" card.
    Q_PROPERTY(bool discovering READ isDiscovering NOTIFY netChanged)
    Q_PROPERTY(QString netError READ netError NOTIFY netChanged)
    Q_PROPERTY(korvane::ConnectionRowModel* netNodes READ netNodes CONSTANT)
    // The "Bluetooth" card.
    Q_PROPERTY(bool scanning READ isScanning NOTIFY scanChanged)
    Q_PROPERTY(QString scanError READ scanError NOTIFY scanChanged)
    Q_PROPERTY(korvane::ConnectionRowModel* bleDevices READ bleDevices CONSTANT)
    // The "USB (Serial)" card.
    Q_PROPERTY(QString serialHeadText READ serialHeadText NOTIFY serialChanged)
    Q_PROPERTY(QString serialError READ serialError NOTIFY serialChanged)
    Q_PROPERTY(korvane::ConnectionRowModel* serialPorts READ serialPorts CONSTANT)

public:
    explicit ConnectionPageModel(QObject* parent = nullptr);
    ConnectionPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~ConnectionPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    bool isShown() const { return m_shown; }
    void setShown(bool shown);

    QString stateName() const;
    QString stateLabel() const;
    QColor stateColor() const;
    bool hasTarget() const;
    QString title() const;
    QString subtitle() const;
    bool canConnect() const;
    bool canDisconnect() const;
    bool autoReconnect() const;
    QString connectedForText() const;
    QString lastRxText() const;
    QString packetsText() const;
    QString disconnectsText() const;

    bool hasStats() const { return m_stats.has_value(); }
    QString nodeCountText() const;
    QString onlineText() const;
    QString channelsText() const;
    QString batteryText() const;
    bool onMains() const;
    QString chUtilText() const;
    QString airUtilText() const;

    bool autoConnect() const { return m_autoConnect; }
    ConnectionRowModel* recent() { return &m_recent; }

    bool isDiscovering() const;
    QString netError() const { return m_netError; }
    ConnectionRowModel* netNodes() { return &m_netNodes; }

    bool isScanning() const { return m_scanning; }
    QString scanError() const { return m_scanError; }
    ConnectionRowModel* bleDevices() { return &m_bleDevices; }

    QString serialHeadText() const;
    QString serialError() const { return m_serialError; }
    ConnectionRowModel* serialPorts() { return &m_serialPorts; }

    // "Подключить" of the status card: one more attempt at the session's target.
    Q_INVOKABLE void reconnect();
    // "Отключить": the user's disconnect.
    Q_INVOKABLE void disconnectRadio();
    Q_INVOKABLE void setAutoReconnect(bool on);
    Q_INVOKABLE void setAutoConnect(bool on);
    Q_INVOKABLE void forgetRecent(const QString& key);
    // Taps on the rows of the lists, by row key; an unknown key does nothing.
    Q_INVOKABLE void connectRecent(const QString& key);
    Q_INVOKABLE void connectNetNode(const QString& key);
    Q_INVOKABLE void connectBleDevice(const QString& key);
    Q_INVOKABLE void connectSerialPort(const QString& key);
    // The host field's "Подключить": connects to the typed host; an empty text does nothing.
    Q_INVOKABLE void connectTcp(const QString& text);
    Q_INVOKABLE void toggleNet();
    Q_INVOKABLE void toggleScan();
    Q_INVOKABLE void refreshSerial();
    // The "Журнал" row: asks the page's host to open the journal ("/connection/journal").
    Q_INVOKABLE void openJournal();

    // The single connect path; completes when the session's connect call completes.
    QCoro::Task<void> connectEndpoint(Endpoint endpoint);
    QCoro::Task<void> toggleScanTask();
    QCoro::Task<void> toggleNetTask();
    QCoro::Task<void> refreshSerialTask();

    // The address typed into the host field as the stored "host:port" ("[host]:port" when the
    // host holds ":"), the port 4403 when none or not a number; none for an empty text.
    static std::optional<QString> tcpAddressOf(const QString& text);
    // "—" when absent, else the value with one decimal and "%".
    static QString percentText(const std::optional<double>& value);
    static QString batteryTextOf(const std::optional<qint64>& level);
    // The texts of one recent connection: title, then the subtitle lines.
    static ConnectionRowModel::Row recentRow(const RecentConnection& connection);
    static ConnectionRowModel::Row bleRow(const BleScanResult& result);
    static ConnectionRowModel::Row netRow(const NetNode& node);
    static ConnectionRowModel::Row serialRow(const SerialPortInfo& port);

    // Where the route the "Журнал" row goes to.
    static QString journalLocation();

Q_SIGNALS:
    void shownChanged();
    void statusChanged();
    void metricsChanged();
    void statsChanged();
    void autoConnectChanged();
    void netChanged();
    void scanChanged();
    void serialChanged();
    // The "Журнал" row was tapped; the shell navigates (replacing) to `location`.
    void journalRequested(const QString& location);

private:
    void attach(ProviderContainer& container);
    // Follows the statistics and the clock while the page is shown, neither otherwise.
    void followShown();
    void onScanResult(const BleScanResult& result);
    void setNetNodes(const QList<NetNode>& nodes);
    void setScanning(bool on);
    BleScanner* scanner() const;

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<RadioSession> m_session;
    Clock* m_clock = &Clock::system();
    ProviderSubscription m_radioSubscription;
    ProviderSubscription m_statsSubscription;
    ProviderSubscription m_recentSubscription;
    ProviderSubscription m_autoConnectSubscription;
    TimerPtr m_repaint;

    std::optional<RadioStats> m_stats;
    bool m_shown = true;
    // Following the statistics again after the page was hidden: the first reading is on its way.
    bool m_statsReturning = false;
    bool m_autoConnect = true;
    ConnectionRowModel m_recent;

    NetDiscovery* m_discovery = nullptr;
    QString m_netError;
    ConnectionRowModel m_netNodes;

    QList<BleScanResult> m_devices; // first sighting order
    QMetaObject::Connection m_scanSubscription;
    bool m_scanning = false;
    QString m_scanError;
    ConnectionRowModel m_bleDevices;

    std::optional<QList<SerialPortInfo>> m_ports;
    QString m_serialError;
    ConnectionRowModel m_serialPorts;
    quint64 m_serialListing = 0;
};

} // namespace korvane
