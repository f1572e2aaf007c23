#pragma once

#include "core/async/clock.h"
#include "core/common/local_time.h"
#include "data/mesh/jammer_zones.h"
#include "mirror/mirror_message.h"
#include "mirror/mirror_node.h"

#include "korvane_app_export.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace korvane {

// The mirror service's JSON REST interface: nodes, one node, pages of channel history and the
// jamming zones. Owns one network manager (its HTTP client) until close(). Every request is one
// GET whose whole exchange, body included, must end within the time limit on the injected clock;
// bodies above the size cap are refused, so a hostile server cannot fill the memory. HTTPS
// certificates are checked as Qt does by default. Outside values placed in a path (a node id)
// are percent-encoded as one path segment.
//
// Created and used on the UI thread. A running request copies what it needs, so it ends with an
// error, not a crash, when the API is closed or destroyed under it. Failures: MirrorApiException
// with the user's text for no answer, a status outside 2xx or a body that is not JSON;
// MirrorFormatError for a model with a text key of the wrong type.
class KORVANE_APP_EXPORT MirrorApi {
public:
    static constexpr std::chrono::milliseconds timeLimit { 20000 };
    // The largest body read. A node list of a large mirror is a few MiB.
    static constexpr qint64 maxBodyBytes = 8LL * 1024 * 1024;
    // Messages asked for per history page.
    static constexpr int historyPageSize = 100;

    // `baseUrl` comes from MirrorConfig::baseUrl.
    explicit MirrorApi(QUrl baseUrl, Clock& clock = Clock::system(),
        const LocalTime& localTime = LocalTime::system());
    ~MirrorApi();
    MirrorApi(const MirrorApi&) = delete;
    MirrorApi& operator=(const MirrorApi&) = delete;

    const QUrl& baseUrl() const { return m_baseUrl; }

    // "api/nodes": the answer's "nodes" array, unreadable elements skipped.
    QCoro::Task<QList<MirrorNode>> nodes();
    // "api/nodes/" and the node id: the node, or none when the answer is not a node.
    QCoro::Task<std::optional<MirrorNode>> node(const QString& nodeId);
    // "api/chat/history" before the mirror message id: at most one page, unreadable messages
    // skipped.
    QCoro::Task<QList<MirrorMessage>> chatHistory(qint64 beforeId);
    // "api/jammer-zones": the zones, or none when the answer is not a zone set.
    QCoro::Task<std::optional<JammerZones>> jammerZones();
    // The number of nodes the mirror lists; checks an address before it is saved.
    QCoro::Task<int> probe();

    // Closes the HTTP client: running requests fail, later ones fail at once.
    void close();
    bool isClosed() const;

private:
    using Query = QList<std::pair<QString, QString>>;
    // The GET behind every operation: `segments` are the path's parts, each encoded as one
    // segment; `query` the parameters (none adds no query). The decoded JSON answer.
    QCoro::Task<QJsonValue> get(const QStringList& segments, const Query& query = {});

    QUrl m_baseUrl;
    Clock& m_clock;
    const LocalTime& m_localTime;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace korvane
