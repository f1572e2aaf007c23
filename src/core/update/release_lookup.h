#pragma once

#include "core/async/clock.h"
#include "core/update/app_release.h"

#include "korvane_app_export.h"

#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <optional>

namespace korvane {

// Looks up the newest published release of the application on the code-hosting service's REST
// API. Each lookup is one GET with its own network manager, dropped when the lookup ends; the
// whole exchange, body included, has a time limit on the injected clock. Created and used on the
// UI thread; a lookup keeps running when its ReleaseLookup is destroyed, because it copies what
// it needs first.
class KORVANE_APP_EXPORT ReleaseLookup {
public:
    static constexpr std::chrono::milliseconds timeLimit { 10000 };
    // A genuine answer is a few KiB (release descriptions are capped at 125,000 characters).
    static constexpr qint64 maxAnswerBytes = 2LL * 1024 * 1024;
    static constexpr QStringView latestReleasePath
        = u"/repos/quenmoor/Korvane-Mesh-Client/releases/latest";

    // `apiBase` is the REST API's address (its path, if any, goes before the release path).
    explicit ReleaseLookup(QUrl apiBase = defaultApiBase(), Clock& clock = Clock::system(),
        std::chrono::milliseconds limit = timeLimit);

    // The API address this build was configured with.
    static QUrl defaultApiBase();

    QUrl latestReleaseUrl() const;

    // The latest release; none when the service has none (404) or its tag is not a version.
    // Fails with TimeoutError after the time limit, with HttpClientError "GitHub ответил " and
    // the status for any other status, and with HttpClientError when the answer cannot be read
    // (not UTF-8, not a JSON object, a field of the wrong type) or the connection fails.
    QCoro::Task<std::optional<AppRelease>> fetchLatestRelease() const;

private:
    QUrl m_apiBase;
    Clock& m_clock;
    std::chrono::milliseconds m_limit;
};

} // namespace korvane
