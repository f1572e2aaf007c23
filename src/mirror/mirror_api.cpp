#include "mirror/mirror_api.h"

#include "core/common/http_client_error.h"
#include "core/common/http_exchange.h"
#include "core/transport/transport_error.h"
#include "mirror/mirror_api_exception.h"
#include "mirror/mirror_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString timeoutText = u"сервер не ответил за 20 с"_s;

    MirrorApiException noConnection(const QString& reason)
    {
        return MirrorApiException(u"нет связи с сервером: "_s + reason);
    }

    // One path segment: everything but unreserved characters and "!" is percent-encoded, so
    // "/", "?", "#" and "%" stay inside the segment.
    QString encodedSegment(const QString& segment)
    {
        return QString::fromLatin1(QUrl::toPercentEncoding(segment, "!"));
    }

    // A segment that would move the path however it is encoded ("." and ".." are equal to
    // their encoded forms) or vanish.
    bool isPathStep(const QString& segment)
    {
        return segment.isEmpty() || segment == u"." || segment == u"..";
    }

    // Runs the exchange and reads the answer; copies everything it needs, so the API may go
    // away meanwhile.
    QCoro::Task<QJsonValue> exchange(QPointer<QNetworkAccessManager> manager,
        QNetworkRequest request, QString path, Clock& clock)
    {
        if (!manager)
            throw noConnection(u"запрос прерван"_s);
        HttpResponse response;
        try {
            // Held in a variable: temporaries inside a co_await expression are not safe with
            // this compiler.
            QCoro::Task<HttpResponse> exchange = runHttpExchange(manager->get(request), clock,
                MirrorApi::timeLimit, MirrorApi::maxBodyBytes, timeoutText);
            response = co_await exchange;
        } catch (const TimeoutError&) {
            throw MirrorApiException(timeoutText);
        } catch (const HttpClientError& error) {
            throw noConnection(error.message());
        }
        if (response.status < 200 || response.status > 299)
            throw MirrorApiException(
                u"сервер ответил "_s + QString::number(response.status) + u" на /"_s + path);
        QJsonValue value;
        if (MirrorJson::decode(response.body, value) != MirrorJson::Decoding::Ok)
            throw MirrorApiException(u"ответ не похож на API зеркала (не JSON)"_s);
        co_return value;
    }

    QList<MirrorNode> readNodes(const QJsonValue& answer, const LocalTime& localTime)
    {
        const QJsonValue list = answer.toObject().value(u"nodes");
        if (!list.isArray())
            return {};
        const QJsonArray array = list.toArray();
        QList<MirrorNode> nodes;
        nodes.reserve(array.size());
        for (const auto& element : array) {
            if (std::optional<MirrorNode> node = MirrorNode::tryParse(element, localTime))
                nodes.append(std::move(*node));
        }
        return nodes;
    }

    // The readings of each operation's answer; they hold nothing of the API across the wait.

    QCoro::Task<QList<MirrorNode>> nodesOf(
        QCoro::Task<QJsonValue> answer, const LocalTime& localTime)
    {
        const QJsonValue value = co_await answer;
        co_return readNodes(value, localTime);
    }

    QCoro::Task<int> nodeCountOf(QCoro::Task<QJsonValue> answer, const LocalTime& localTime)
    {
        const QJsonValue value = co_await answer;
        co_return int(readNodes(value, localTime).size());
    }

    QCoro::Task<std::optional<MirrorNode>> nodeOf(
        QCoro::Task<QJsonValue> answer, const LocalTime& localTime)
    {
        const QJsonValue value = co_await answer;
        co_return MirrorNode::tryParse(value, localTime);
    }

    QCoro::Task<std::optional<MirrorNode>> noNode() { co_return std::nullopt; }

    QCoro::Task<QList<MirrorMessage>> messagesOf(
        QCoro::Task<QJsonValue> answer, const LocalTime& localTime)
    {
        const QJsonValue value = co_await answer;
        co_return MirrorMessage::listFromJson(value, localTime);
    }

    QCoro::Task<std::optional<JammerZones>> zonesOf(QCoro::Task<QJsonValue> answer)
    {
        const QJsonValue value = co_await answer;
        co_return JammerZones::fromJson(value);
    }

} // namespace

MirrorApi::MirrorApi(QUrl baseUrl, Clock& clock, const LocalTime& localTime)
    : m_baseUrl(std::move(baseUrl))
    , m_clock(clock)
    , m_localTime(localTime)
    , m_manager(std::make_unique<QNetworkAccessManager>())
{
}

MirrorApi::~MirrorApi() = default;

void MirrorApi::close() { m_manager.reset(); }

bool MirrorApi::isClosed() const { return !m_manager; }

QCoro::Task<QJsonValue> MirrorApi::get(const QStringList& segments, const Query& query)
{
    QStringList encoded;
    encoded.reserve(segments.size());
    for (const QString& segment : segments)
        encoded.append(encodedSegment(segment));
    QUrl url = m_baseUrl;
    url.setPath(u"/"_s + encoded.join(u'/'), QUrl::StrictMode);
    if (!query.isEmpty()) {
        QUrlQuery parameters;
        for (const auto& [key, value] : query)
            parameters.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(parameters);
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    return exchange(m_manager.get(), request, segments.join(u'/'), m_clock);
}

QCoro::Task<QList<MirrorNode>> MirrorApi::nodes()
{
    return nodesOf(get({ u"api"_s, u"nodes"_s }), m_localTime);
}

QCoro::Task<std::optional<MirrorNode>> MirrorApi::node(const QString& nodeId)
{
    // No node is called "." or "..", and the empty id would ask for the node list.
    if (isPathStep(nodeId))
        return noNode();
    return nodeOf(get({ u"api"_s, u"nodes"_s, nodeId }), m_localTime);
}

QCoro::Task<QList<MirrorMessage>> MirrorApi::chatHistory(qint64 beforeId)
{
    const Query query { { u"before_id"_s, QString::number(beforeId) },
        { u"limit"_s, QString::number(historyPageSize) } };
    return messagesOf(get({ u"api"_s, u"chat"_s, u"history"_s }, query), m_localTime);
}

QCoro::Task<std::optional<JammerZones>> MirrorApi::jammerZones()
{
    return zonesOf(get({ u"api"_s, u"jammer-zones"_s }));
}

QCoro::Task<int> MirrorApi::probe()
{
    return nodeCountOf(get({ u"api"_s, u"nodes"_s }), m_localTime);
}

} // namespace korvane
