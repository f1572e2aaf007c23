#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <utility>

class QTcpSocket;

namespace korvane::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests of network clients. Each request it receives
// is recorded (method, path with query, headers, body) and answered with the next scripted
// reply, in order; when the script is used up it answers 500 "no scripted reply". One request
// per connection ("Connection: close"); request bodies need a Content-Length (chunked uploads
// are refused with 501). A reply can hold its body back and trickle it in chunks, to test time
// limits that must cover the whole exchange. Runs on the test's thread and event loop.
class ScriptedHttpServer : public QObject {
    Q_OBJECT

public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Reply {
        int status = 200;
        // Sent as given; Content-Length is added unless present or `closeDelimited` is set.
        Headers headers;
        QByteArray body;
        // Without a Content-Length: the body ends when the server closes the connection.
        bool closeDelimited = false;
        // Trickle: `trickleChunk` body bytes every `trickleInterval` (after the headers, which
        // go at once). Zero sends the whole body at once.
        std::chrono::milliseconds trickleInterval { 0 };
        qsizetype trickleChunk = 1;
    };

    struct Request {
        QByteArray method;
        QByteArray path;
        Headers headers;
        QByteArray body;

        // The first header of that name (case-insensitive), empty when absent.
        QByteArray header(QByteArrayView name) const;
    };

    explicit ScriptedHttpServer(QObject* parent = nullptr);
    ~ScriptedHttpServer() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>" with `path`.
    QUrl url(const QString& path = QStringLiteral("/")) const;

    void enqueue(Reply reply);
    // Shorthand: a reply with this status, one Content-Type header and body.
    void enqueue(int status, QByteArray contentType, QByteArray body);

    const QList<Request>& requests() const { return m_requests; }
    // Body bytes written so far over all replies (trickled ones count as they go).
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }

Q_SIGNALS:
    void requestReceived();

private:
    struct Connection;

    void accept();
    void readFrom(Connection& connection);
    void answer(Connection& connection, Request request);
    void trickle(Connection& connection);

    QTcpServer m_server;
    std::deque<Reply> m_script;
    QList<Request> m_requests;
    qint64 m_bodyBytesSent = 0;
};

} // namespace korvane::test
