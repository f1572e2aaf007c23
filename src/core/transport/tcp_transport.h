#pragma once

#include "core/async/clock.h"
#include "core/transport/stream_framer.h"
#include "core/transport/transport.h"

#include "korvane_app_export.h"

#include <QAbstractSocket>
#include <QPointer>

#include <chrono>
#include <optional>

class QTcpSocket;

namespace korvane {

// The transport over one TCP connection to a radio's stream interface (port 4403 unless the
// user gave another), framed both ways. Owns its socket from the start of connect() until
// close() or its own destruction; everything happens on the UI thread. The connect time limit
// runs on the injected clock. A port outside 1..65535 fails the connect instead of being
// narrowed to 16 bits, and send() without an open connection fails instead of dropping the
// message, so an unsent packet is never counted as handed over. While receiving is paused the
// socket is not read: its buffer fills up to readBufferLimit and the peer's sends then wait on
// TCP's flow control.
class KORVANE_APP_EXPORT TcpTransport final : public Transport {
    Q_OBJECT

public:
    static constexpr int defaultPort = 4403;
    static constexpr std::chrono::seconds connectTimeLimit { 10 };
    // Bytes the socket takes in ahead of the reader.
    static constexpr qint64 readBufferLimit = 64 * 1024;

    // `host` is a name or an address (IPv6 without brackets).
    TcpTransport(QString host, int port, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~TcpTransport() override;

    QString host() const { return m_host; }
    int port() const { return m_port; }

    // "TCP host:port", the host as stored.
    QString description() const override;
    QCoro::Task<void> connect() override;
    QCoro::Task<void> send(QByteArray message) override;
    QCoro::Task<void> close() override;

protected:
    void receivePausedChanged() override;

private:
    StreamFramer& framer();
    // Reads what the socket holds, unless receiving is paused and `evenIfPaused` is false.
    void readAvailable(bool evenIfPaused = false);
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);

    QString m_host;
    int m_port;
    Clock& m_clock;
    QPointer<QTcpSocket> m_socket;
    bool m_open = false; // connect() succeeded and close() has not run
    std::optional<StreamFramer> m_framer;
};

} // namespace korvane
