/*
 * Feeds a connection screen from shared providers and from three searches: network discovery, a
 * Bluetooth scan and a serial port listing. attach() wires the session, the recent connections and
 * the automatic-connect setting, which the page repeats as texts, flags and row models with change
 * signals. Each search fills its own row model, and a chosen row's endpoint goes through
 * connectEndpoint() to the session. The long operations are coroutines that can outlive the page,
 * so they hold a guarded pointer to it and check that after a wait before touching members again.
 */
#include "features/connection/connection_page_model.h"

#include "app/core_providers.h"
#include "app/link_level.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "app/radio_stats_provider.h"
#include "app/settings_access.h"
#include "core/common/error.h"
#include "core/common/number_text.h"
#include "core/proto/mesh.h"
#include "core/radio/radio_session.h"
#include "core/transport/ble_transport.h"
#include "core/transport/net_discovery.h"
#include "data/database/app_database.h"

#include <QQmlEngine>
#include <QtConcurrent>

#include <utility>

#include <QCoroFuture>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr std::chrono::seconds repaintPeriod { 1 };

    // "BLE", "TCP" or "USB"; a kind this version does not know shows as stored.
    QString kindLabel(const QString& kind)
    {
        const std::optional<EndpointKind> known = endpointKindFromName(kind);
        if (!known)
            return kind;
        switch (*known) {
        case EndpointKind::ble:
            return u"BLE"_s;
        case EndpointKind::tcp:
            return u"TCP"_s;
        case EndpointKind::serial:
            return u"USB"_s;
        }
        return kind;
    }

    // A listing and, when it failed, the reason (QtConcurrent carries only QException across).
    struct PortListing {
        QList<SerialPortInfo> ports;
        QString failure;
        // Kept apart from the text, so that a failure with an empty message still counts as one.
        bool failed = false;
    };

    QString kindIcon(std::optional<EndpointKind> kind)
    {
        if (!kind)
            return u"help_outline"_s;
        switch (*kind) {
        case EndpointKind::ble:
            return u"bluetooth"_s;
        case EndpointKind::tcp:
            return u"wifi"_s;
        case EndpointKind::serial:
            return u"usb"_s;
        }
        return u"help_outline"_s;
    }

    QString recentKey(const QString& kind, const QString& address)
    {
        // The kind must hold no line break, because forgetRecent() and connectRecent() split the
        // key at the first one. The address may hold some: "k\na\nb" splits into "k" and "a\nb".
        return kind + u'\n' + address;
    }

    QString durationSince(const std::optional<QDateTime>& since, const QDateTime& now)
    {
        if (!since)
            return u"—"_s;
        // Computed from the clock at each call, so the text only moves on screen when
        // metricsChanged makes QML read it again.
        return formatDuration(std::chrono::milliseconds(since->msecsTo(now)));
    }

} // namespace

ConnectionPageModel::ConnectionPageModel(QObject* parent)
    : QObject(parent)
{
}

ConnectionPageModel::ConnectionPageModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

ConnectionPageModel::~ConnectionPageModel()
{
    // The timer's callback captures the bare page pointer, so it must not fire once destruction
    // has begun.
    if (m_repaint)
        m_repaint->cancel();
    QObject::disconnect(m_scanSubscription);
    // Neither is awaited: the page is gone, nothing waits for the outcome.
    if (m_discovery)
        m_discovery->stop();
    if (m_scanning) {
        if (BleScanner* ble = scanner())
            ble->stopScan();
    }
}

void ConnectionPageModel::componentComplete()
{
    // A page built with a container is attached already; attaching again would create a second
    // discovery object and subscribe anew.
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ConnectionPageModel::attach(ProviderContainer& container)
{
    m_container = &container;
    // The clock has to be in place before followShown() runs below, as that starts the repaint
    // timer on it.
    m_clock = container.read(timeSourceProvider);
    m_session = container.read(radioProvider);

    const PlatformServices* services = container.read(platformServicesProvider);
    // With no DNS-SD service from the platform, the discovery object is built without one. Either
    // way the page is its parent and destroys it.
    m_discovery = services && services->dnsSd() ? new NetDiscovery(services->dnsSd(), this)
                                                : new NetDiscovery(this);
    QObject::connect(
        m_discovery, &NetDiscovery::runningChanged, this, &ConnectionPageModel::netChanged);

    // m_session is replaced before the signals go out, because the getters that QML reads in
    // response use it. The session read above is announced by the two signals at the end of
    // attach().
    m_radioSubscription
        = container.listen(radioProvider, [this](const std::shared_ptr<RadioSession>& session) {
              m_session = session;
              Q_EMIT statusChanged();
              Q_EMIT metricsChanged();
          });
    m_recentSubscription = container.listen(
        recentConnectionsProvider,
        [this](const AsyncValue<QList<RecentConnection>>& recent) {
            // A reading without a value gives an empty list, which clears the rows.
            QList<ConnectionRowModel::Row> rows;
            for (const RecentConnection& connection : recent.valueOr({}))
                rows << recentRow(connection);
            m_recent.setRows(rows);
        },
        true);
    m_autoConnectSubscription = container.listen(
        autoConnectProvider,
        [this](const bool& on) {
            if (on == m_autoConnect)
                return;
            m_autoConnect = on;
            Q_EMIT autoConnectChanged();
        },
        true);

    followShown();
    Q_EMIT statusChanged();
    Q_EMIT metricsChanged();
    refreshSerial();
}

void ConnectionPageModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    // Set before followShown(), which reads it. When QML sets the property before a container is
    // attached, only the flag is stored, and attach() calls followShown() later to act on it.
    m_shown = shown;
    followShown();
    // The times went on meanwhile.
    if (shown)
        Q_EMIT metricsChanged();
    Q_EMIT shownChanged();
}

void ConnectionPageModel::followShown()
{
    if (!m_container || m_container->isDisposed())
        return;
    // m_stats is left untouched, so the card still has its old figures when the page comes back.
    if (!m_shown) {
        m_statsSubscription.reset();
        m_repaint.reset();
        return;
    }
    // Timer and subscription are each created only when missing, so calling this again while the
    // page is shown does not double them.
    if (!m_repaint)
        m_repaint = m_clock->periodic(repaintPeriod, [this] { Q_EMIT metricsChanged(); });
    if (m_statsSubscription.isActive())
        return;
    // Read afresh after the page was hidden: the figures it had stay until the new ones come.
    m_statsReturning = m_stats.has_value();
    // The returning flag is set before subscribing, because the callback consults it on its first
    // run.
    m_statsSubscription = m_container->listen(
        radioStatsProvider,
        [this](const AsyncValue<RadioStats>& stats) {
            // Loading for want of an own node number is no reading on its way.
            const bool reading = stats.isLoading() && !stats.hasValue() && m_session
                && m_session->myNodeNum().has_value();
            // exchange() drops the flag on every call, and a reading still on its way puts it back
            // and leaves the old figures alone. Anything else is taken over, including a state
            // without a value, which empties the card; old figures therefore do not linger once
            // the radio has no node number.
            if (std::exchange(m_statsReturning, false) && reading) {
                m_statsReturning = true;
                return;
            }
            const std::optional<RadioStats> next = stats.maybeValue();
            if (next == m_stats)
                return;
            m_stats = next;
            Q_EMIT statsChanged();
        },
        true);
}

// --- the status card

QString ConnectionPageModel::stateName() const
{
    return radioStateName(m_session ? m_session->state() : RadioState::idle);
}

QString ConnectionPageModel::stateLabel() const
{
    // The same words as the navigation rail's state tooltip.
    return radioStateText(m_session ? m_session->state() : RadioState::idle);
}

QColor ConnectionPageModel::stateColor() const
{
    return radioStateColor(m_session ? m_session->state() : RadioState::idle);
}

bool ConnectionPageModel::hasTarget() const { return m_session && m_session->target(); }

QString ConnectionPageModel::title() const
{
    return hasTarget() ? m_session->target()->title() : stateLabel();
}

QString ConnectionPageModel::subtitle() const
{
    if (!hasTarget())
        return {};
    const std::optional<quint32>& own = m_session->myNodeNum();
    // Until the session knows its own node number, the state stands alone without the separator.
    return own ? proto::nodeIdString(*own) + u" · "_s + stateLabel() : stateLabel();
}

bool ConnectionPageModel::canConnect() const
{
    // With a target, exactly one of canConnect() and canDisconnect() is true: idle offers
    // connecting, and every other state, an attempt in progress included, offers disconnecting.
    // Without a target both are false.
    return hasTarget() && m_session->state() == RadioState::idle;
}

bool ConnectionPageModel::canDisconnect() const
{
    return hasTarget() && m_session->state() != RadioState::idle;
}

bool ConnectionPageModel::autoReconnect() const
{
    return m_session ? m_session->autoReconnect() : true;
}

QString ConnectionPageModel::connectedForText() const
{
    return m_session ? durationSince(m_session->connectedSince(), m_clock->now()) : u"—"_s;
}

QString ConnectionPageModel::lastRxText() const
{
    return m_session ? durationSince(m_session->lastRxAt(), m_clock->now()) : u"—"_s;
}

QString ConnectionPageModel::packetsText() const
{
    return QString::number(m_session ? m_session->packetsReceived() : 0);
}

QString ConnectionPageModel::disconnectsText() const
{
    return QString::number(m_session ? m_session->disconnects() : 0);
}

void ConnectionPageModel::reconnect()
{
    if (m_session)
        m_session->reconnect();
}

void ConnectionPageModel::disconnectRadio()
{
    if (m_session)
        m_session->disconnect(false);
}

void ConnectionPageModel::setAutoReconnect(bool on)
{
    // The qualified name reaches the free function of the namespace; unqualified, the call would
    // find this method instead.
    if (m_container && !m_container->isDisposed())
        korvane::setAutoReconnect(*m_container, on);
}

// --- statistics

QString ConnectionPageModel::percentText(const std::optional<double>& value)
{
    return value ? formatDecimal(*value, 1, u'.') + u'%' : u"—"_s;
}

QString ConnectionPageModel::batteryTextOf(const std::optional<qint64>& level)
{
    if (!level)
        return u"—"_s;
    // Levels above 100 stand for mains power: 100 gives "100%", 101 gives "Сеть". onMains() uses
    // the same limit, and the two must change together.
    return *level > 100 ? u"Сеть"_s : QString::number(*level) + u'%';
}

QString ConnectionPageModel::nodeCountText() const
{
    return m_stats ? QString::number(m_stats->nodeCount()) : QString();
}

QString ConnectionPageModel::onlineText() const
{
    return m_stats ? QString::number(m_stats->heardCount()) : QString();
}

QString ConnectionPageModel::channelsText() const
{
    return m_stats ? QString::number(m_stats->channelCount()) : QString();
}

QString ConnectionPageModel::batteryText() const
{
    // An empty text means there are no statistics at all, while "—" means there are some but
    // without this value. The two utilisation texts below follow the same rule.
    return m_stats ? batteryTextOf(m_stats->battery()) : QString();
}

bool ConnectionPageModel::onMains() const
{
    return m_stats && m_stats->battery() && *m_stats->battery() > 100;
}

QString ConnectionPageModel::chUtilText() const
{
    return m_stats ? percentText(m_stats->channelUtil()) : QString();
}

QString ConnectionPageModel::airUtilText() const
{
    return m_stats ? percentText(m_stats->airUtil()) : QString();
}

// --- recent connections

ConnectionRowModel::Row ConnectionPageModel::recentRow(const RecentConnection& connection)
{
    // A TCP connection named "Base" at "host:4403" gets the title "Base" and the subtitle "TCP ·
    // host:4403". Without a name the address becomes the title and the subtitle is just "TCP". A
    // known node number adds a second subtitle line.
    ConnectionRowModel::Row row;
    row.key = recentKey(connection.kind(), connection.address());
    const bool named = !connection.name().isEmpty();
    row.title = named ? connection.name() : connection.address();
    row.subtitle = kindLabel(connection.kind());
    if (named)
        row.subtitle += u" · "_s + connection.address();
    if (connection.nodeNum())
        row.subtitle += u'\n' + proto::nodeIdString(quint32(*connection.nodeNum()));
    const std::optional<EndpointKind> kind = endpointKindFromName(connection.kind());
    row.icon = kindIcon(kind);
    // For an unknown kind the row keeps its default endpoint, which must not be connected to;
    // connectRecent() checks the kind again for that reason.
    if (kind)
        row.endpoint = Endpoint(*kind, connection.address(), connection.name());
    return row;
}

void ConnectionPageModel::setAutoConnect(bool on)
{
    if (!m_container || m_container->isDisposed())
        return;
    // m_autoConnect is not changed here. It follows autoConnectProvider, so the switch shows the
    // setting as the provider reports it.
    saveSetting(*m_container, autoConnectKey(), on ? u"true"_s : u"false"_s);
}

void ConnectionPageModel::forgetRecent(const QString& key)
{
    if (!m_container || m_container->isDisposed())
        return;
    const QString kind = key.section(u'\n', 0, 0);
    // Takes everything after the first line break, so an address that holds further breaks comes
    // back whole.
    const QString address = key.section(u'\n', 1);
    // The row is not removed here; it goes when recentConnectionsProvider reports the new list.
    m_container->read(databaseProvider)->forgetRecent(kind, address);
}

void ConnectionPageModel::connectRecent(const QString& key)
{
    // A stored kind this version does not know has no endpoint and does not connect.
    const std::optional<ConnectionRowModel::Row> row = m_recent.find(key);
    if (row && endpointKindFromName(key.section(u'\n', 0, 0)))
        connectEndpoint(row->endpoint);
}

// --- connecting

QCoro::Task<void> ConnectionPageModel::connectEndpoint(Endpoint endpoint)
{
    // The endpoint is a parameter by value for the same reason as this guard: the coroutine can be
    // suspended while the caller's row, or the page itself, goes away.
    const QPointer<ConnectionPageModel> guard(this);
    if (m_scanning) {
        if (BleScanner* ble = scanner()) {
            QCoro::Task<void> stopping = ble->stopScan();
            co_await std::move(stopping);
            if (!guard)
                co_return;
        }
        // Reached without a scanner too, so the flag cannot stay on after the service has gone.
        setScanning(false);
    }
    if (m_discovery && m_discovery->isRunning()) {
        QCoro::Task<void> stopping = m_discovery->stop();
        co_await std::move(stopping);
        if (!guard)
            co_return;
    }
    // Looked at only after the waits, since the container may have been disposed of during them.
    const QPointer<ProviderContainer> container = m_container;
    if (!container || container->isDisposed())
        co_return;
    // The local shared pointer keeps this session alive until its connect call completes, even if
    // the provider switches to another one. Nothing after that wait touches the page, so no
    // further guard check is needed.
    const std::shared_ptr<RadioSession> session = container->read(radioProvider);
    QCoro::Task<void> connecting = session->connect(targetOf(*container, endpoint));
    co_await std::move(connecting);
}

std::optional<QString> ConnectionPageModel::tcpAddressOf(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const HostPort hostPort = splitHostPort(trimmed);
    const QString port = QString::number(hostPort.port);
    // A host with colons needs brackets to keep the port apart: host "::1" with port 4403 becomes
    // "[::1]:4403", while "::1:4403" would itself read as an IPv6 address.
    return hostPort.host.contains(u':') ? u"["_s + hostPort.host + u"]:"_s + port
                                        : hostPort.host + u':' + port;
}

void ConnectionPageModel::connectTcp(const QString& text)
{
    if (const std::optional<QString> address = tcpAddressOf(text))
        connectEndpoint(Endpoint(EndpointKind::tcp, *address));
}

// --- LAN discovery

bool ConnectionPageModel::isDiscovering() const { return m_discovery && m_discovery->isRunning(); }

ConnectionRowModel::Row ConnectionPageModel::netRow(const NetNode& node)
{
    // The address serves as row key, subtitle and connection target; the name is only for display.
    const QString address = node.address();
    return { address, node.name, address, u"wifi"_s,
        Endpoint(EndpointKind::tcp, address, node.name) };
}

void ConnectionPageModel::setNetNodes(const QList<NetNode>& nodes)
{
    QList<ConnectionRowModel::Row> rows;
    for (const NetNode& node : nodes)
        rows << netRow(node);
    m_netNodes.setRows(rows);
}

// A QCoro task starts at once and runs on after its handle is dropped, so QML can call this as a
// plain method, while C++ callers can await toggleNetTask().
void ConnectionPageModel::toggleNet() { toggleNetTask(); }

QCoro::Task<void> ConnectionPageModel::toggleNetTask()
{
    const QPointer<ConnectionPageModel> guard(this);
    if (!m_discovery)
        co_return;
    // Stopping leaves the found nodes listed, so they can still be connected to; the next start
    // clears them.
    if (m_discovery->isRunning()) {
        QCoro::Task<void> stopping = m_discovery->stop();
        co_await std::move(stopping);
        if (guard)
            Q_EMIT netChanged();
        co_return;
    }
    m_netError.clear();
    m_netNodes.setRows({});
    Q_EMIT netChanged();
    QString failure;
    bool failed = false;
    try {
        // Captures the guard rather than the bare pointer, so a late report from the discovery
        // finds no page and is dropped.
        NetDiscovery::NodesCallback onNodes = [guard](const QList<NetNode>& nodes) {
            if (guard)
                guard->setNetNodes(nodes);
        };
        QCoro::Task<void> starting = m_discovery->start(std::move(onNodes));
        co_await std::move(starting);
    } catch (...) {
        // The error is only noted here, because C++ does not allow co_await inside a catch
        // handler; the stop that has to be awaited follows after the block.
        failure = errorMessage(std::current_exception());
        failed = true;
    }
    if (!guard)
        co_return;
    if (failed) {
        QCoro::Task<void> stopping = m_discovery->stop();
        co_await std::move(stopping);
        if (!guard)
            co_return;
        m_netError = u"Поиск в сети: "_s + failure;
    }
    Q_EMIT netChanged();
}

// --- Bluetooth

BleScanner* ConnectionPageModel::scanner() const
{
    // Asked for afresh on each use instead of being stored. The result is null when the container
    // is gone or disposed of, or when the platform has no services or no scanner, and callers must
    // check for that.
    if (!m_container || m_container->isDisposed())
        return nullptr;
    const PlatformServices* services = m_container->read(platformServicesProvider);
    return services ? services->bleScanner() : nullptr;
}

void ConnectionPageModel::setScanning(bool on)
{
    if (m_scanning == on)
        return;
    m_scanning = on;
    Q_EMIT scanChanged();
}

ConnectionRowModel::Row ConnectionPageModel::bleRow(const BleScanResult& result)
{
    // A missing name and an empty one both fall back to the device id. A missing signal strength
    // shows as "?", and a reading of -70 ends the subtitle with "RSSI -70".
    const QString title = result.name && !result.name->isEmpty() ? *result.name : result.deviceId;
    const QString rssi = result.rssi ? QString::number(*result.rssi) : u"?"_s;
    return { result.deviceId, title, result.deviceId + u" · RSSI "_s + rssi, u"bluetooth"_s,
        Endpoint(EndpointKind::ble, result.deviceId, title) };
}

void ConnectionPageModel::onScanResult(const BleScanResult& result)
{
    // A device seen again is updated in place, so rows do not jump about while the user aims at
    // one: A, B and then a new reading of A still lists A, B, with A's signal renewed.
    bool replaced = false;
    for (BleScanResult& seen : m_devices) {
        if (seen.deviceId == result.deviceId) {
            seen = result;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_devices << result;
    QList<ConnectionRowModel::Row> rows;
    for (const BleScanResult& seen : m_devices)
        rows << bleRow(seen);
    m_bleDevices.setRows(rows);
}

void ConnectionPageModel::toggleScan() { toggleScanTask(); }

QCoro::Task<void> ConnectionPageModel::toggleScanTask()
{
    const QPointer<ConnectionPageModel> guard(this);
    BleScanner* ble = scanner();
    if (m_scanning) {
        if (ble) {
            QCoro::Task<void> stopping = ble->stopScan();
            co_await std::move(stopping);
            if (!guard)
                co_return;
        }
        setScanning(false);
        co_return;
    }
    // Announced before the waits below, so an old error is gone while the permission request is
    // open.
    m_scanError.clear();
    Q_EMIT scanChanged();
    if (!ble) {
        m_scanError = u"Bluetooth: "_s + bleAdapterStateName(BleAdapterState::unsupported);
        Q_EMIT scanChanged();
        co_return;
    }
    // The page does not own the scanner, so either of them can disappear during a wait. Both
    // guards are checked before the scanner is used again.
    const QPointer<BleScanner> scannerGuard(ble);
    QString failure;
    bool failed = false;
    try {
        QCoro::Task<void> asking = ble->requestPermissions();
        co_await std::move(asking);
        if (!guard || !scannerGuard)
            co_return;
        QCoro::Task<BleAdapterState> reading = ble->adapterState();
        const BleAdapterState state = co_await std::move(reading);
        if (!guard || !scannerGuard)
            co_return;
        if (state != BleAdapterState::poweredOn) {
            m_scanError = u"Bluetooth: "_s + bleAdapterStateName(state);
            Q_EMIT scanChanged();
            co_return;
        }
        // Cleared only once the adapter is known to be on, so an attempt that ends earlier keeps
        // the devices already listed.
        m_devices.clear();
        m_bleDevices.setRows({});
        // Connected before startScan(), so that early results are not missed, and only once, so
        // that a repeated scan does not add a second pair of connections.
        if (!m_scanSubscription) {
            m_scanSubscription = QObject::connect(
                ble, &BleScanner::scanResult, this, &ConnectionPageModel::onScanResult);
            QObject::connect(ble, &BleScanner::scanFailed, this, [this](const QString& reason) {
                m_scanError = u"Сканирование: "_s + reason;
                // Set directly rather than through setScanning(), which is silent when the flag is
                // already off; the single signal below covers both the flag and the error text.
                m_scanning = false;
                Q_EMIT scanChanged();
            });
        }
        QCoro::Task<void> starting = ble->startScan(BleTransport::serviceUuid.toString());
        co_await std::move(starting);
        if (!guard)
            co_return;
        setScanning(true);
    } catch (...) {
        failure = errorMessage(std::current_exception());
        failed = true;
    }
    // Success and the early exits need no more work; only a caught error goes on, and only if the
    // page still exists to show it.
    if (!guard || !failed)
        co_return;
    m_scanError = u"Сканирование: "_s + failure;
    Q_EMIT scanChanged();
}

// --- serial ports

ConnectionRowModel::Row ConnectionPageModel::serialRow(const SerialPortInfo& port)
{
    return { port.path, port.title, port.subtitle, u"cable"_s,
        Endpoint(EndpointKind::serial, port.path, port.title) };
}

QString ConnectionPageModel::serialHeadText() const
{
    // An unset value means no listing has succeeded yet, while an empty list means one has and
    // found no ports.
    if (!m_ports)
        return u"Поиск портов…"_s;
    if (m_ports->isEmpty())
        return u"Портов не найдено"_s;
    return u"Портов: "_s + QString::number(m_ports->size());
}

void ConnectionPageModel::refreshSerial() { refreshSerialTask(); }

QCoro::Task<void> ConnectionPageModel::refreshSerialTask()
{
    const QPointer<ConnectionPageModel> guard(this);
    // Numbers the listings so that overlapping ones cannot overwrite newer results: if listing 2
    // finishes before listing 1, the late 1 no longer equals m_serialListing and is dropped.
    const quint64 listing = ++m_serialListing;
    const PlatformServices* services = m_container && !m_container->isDisposed()
        ? m_container->read(platformServicesProvider)
        : nullptr;
    // The worker below captures this bare pointer and nothing of the page. The page may therefore
    // go away during a listing, but the source has to live until it ends.
    SerialPortSource* source = services && services->serialPorts() ? services->serialPorts()
                                                                   : &SerialPortSource::system();
    // The library may take its time over USB descriptors; the window must not wait for it.
    QFuture<PortListing> reading = QtConcurrent::run([source] {
        PortListing listing;
        try {
            listing.ports = listSerialPorts(*source);
        } catch (...) {
            listing.failed = true;
            listing.failure = errorMessage(std::current_exception());
        }
        return listing;
    });
    // The coroutine resumes on the page's thread, so the members and row models below are not
    // touched from the worker.
    const PortListing result = co_await std::move(reading);
    const QString& failure = result.failure;
    const QList<SerialPortInfo>& ports = result.ports;
    // Only the newest listing of a page that is still shown counts.
    if (!guard || listing != m_serialListing)
        co_return;
    // A failed listing changes only the error text; the ports and rows of the last good one stay
    // usable.
    if (result.failed) {
        m_serialError = u"Порты: "_s + failure;
        Q_EMIT serialChanged();
        co_return;
    }
    m_ports = ports;
    m_serialError.clear();
    QList<ConnectionRowModel::Row> rows;
    for (const SerialPortInfo& port : ports)
        rows << serialRow(port);
    m_serialPorts.setRows(rows);
    Q_EMIT serialChanged();
}

void ConnectionPageModel::connectNetNode(const QString& key)
{
    // The list may have been replaced since the row was drawn, so the key is looked up in the
    // current rows.
    if (const auto row = m_netNodes.find(key))
        connectEndpoint(row->endpoint);
}

void ConnectionPageModel::connectBleDevice(const QString& key)
{
    // Connecting ends the scan that found the device, but the rows stay until a later scan clears
    // them.
    if (const auto row = m_bleDevices.find(key))
        connectEndpoint(row->endpoint);
}

void ConnectionPageModel::connectSerialPort(const QString& key)
{
    // The endpoint carries the port's path, which is also the row key, so ports with equal titles
    // stay distinct.
    if (const auto row = m_serialPorts.find(key))
        connectEndpoint(row->endpoint);
}

// --- journal

QString ConnectionPageModel::journalLocation() { return u"/connection/journal"_s; }

void ConnectionPageModel::openJournal() { Q_EMIT journalRequested(journalLocation()); }

} // namespace korvane
