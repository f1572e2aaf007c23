#include "core/platform/link_opener.h"

using namespace Qt::StringLiterals;

namespace korvane {

LinkOpener::~LinkOpener() = default;

bool LinkOpener::open(const QUrl& url)
{
    return isOpenable(url) && openWithSystem(url);
}

bool LinkOpener::isOpenable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s;
}

} // namespace korvane
