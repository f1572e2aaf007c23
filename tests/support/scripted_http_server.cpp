#include "support/scripted_http_server.h"

#include "support/http_test_server.h"

#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace korvane::test {

namespace {

    // Requests are small in tests; anything larger is a broken client.
    constexpr qsizetype maxHeaderBytes = 64LL * 1024;

    bool hasHeader(const ScriptedHttpServer::Headers& headers, QByteArrayView name)
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

} // namespace

// One accepted connection: what has arrived so far and, while trickling, what is still to go.
// Owned by its socket, so it ends when the socket is gone.
struct ScriptedHttpServer::Connection : QObject {
    explicit Connection(QTcpSocket* socket)
        : QObject(socket)
        , socket(socket)
    {
    }
    QTcpSocket* socket;
    QByteArray received;
    bool answered = false;
    QByteArray bodyLeft;
    qsizetype chunk = 1;
    QTimer* timer = nullptr;
};

QByteArray ScriptedHttpServer::Request::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

ScriptedHttpServer::ScriptedHttpServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::accept);
    m_server.listen(QHostAddress::LocalHost, 0);
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

QUrl ScriptedHttpServer::url(const QString& path) const
{
    return { u"http://127.0.0.1:%1%2"_s.arg(QString::number(port()), path) };
}

void ScriptedHttpServer::enqueue(Reply reply) { m_script.push_back(std::move(reply)); }

void ScriptedHttpServer::enqueue(int status, QByteArray contentType, QByteArray body)
{
    Reply reply;
    reply.status = status;
    reply.headers.append({ "Content-Type", std::move(contentType) });
    reply.body = std::move(body);
    enqueue(std::move(reply));
}

void ScriptedHttpServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        auto* connection = new Connection(socket);
        connect(socket, &QTcpSocket::readyRead, connection,
            [this, connection] { readFrom(*connection); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ScriptedHttpServer::readFrom(Connection& connection)
{
    connection.received += connection.socket->readAll();
    if (connection.answered)
        return;
    const qsizetype headerEnd = connection.received.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (connection.received.size() > maxHeaderBytes)
            connection.socket->abort();
        return;
    }

    Request request;
    const QList<QByteArray> lines = connection.received.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    if (request.header("Transfer-Encoding").toLower().contains("chunked")) {
        connection.answered = true;
        Reply refusal;
        refusal.status = 501;
        m_script.push_front(refusal);
        answer(connection, std::move(request));
        return;
    }
    const qsizetype length = request.header("Content-Length").toLongLong();
    const qsizetype bodyStart = headerEnd + 4;
    if (connection.received.size() - bodyStart < length)
        return;
    request.body = connection.received.mid(bodyStart, length);
    connection.answered = true;
    answer(connection, std::move(request));
}

void ScriptedHttpServer::answer(Connection& connection, Request request)
{
    m_requests.append(std::move(request));
    Reply reply;
    if (m_script.empty()) {
        reply.status = 500;
        reply.body = "no scripted reply";
    } else {
        reply = std::move(m_script.front());
        m_script.pop_front();
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
        + httpReasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (!reply.closeDelimited && !hasHeader(reply.headers, "Content-Length"))
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    connection.socket->write(head);

    if (reply.trickleInterval.count() <= 0) {
        connection.socket->write(reply.body);
        m_bodyBytesSent += reply.body.size();
        connection.socket->disconnectFromHost();
    } else {
        connection.bodyLeft = std::move(reply.body);
        connection.chunk = std::max<qsizetype>(1, reply.trickleChunk);
        connection.timer = new QTimer(&connection);
        connect(connection.timer, &QTimer::timeout, &connection,
            [this, &connection] { trickle(connection); });
        connection.timer->start(reply.trickleInterval);
    }
    Q_EMIT requestReceived();
}

void ScriptedHttpServer::trickle(Connection& connection)
{
    const QByteArray slice = connection.bodyLeft.left(connection.chunk);
    connection.bodyLeft.remove(0, slice.size());
    connection.socket->write(slice);
    m_bodyBytesSent += slice.size();
    if (connection.bodyLeft.isEmpty()) {
        connection.timer->stop();
        connection.socket->disconnectFromHost();
    }
}

} // namespace korvane::test
