/*
 * Sorts a navigation by comparing its target with the pinned page, then by whether the main frame
 * asked for an openable link.
 */
#include "core/platform/web_origin_policy.h"

#include "core/platform/link_opener.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    int webOriginPort(const QUrl& url)
    {
        // QUrl::port() returns its argument only when the link names no port, so https without a
        // port equals https with 443.
        return url.port(url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 ? 443 : 80);
    }

} // namespace

WebOriginPolicy::WebOriginPolicy(const QUrl& page)
    : m_page(page)
{
}

bool WebOriginPolicy::sameOrigin(const QUrl& a, const QUrl& b)
{
    // Needed before the comparison: two empty URLs would otherwise agree on scheme, host and the
    // fallback port 80.
    if (!LinkOpener::isOpenable(a) || !LinkOpener::isOpenable(b))
        return false;
    // QUrl keeps scheme and host in lower case already; IPv6 hosts compare without brackets.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && webOriginPort(a) == webOriginPort(b);
}

WebOriginPolicy::Decision WebOriginPolicy::decide(const QUrl& target, bool mainFrame) const
{
    // An unopenable page fails this test for every target, even for itself.
    if (sameOrigin(m_page, target))
        return Decision::stay;
    if (mainFrame && LinkOpener::isOpenable(target))
        return Decision::browser;
    return Decision::refuse;
}

} // namespace korvane
