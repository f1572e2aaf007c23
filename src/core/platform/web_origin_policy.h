#pragma once

#include "korvane_app_export.h"

#include <QUrl>

namespace korvane {

// Where an embedded web view may go. The view is pinned to the origin (scheme, host and port)
// of the page it was opened with: a navigation there stays in the view, an http or https link
// to any other origin goes to the system's browser, and everything else (local files,
// javascript:, data:, custom schemes, links without a host) is not followed at all. Pure; the
// host's web view applies the decision.
class KORVANE_APP_EXPORT WebOriginPolicy {
public:
    enum class Decision {
        stay, // load it in the view
        browser, // hand it to the system's browser, the view stays where it is
        refuse, // follow it nowhere
    };

    // A policy pinned to the origin of `page`; a page that is not http or https with a host
    // pins nothing, and then every navigation leaves for the browser or is refused.
    explicit WebOriginPolicy(const QUrl& page = {});

    // Where a navigation of the page goes. An embedded frame of the page never opens the
    // browser by itself: its navigations to other origins are refused.
    Decision decide(const QUrl& target, bool mainFrame = true) const;

    // Scheme, host and port of two web links agree (default ports filled in, the host without
    // letter case); false when either is not an http or https link with a host.
    static bool sameOrigin(const QUrl& a, const QUrl& b);

private:
    QUrl m_page;
};

} // namespace korvane
