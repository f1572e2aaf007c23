#pragma once

#include "mqtt/mqtt_inbound_message.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace korvane {

// One Paho asynchronous MQTT client, kept apart from the Qt side by two walls.
//
// Every Paho call (create, connect, subscribe, publish, disconnect, destroy) runs on one worker
// thread shared by all clients, in the order asked: Paho holds its global lock through a blocking
// host-name lookup while it connects, and the UI thread must never wait for that.
//
// Paho calls back on its own threads. Each callback copies what it was given and posts the
// matching handler to `receiver`'s thread, under a lock that close() takes too: after close() has
// returned no callback posts anything, and deleting the receiver drops what was posted before.
// The object itself stays alive (the worker's jobs hold it) until Paho's handle is destroyed and
// no callback runs any more.
class PahoClient : public std::enable_shared_from_this<PahoClient> {
public:
    struct Settings {
        // "tcp://", "ssl://", "ws://" or "wss://", host, ":" port, and for WebSocket the path.
        QByteArray uri;
        QByteArray clientId;
        // Empty: the CONNECT carries no user name and no password.
        QByteArray username;
        QByteArray password;
        // TLS with the server's certificate and host name checked.
        bool tls = false;
        // PEM file of trusted certificates; empty: the system's trust store.
        QByteArray trustStore;
        int keepAliveSeconds = 60;
        int connectTimeoutSeconds = 10;
    };

    // Called on the receiver's thread, never after close().
    struct Handlers {
        // Paho would not create or start the client (its negative error code).
        std::function<void(int code)> startFailed;
        std::function<void()> connected;
        // The CONNACK return code (1 to 5), or Paho's own negative code when no broker answered.
        std::function<void(int code)> connectFailed;
        // The granted QoS of each topic, in order (0x80: refused).
        std::function<void(QList<int> granted)> subscribed;
        std::function<void(int code)> subscribeFailed;
        // The connection of a connected client dropped.
        std::function<void()> lost;
        std::function<void(MqttInboundMessage message)> inbound;
    };

    static std::shared_ptr<PahoClient> create(QObject* receiver, Handlers handlers);
    ~PahoClient();

    PahoClient(const PahoClient&) = delete;
    PahoClient& operator=(const PahoClient&) = delete;

    // Creates the Paho client and starts connecting; the outcome comes through the handlers.
    void connect(Settings settings);
    // Subscribes every topic at QoS 1 in one request.
    void subscribe(QList<QByteArray> topics);
    // Publishes at QoS 1; dropped silently when Paho refuses (not connected, bad topic).
    void publish(QByteArray topic, QByteArray payload, bool retained);
    // Silences every handler at once, then disconnects and destroys the client on the worker.
    void close();

private:
    explicit PahoClient(QObject* receiver, Handlers handlers);

    void runOnWorker(std::function<void(PahoClient&)> job);
    void post(std::function<void()> handler);
    void startOnWorker(const Settings& settings);
    void destroyOnWorker();

    // Paho's callbacks, typed by Paho's header (see the source file).
    struct Callbacks;
    friend struct Callbacks;

    // Guards m_receiver; held while a callback posts.
    std::mutex m_mutex;
    QObject* m_receiver;
    const Handlers m_handlers;
    // Paho's handle; used on the worker thread only.
    void* m_handle = nullptr;
    std::atomic<int> m_subscribeCount { 0 };
    std::atomic<int> m_activeCallbacks { 0 };
    std::promise<void> m_disconnected;
    std::atomic<bool> m_disconnectSettled { false };
};

} // namespace korvane
