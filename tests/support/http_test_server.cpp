#include "http_test_server.h"

#include <QPointer>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane::test {
namespace {

    constexpr qsizetype maxHeadSize = qsizetype { 64 } * 1024;

    bool hasHeaderIn(const HttpHeaders& headers, QByteArrayView name)
    {
        for (const auto& header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

} // namespace

QByteArray httpReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray HttpRequestRecord::header(QByteArrayView name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

bool HttpRequestRecord::hasHeader(QByteArrayView name) const { return hasHeaderIn(headers, name); }

QString HttpRequestRecord::path() const
{
    const qsizetype query = target.indexOf('?');
    return QUrl::fromPercentEncoding(query < 0 ? target : target.left(query));
}

HttpResponse HttpResponse::ok(QByteArray body, HttpHeaders headers)
{
    return withStatus(200, std::move(body), std::move(headers));
}

HttpResponse HttpResponse::withStatus(int status, QByteArray body, HttpHeaders headers)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return response;
}

struct HttpTestServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool answered = false;
    std::unique_ptr<QTimer> trickle;
    QByteArray unsent;
};

HttpTestServer::HttpTestServer(QObject* parent)
    : QObject(parent)
    , m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::newConnection, this, &HttpTestServer::onNewConnection);
    m_server->listen(QHostAddress::LocalHost, 0);
}

HttpTestServer::HttpTestServer(const QSslConfiguration& tls, QObject* parent)
    : QObject(parent)
    , m_tls(true)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    // A TLS connection is pending only once its handshake is done.
    connect(server.get(), &QTcpServer::pendingConnectionAvailable, this,
        &HttpTestServer::onNewConnection);
    m_server = std::move(server);
    m_server->listen(QHostAddress::LocalHost, 0);
}

HttpTestServer::~HttpTestServer()
{
    // Sockets still open must not call back into a server that is half gone.
    const auto sockets = findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
}

QString HttpTestServer::baseUrl() const
{
    return (m_tls ? u"https://127.0.0.1:%1"_s : u"http://127.0.0.1:%1"_s).arg(port());
}

QUrl HttpTestServer::url(const QString& pathAndQuery) const { return { baseUrl() + pathAndQuery }; }

void HttpTestServer::route(const QString& path, const HttpResponse& response)
{
    m_routes.insert(path, response);
}

void HttpTestServer::enqueue(const QString& path, HttpResponse response)
{
    m_queued[path].push_back(std::move(response));
}

int HttpTestServer::requestCount(const QString& path) const
{
    if (path.isEmpty())
        return static_cast<int>(m_requests.size());
    int count = 0;
    for (const HttpRequestRecord& request : m_requests)
        count += request.path() == path ? 1 : 0;
    return count;
}

void HttpTestServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // The socket owns its connection state, so both go away together.
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        socket->setParent(this);
        m_maxOpen = std::max(m_maxOpen, ++m_open);
        connect(
            socket, &QTcpSocket::readyRead, this, [this, connection] { onReadyRead(*connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, connection] {
            --m_open;
            // Only stopped: this may run inside the timer's own timeout.
            if (connection->trickle)
                connection->trickle->stop();
            socket->deleteLater();
        });
    }
}

void HttpTestServer::onReadyRead(Connection& connection)
{
    if (connection.answered || !connection.socket)
        return;
    connection.buffer += connection.socket->readAll();
    const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (connection.buffer.size() > maxHeadSize) {
            connection.answered = true;
            connection.socket->write("HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                     "Content-Length: 0\r\nConnection: close\r\n\r\n");
            connection.socket->disconnectFromHost();
        }
        return;
    }
    HttpRequestRecord request;
    const QList<QByteArray> lines = connection.buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    const qsizetype bodyLength = request.header("content-length").toLongLong();
    const qsizetype bodyStart = headEnd + 4;
    if (connection.buffer.size() - bodyStart < bodyLength)
        return; // wait for the rest of the body
    request.body = connection.buffer.mid(bodyStart, bodyLength);
    connection.answered = true;
    m_requests.append(request);
    Q_EMIT requestReceived(request);
    answer(connection, request);
}

HttpResponse HttpTestServer::responseFor(const HttpRequestRecord& request)
{
    const QString path = request.path();
    if (auto queued = m_queued.find(path); queued != m_queued.end() && !queued->empty()) {
        HttpResponse response = std::move(queued->front());
        queued->pop_front();
        return response;
    }
    if (auto route = m_routes.constFind(path); route != m_routes.constEnd())
        return *route;
    if (m_handler)
        return m_handler(request);
    return HttpResponse::withStatus(404, "not found");
}

void HttpTestServer::answer(Connection& connection, const HttpRequestRecord& request)
{
    const HttpResponse response = responseFor(request);
    QTcpSocket* socket = connection.socket;
    if (response.hold)
        return;
    if (response.dropConnection) {
        socket->abort();
        return;
    }
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + httpReasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        bytes += name + ": " + value + "\r\n";
    if (!response.omitContentLength && !hasHeaderIn(response.headers, "content-length"))
        bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n";
    if (request.method != "HEAD")
        bytes += response.body;

    if (response.trickleBytes <= 0) {
        socket->write(bytes);
        socket->disconnectFromHost();
        return;
    }
    connection.unsent = bytes;
    connection.trickle = std::make_unique<QTimer>();
    connection.trickle->setInterval(response.trickleInterval);
    const qsizetype piece = response.trickleBytes;
    QObject::connect(connection.trickle.get(), &QTimer::timeout, socket, [&connection, piece] {
        if (!connection.socket)
            return;
        connection.socket->write(connection.unsent.left(piece));
        connection.unsent.remove(0, piece);
        if (connection.unsent.isEmpty()) {
            connection.trickle->stop();
            connection.socket->disconnectFromHost();
        }
    });
    connection.trickle->start();
}

} // namespace korvane::test
