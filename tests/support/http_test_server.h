#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class QTcpSocket;

namespace korvane::test {

// The reason phrase of an HTTP status code, as the test servers write it in their status lines.
QByteArray httpReasonPhrase(int status);

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct HttpRequestRecord {
    QByteArray method;
    // Path and query exactly as sent ("/osm/1/0/0.png?key=abc").
    QByteArray target;
    HttpHeaders headers;
    QByteArray body;

    // The first value of the header (name in any case); empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The target without its query, decoded.
    QString path() const;
};

// One scripted answer. By default the whole answer goes out at once with Content-Length and
// "Connection: close"; the switches below bend it for error and time-out cases.
struct HttpResponse {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    // Send the answer (head and body) in pieces of this many bytes, one piece per interval.
    qsizetype trickleBytes = 0;
    std::chrono::milliseconds trickleInterval { 0 };
    // Leave out Content-Length: the body ends when the connection closes.
    bool omitContentLength = false;
    // Close the connection at once, without a byte of answer.
    bool dropConnection = false;
    // Never answer; the connection stays open until the client gives up or the server is gone.
    bool hold = false;

    static HttpResponse ok(QByteArray body, HttpHeaders headers = {});
    static HttpResponse withStatus(int status, QByteArray body = {}, HttpHeaders headers = {});
};

// A small HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients. It answers each request from,
// in this order: the responses queued for its path, the standing route of its path, the handler,
// or 404. Every request is recorded. Requests with a Content-Length body are read whole;
// one request per connection. Runs on the test's thread and event loop.
class HttpTestServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(const HttpRequestRecord&)>;

    // Listens on a free port; check isListening().
    explicit HttpTestServer(QObject* parent = nullptr);
    // The same over TLS with `tls` (the server's certificate and key): an https server.
    explicit HttpTestServer(const QSslConfiguration& tls, QObject* parent = nullptr);
    ~HttpTestServer() override;

    bool isListening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    // "http://127.0.0.1:<port>" ("https://" over TLS), without a trailing slash.
    QString baseUrl() const;
    QUrl url(const QString& pathAndQuery) const;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Answers every request for `path` with `response`.
    void route(const QString& path, const HttpResponse& response);
    // Answers the next request for `path` with `response`, before any standing route; several
    // queued answers go out in order.
    void enqueue(const QString& path, HttpResponse response);

    const QList<HttpRequestRecord>& requests() const { return m_requests; }
    // Requests for `path`, or all requests when it is empty.
    int requestCount(const QString& path = {}) const;
    void clearRequests() { m_requests.clear(); }
    // Connections open now, and the most that were ever open at once.
    int openConnections() const { return m_open; }
    int maxOpenConnections() const { return m_maxOpen; }

Q_SIGNALS:
    void requestReceived(const korvane::test::HttpRequestRecord& request);

private:
    struct Connection;

    void onNewConnection();
    void onReadyRead(Connection& connection);
    void answer(Connection& connection, const HttpRequestRecord& request);
    HttpResponse responseFor(const HttpRequestRecord& request);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    Handler m_handler;
    QHash<QString, HttpResponse> m_routes;
    QHash<QString, std::deque<HttpResponse>> m_queued;
    QList<HttpRequestRecord> m_requests;
    int m_open = 0;
    int m_maxOpen = 0;
};

} // namespace korvane::test
