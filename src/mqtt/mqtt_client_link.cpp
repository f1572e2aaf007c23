#include "mqtt/mqtt_client_link.h"

#include "core/transport/pending_wait.h"
#include "mqtt/paho_client.h"

#include <QPointer>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    constexpr int badSubscription = 0x80;

    // The host of a configuration without the WebSocket scheme and path.
    QStringView bareHost(const MqttProxyConfig& config)
    {
        QStringView host = config.host();
        if (!config.webSocket())
            return host;
        if (const qsizetype separator = host.indexOf(u"://"); separator >= 0)
            host = host.mid(separator + 3);
        if (const qsizetype slash = host.indexOf(u'/'); slash >= 0)
            host = host.left(slash);
        return host;
    }

} // namespace

struct MqttClientLink::ConnectOutcome {
    enum Kind { connected, refused, startFailed, cancelled };
    Kind kind = cancelled;
    int code = 0;
};

struct MqttClientLink::SubscribeOutcome {
    bool cancelled = false;
    // Empty when every topic was granted.
    QString failure {};

    static SubscribeOutcome cancel() { return { true, {} }; }
    static SubscribeOutcome fail(QString failure) { return { false, std::move(failure) }; }
};

// The current Paho client with what waits on it. Destroying it silences the client before the
// receiver of its callbacks goes, and ends every wait as cancelled.
struct MqttClientLink::Client {
    explicit Client(quint64 serial)
        : serial(serial)
    {
    }
    ~Client()
    {
        paho->close();
        if (connectWait)
            connectWait->settle({ ConnectOutcome::cancelled });
        if (subscribeWait)
            subscribeWait->settle(SubscribeOutcome::cancel());
    }

    const quint64 serial;
    // Paho's callbacks are posted here; deleting it drops those that have not run yet.
    QObject receiver;
    std::shared_ptr<PahoClient> paho;
    bool connected = false;
    PendingWait<ConnectOutcome>* connectWait = nullptr;
    PendingWait<SubscribeOutcome>* subscribeWait = nullptr;
    QStringList subscribing;
    TimerPtr subscribeTimer;
};

MqttClientLink::MqttClientLink(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
}

MqttClientLink::~MqttClientLink() { disconnect(); }

QString MqttClientLink::clientId(std::optional<quint32> ownNum)
{
    QString id = u"KorvaneMeshMqttProxy-"_s;
    id += ownNum ? QString::number(*ownNum, 16).rightJustified(8, u'0') : u"unknown"_s;
    id += u'-';
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < 4; ++i)
        id += QString::number(random->bounded(16), 16);
    return id;
}

MqttRejected MqttClientLink::rejected(int returnCode)
{
    switch (returnCode) {
    case 1: // unacceptable protocol version
        return { u"MQTT: Соединение отклонено: Unacceptable Protocol version"_s, false };
    case 2: // identifier rejected
        return { u"MQTT: Соединение отклонено: Invalid Id"_s, true };
    case 3: // server unavailable
        return { u"MQTT: Соединение отклонено: Invalid Server"_s, false };
    case 4: // bad user name or password
    case 5: // not authorized
        return { u"MQTT: соединение отклонено (проверьте учетные данные)"_s, true };
    default:
        return { u"Не удается подключиться к брокеру"_s, false };
    }
}

QString MqttClientLink::serverUri(const MqttProxyConfig& config)
{
    const QString port = u':' + QString::number(config.port());
    if (!config.webSocket())
        return (config.tls() ? u"ssl://"_s : u"tcp://"_s) + config.host() + port;
    const QStringView host = bareHost(config);
    const QStringView whole = config.host();
    const qsizetype hostEnd = host.data() - whole.data() + host.size();
    return (config.tls() ? u"wss://"_s : u"ws://"_s) + host.toString() + port
        + whole.mid(hostEnd).toString();
}

bool MqttClientLink::isConnected() const { return m_client && m_client->connected; }

MqttClientLink::Client* MqttClientLink::current(quint64 serial) const
{
    return m_client && m_client->serial == serial ? m_client.get() : nullptr;
}

QCoro::Task<void> MqttClientLink::connect(MqttProxyConfig config, QString clientId)
{
    disconnect();
    m_closedByProxy = false;
    if (bareHost(config).isEmpty())
        throw rejected(0);

    const quint64 serial = ++m_serial;
    auto client = std::make_unique<Client>(serial);
    PahoClient::Handlers handlers;
    handlers.startFailed = [this, serial](int code) {
        if (Client* c = current(serial); c && c->connectWait)
            std::exchange(c->connectWait, nullptr)->settle({ ConnectOutcome::startFailed, code });
    };
    handlers.connected = [this, serial] { onConnected(serial); };
    handlers.connectFailed = [this, serial](int code) { onConnectFailed(serial, code); };
    handlers.subscribed
        = [this, serial](const QList<int>& granted) { onSubscribed(serial, granted); };
    handlers.subscribeFailed = [this, serial](int code) { onSubscribeFailed(serial, code); };
    handlers.lost = [this, serial] { onLost(serial); };
    handlers.inbound
        = [this, serial](const MqttInboundMessage& message) { onInbound(serial, message); };
    client->paho = PahoClient::create(&client->receiver, std::move(handlers));

    PendingWait<ConnectOutcome> wait;
    client->connectWait = &wait;
    PahoClient::Settings settings;
    settings.uri = serverUri(config).toUtf8();
    settings.clientId = clientId.toUtf8();
    if (!config.username().isEmpty()) {
        settings.username = config.username().toUtf8();
        settings.password = config.password().toUtf8();
    }
    settings.tls = config.tls();
    settings.trustStore = m_trustStore.toLocal8Bit();
    settings.keepAliveSeconds = keepAliveSeconds;
    settings.connectTimeoutSeconds = connectTimeoutSeconds;
    client->paho->connect(std::move(settings));
    m_client = std::move(client);

    QPointer<MqttClientLink> self(this);
    const ConnectOutcome outcome = co_await wait;
    // From here on the link may be gone or have moved on to another client.
    if (!self || outcome.kind == ConnectOutcome::cancelled || !current(serial))
        throw Error(u"MQTT: подключение прервано"_s);
    if (outcome.kind == ConnectOutcome::startFailed)
        throw Error(u"MQTT: клиент не запустился (код "_s + QString::number(outcome.code) + u')');
    if (outcome.kind == ConnectOutcome::refused)
        throw rejected(outcome.code);
    // Connected, but dropped again before this call resumed.
    if (!current(serial)->connected)
        throw rejected(0);
}

QCoro::Task<void> MqttClientLink::subscribe(QStringList topics)
{
    if (!m_client)
        co_return;
    if (!m_client->connected)
        throw Error(u"MQTT: нет соединения с брокером"_s);
    if (topics.isEmpty())
        co_return;

    Client& client = *m_client;
    if (client.subscribeWait)
        std::exchange(client.subscribeWait, nullptr)->settle(SubscribeOutcome::cancel());
    PendingWait<SubscribeOutcome> wait;
    client.subscribeWait = &wait;
    client.subscribing = topics;
    const quint64 serial = client.serial;
    client.subscribeTimer = m_clock.singleShot(subscribeTimeout, [this, serial] {
        if (Client* c = current(serial); c && c->subscribeWait)
            std::exchange(c->subscribeWait, nullptr)
                ->settle(SubscribeOutcome::fail(u"MQTT: брокер не ответил на подписку"_s));
    });
    QList<QByteArray> filters;
    for (const QString& topic : std::as_const(topics))
        filters << topic.toUtf8();
    client.paho->subscribe(std::move(filters));

    QPointer<MqttClientLink> self(this);
    const SubscribeOutcome outcome = co_await wait;
    if (!self || outcome.cancelled)
        throw Error(u"MQTT: подписка прервана"_s);
    if (Client* c = current(serial))
        c->subscribeTimer.reset();
    if (!outcome.failure.isEmpty())
        throw Error(outcome.failure);
}

void MqttClientLink::publish(const QString& topic, const QByteArray& payload, bool retained)
{
    if (isConnected())
        m_client->paho->publish(topic.toUtf8(), payload, retained);
}

void MqttClientLink::disconnect()
{
    m_closedByProxy = true;
    m_client.reset();
}

void MqttClientLink::onConnected(quint64 serial)
{
    Client* client = current(serial);
    if (!client)
        return;
    client->connected = true;
    if (client->connectWait)
        std::exchange(client->connectWait, nullptr)->settle({ ConnectOutcome::connected });
}

void MqttClientLink::onConnectFailed(quint64 serial, int code)
{
    if (Client* client = current(serial); client && client->connectWait)
        std::exchange(client->connectWait, nullptr)->settle({ ConnectOutcome::refused, code });
}

void MqttClientLink::onSubscribed(quint64 serial, const QList<int>& granted)
{
    Client* client = current(serial);
    if (!client || !client->subscribeWait)
        return;
    SubscribeOutcome outcome;
    for (qsizetype i = 0; i < client->subscribing.size(); ++i) {
        if (i >= granted.size() || granted[i] == badSubscription) {
            outcome.failure = u"MQTT: брокер отклонил подписку на "_s + client->subscribing[i];
            break;
        }
    }
    std::exchange(client->subscribeWait, nullptr)->settle(std::move(outcome));
}

void MqttClientLink::onSubscribeFailed(quint64 serial, int code)
{
    Client* client = current(serial);
    if (!client || !client->subscribeWait)
        return;
    // A single refused topic comes back as a failure with the refusal as its code.
    QString failure = code == badSubscription && client->subscribing.size() == 1
        ? u"MQTT: брокер отклонил подписку на "_s + client->subscribing.first()
        : u"MQTT: подписка не удалась (код "_s + QString::number(code) + u')';
    std::exchange(client->subscribeWait, nullptr)
        ->settle(SubscribeOutcome::fail(std::move(failure)));
}

void MqttClientLink::onLost(quint64 serial)
{
    Client* client = current(serial);
    if (!client)
        return;
    client->connected = false;
    if (client->subscribeWait)
        std::exchange(client->subscribeWait, nullptr)
            ->settle(SubscribeOutcome::fail(u"MQTT: соединение потеряно"_s));
    if (!m_closedByProxy)
        Q_EMIT lost();
}

void MqttClientLink::onInbound(quint64 serial, const MqttInboundMessage& message)
{
    if (current(serial))
        Q_EMIT inbound(message);
}

} // namespace korvane
