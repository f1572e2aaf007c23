#include "mqtt/paho_client.h"

#include <MQTTAsync.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <chrono>
#include <thread>
#include <vector>

namespace korvane {

namespace {

    QThreadPool& pahoWorker();

    // Runs when the application object goes away, before the process's exit handlers: closes
    // still queued on the worker must finish while OpenSSL is alive, since its exit handler frees
    // the locks a TLS or WebSocket client uses to say goodbye.
    void drainPahoWorker() { pahoWorker().waitForDone(5000); }

    // One thread for every Paho call of the process, so calls keep the order they were asked in.
    // Never waited for on the UI thread while the application runs.
    QThreadPool& pahoWorker()
    {
        static QThreadPool* pool = [] {
            auto* created = new QThreadPool;
            created->setMaxThreadCount(1);
            created->setExpiryTimeout(-1);
            qAddPostRoutine(drainPahoWorker);
            return created;
        }();
        return *pool;
    }

    // How long closing waits for a connected client to say goodbye to its broker.
    constexpr auto disconnectWait = std::chrono::seconds(2);

    // OpenSSL's error queue would otherwise be printed on stderr by Paho.
    int swallowSslErrors(const char*, size_t, void*) { return 0; }

} // namespace

// Counts itself in and out of m_activeCallbacks, so that the last owner can tell when no Paho
// thread is inside the object any more.
struct PahoClient::Callbacks {
    struct Active {
        explicit Active(PahoClient& client)
            : client(client)
        {
            client.m_activeCallbacks.fetch_add(1);
        }
        ~Active() { client.m_activeCallbacks.fetch_sub(1); }
        PahoClient& client;
    };

    static void connectionLost(void* context, char* cause)
    {
        auto& client = *static_cast<PahoClient*>(context);
        Active active(client);
        if (cause)
            MQTTAsync_free(cause);
        client.post([handler = client.m_handlers.lost] { handler(); });
    }

    static int messageArrived(
        void* context, char* topic, int topicLength, MQTTAsync_message* message)
    {
        auto& client = *static_cast<PahoClient*>(context);
        Active active(client);
        MqttInboundMessage inbound;
        inbound.topic
            = topicLength > 0 ? QString::fromUtf8(topic, topicLength) : QString::fromUtf8(topic);
        inbound.payload
            = QByteArray(static_cast<const char*>(message->payload), message->payloadlen);
        inbound.retained = message->retained != 0;
        MQTTAsync_freeMessage(&message);
        MQTTAsync_free(topic);
        client.post([handler = client.m_handlers.inbound, inbound = std::move(inbound)]() mutable {
            handler(std::move(inbound));
        });
        return 1;
    }

    static void connectSuccess(void* context, MQTTAsync_successData*)
    {
        auto& client = *static_cast<PahoClient*>(context);
        Active active(client);
        client.post([handler = client.m_handlers.connected] { handler(); });
    }

    static void connectFailure(void* context, MQTTAsync_failureData* response)
    {
        auto& client = *static_cast<PahoClient*>(context);
        Active active(client);
        const int code = response ? response->code : MQTTASYNC_FAILURE;
        client.post([handler = client.m_handlers.connectFailed, code] { handler(code); });
    }

    static void subscribeSuccess(void* context, MQTTAsync_successData* response)
    {
        auto& client = *static_cast<PahoClient*>(context);
        Active active(client);
        QList<int> granted;
        const int count = client.m_subscribeCount.load();
        if (response && count == 1) {
            granted << response->alt.qos;
        } else if (response && count > 1 && response->alt.qosList) {
            for (int i = 0; i < count; ++i)
                granted << response->alt.qosList[i];
        }
        client.post([handler = client.m_handlers.subscribed, granted] { handler(granted); });
    }

    static void subscribeFailure(void* context, MQTTAsync_failureData* response)
    {
        auto& client = *static_cast<PahoClient*>(context);
        Active active(client);
        const int code = response ? response->code : MQTTASYNC_FAILURE;
        client.post([handler = client.m_handlers.subscribeFailed, code] { handler(code); });
    }

    static void disconnectSuccess(void* context, MQTTAsync_successData*)
    {
        settleDisconnect(*static_cast<PahoClient*>(context));
    }

    static void disconnectFailure(void* context, MQTTAsync_failureData*)
    {
        settleDisconnect(*static_cast<PahoClient*>(context));
    }

    static void settleDisconnect(PahoClient& client)
    {
        Active active(client);
        if (!client.m_disconnectSettled.exchange(true))
            client.m_disconnected.set_value();
    }
};

std::shared_ptr<PahoClient> PahoClient::create(QObject* receiver, Handlers handlers)
{
    return std::shared_ptr<PahoClient>(new PahoClient(receiver, std::move(handlers)));
}

PahoClient::PahoClient(QObject* receiver, Handlers handlers)
    : m_receiver(receiver)
    , m_handlers(std::move(handlers))
{
}

PahoClient::~PahoClient() = default;

void PahoClient::runOnWorker(std::function<void(PahoClient&)> job)
{
    pahoWorker().start([self = shared_from_this(), job = std::move(job)] { job(*self); });
}

void PahoClient::post(std::function<void()> handler)
{
    const std::lock_guard lock(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, std::move(handler), Qt::QueuedConnection);
}

void PahoClient::connect(Settings settings)
{
    runOnWorker(
        [settings = std::move(settings)](PahoClient& client) { client.startOnWorker(settings); });
}

void PahoClient::startOnWorker(const Settings& settings)
{
    MQTTAsync handle = nullptr;
    int rc = MQTTAsync_create(&handle, settings.uri.constData(), settings.clientId.constData(),
        MQTTCLIENT_PERSISTENCE_NONE, nullptr);
    if (rc != MQTTASYNC_SUCCESS) {
        post([handler = m_handlers.startFailed, rc] { handler(rc); });
        return;
    }
    m_handle = handle;
    rc = MQTTAsync_setCallbacks(
        handle, this, &Callbacks::connectionLost, &Callbacks::messageArrived, nullptr);
    if (rc != MQTTASYNC_SUCCESS) {
        post([handler = m_handlers.startFailed, rc] { handler(rc); });
        return;
    }

    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    options.MQTTVersion = MQTTVERSION_3_1_1;
    options.keepAliveInterval = settings.keepAliveSeconds;
    options.connectTimeout = settings.connectTimeoutSeconds;
    options.cleansession = 1;
    options.automaticReconnect = 0;
    if (!settings.username.isEmpty()) {
        options.username = settings.username.constData();
        options.password = settings.password.constData();
    }
    MQTTAsync_SSLOptions ssl = MQTTAsync_SSLOptions_initializer;
    if (settings.tls) {
        ssl.enableServerCertAuth = 1;
        // Paho leaves the host-name check off unless asked.
        ssl.verify = 1;
        ssl.trustStore = settings.trustStore.isEmpty() ? nullptr : settings.trustStore.constData();
        ssl.ssl_error_cb = &swallowSslErrors;
        options.ssl = &ssl;
    }
    options.onSuccess = &Callbacks::connectSuccess;
    options.onFailure = &Callbacks::connectFailure;
    options.context = this;
    rc = MQTTAsync_connect(handle, &options);
    if (rc != MQTTASYNC_SUCCESS)
        post([handler = m_handlers.startFailed, rc] { handler(rc); });
}

void PahoClient::subscribe(QList<QByteArray> topics)
{
    runOnWorker([topics = std::move(topics)](PahoClient& client) {
        if (!client.m_handle)
            return;
        std::vector<char*> filters;
        std::vector<int> qos;
        for (const QByteArray& topic : topics) {
            filters.push_back(const_cast<char*>(topic.constData()));
            qos.push_back(1);
        }
        client.m_subscribeCount.store(static_cast<int>(filters.size()));
        MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
        options.onSuccess = &Callbacks::subscribeSuccess;
        options.onFailure = &Callbacks::subscribeFailure;
        options.context = &client;
        const int rc = MQTTAsync_subscribeMany(client.m_handle, static_cast<int>(filters.size()),
            filters.data(), qos.data(), &options);
        if (rc != MQTTASYNC_SUCCESS)
            client.post([handler = client.m_handlers.subscribeFailed, rc] { handler(rc); });
    });
}

void PahoClient::publish(QByteArray topic, QByteArray payload, bool retained)
{
    runOnWorker(
        [topic = std::move(topic), payload = std::move(payload), retained](PahoClient& client) {
            if (!client.m_handle)
                return;
            MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
            MQTTAsync_send(client.m_handle, topic.constData(), static_cast<int>(payload.size()),
                payload.constData(), 1, retained ? 1 : 0, &options);
        });
}

void PahoClient::close()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_receiver)
            return;
        m_receiver = nullptr;
    }
    runOnWorker([](PahoClient& client) { client.destroyOnWorker(); });
}

void PahoClient::destroyOnWorker()
{
    if (!m_handle)
        return;
    MQTTAsync handle = m_handle;
    m_handle = nullptr;
    if (MQTTAsync_isConnected(handle)) {
        MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
        options.timeout = 0;
        options.onSuccess = &Callbacks::disconnectSuccess;
        options.onFailure = &Callbacks::disconnectFailure;
        options.context = this;
        if (MQTTAsync_disconnect(handle, &options) == MQTTASYNC_SUCCESS)
            m_disconnected.get_future().wait_for(disconnectWait);
    }
    MQTTAsync_destroy(&handle);
    // A Paho thread may still be on its way out of one of the callbacks above.
    while (m_activeCallbacks.load() > 0)
        std::this_thread::yield();
}

} // namespace korvane
