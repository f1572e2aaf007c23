#include "core/platform/web_origin_policy.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using OriginDecision = WebOriginPolicy::Decision;

    struct WebOriginCase {
        QString page;
        QString target;
        OriginDecision decision;
    };

    // The view stays on the origin it was opened with; other web origins go to the browser;
    // nothing else is followed.
    TEST(WebOriginPolicyTest, KeepsTheViewOnItsOriginAndSendsOtherWebLinksToTheBrowser)
    {
        const QString mirror = u"http://127.0.0.1:8123/relay/7"_s;
        const WebOriginCase cases[] = {
            // the same origin, whatever the path, query or fragment
            { mirror, u"http://127.0.0.1:8123/relay/8?zoom=3#map"_s, OriginDecision::stay },
            { mirror, u"http://127.0.0.1:8123"_s, OriginDecision::stay },
            { u"https://Mirror.Example.org/relay/1"_s, u"HTTPS://mirror.example.ORG:443/x"_s,
                OriginDecision::stay },
            { u"http://mirror.example.org/relay/1"_s, u"http://mirror.example.org:80/"_s,
                OriginDecision::stay },
            { u"http://[::1]:8123/relay/7"_s, u"http://[::1]:8123/tiles/1.png"_s,
                OriginDecision::stay },
            // another port, host or scheme is another origin
            { mirror, u"http://127.0.0.1:8124/relay/7"_s, OriginDecision::browser },
            { mirror, u"http://localhost:8123/relay/7"_s, OriginDecision::browser },
            { mirror, u"https://127.0.0.1:8123/relay/7"_s, OriginDecision::browser },
            { u"http://[::1]:8123/relay/7"_s, u"http://[::2]:8123/"_s, OriginDecision::browser },
            { u"https://mirror.example.org/"_s, u"https://mirror.example.org.evil.test/"_s,
                OriginDecision::browser },
            { mirror, u"http://127.0.0.1:8123@evil.test/relay/7"_s, OriginDecision::browser },
            { mirror, u"https://www.openstreetmap.org/copyright"_s, OriginDecision::browser },
            // neither the view nor the browser follows anything but web links with a host
            { mirror, u"file:///etc/passwd"_s, OriginDecision::refuse },
            { mirror, u"javascript:alert(1)"_s, OriginDecision::refuse },
            { mirror, u"data:text/html,<b>x</b>"_s, OriginDecision::refuse },
            { mirror, u"meshtastic://node/1"_s, OriginDecision::refuse },
            { mirror, u"mailto:someone@example.org"_s, OriginDecision::refuse },
            { mirror, u"ftp://127.0.0.1:8123/x"_s, OriginDecision::refuse },
            { mirror, u"http:///no-host"_s, OriginDecision::refuse },
            { mirror, QString(), OriginDecision::refuse },
            // a view opened on no web page pins no origin
            { u"file:///tmp/page.html"_s, u"file:///tmp/page.html"_s, OriginDecision::refuse },
            { u"file:///tmp/page.html"_s, u"https://example.org/"_s, OriginDecision::browser },
            { QString(), u"http://127.0.0.1:8123/"_s, OriginDecision::browser },
        };
        for (const WebOriginCase& c : cases) {
            SCOPED_TRACE((c.page + u" -> "_s + c.target).toStdString());
            EXPECT_EQ(WebOriginPolicy(QUrl(c.page)).decide(QUrl(c.target)), c.decision);
        }
    }

    // A frame inside the page may load its own origin's pages, but never sends anything to the
    // browser on its own.
    TEST(WebOriginPolicyTest, AFrameOfThePageNeverOpensTheBrowser)
    {
        const WebOriginPolicy policy(QUrl(u"http://127.0.0.1:8123/relay/7"_s));
        const WebOriginCase cases[] = {
            { {}, u"http://127.0.0.1:8123/frame.html"_s, OriginDecision::stay },
            { {}, u"https://tracker.example.org/"_s, OriginDecision::refuse },
            { {}, u"file:///etc/passwd"_s, OriginDecision::refuse },
        };
        for (const WebOriginCase& c : cases) {
            SCOPED_TRACE(c.target.toStdString());
            EXPECT_EQ(policy.decide(QUrl(c.target), false), c.decision);
        }
    }

} // namespace
} // namespace korvane
