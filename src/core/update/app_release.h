#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QUrl>

namespace korvane {

// One published release of the application as the release feed describes it.
struct KORVANE_APP_EXPORT AppRelease {
    // The version tag without its leading "v".
    QString tag;
    // The release's web page; empty when the feed gave an address that is not http or https,
    // so a hostile feed cannot make the application open a local file or run a script.
    QUrl pageUrl;
    // The release description (Markdown), empty when the release has none.
    QString body;

    bool operator==(const AppRelease&) const = default;

    bool hasPage() const { return !pageUrl.isEmpty(); }
};

} // namespace korvane
