#include "core/platform/link_opener.h"

#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

LinkOpener::~LinkOpener() = default;

bool LinkOpener::open(const QUrl& url)
{
    return isOpenable(url) && openWithSystem(url);
}

bool LinkOpener::openGeo(double latitude, double longitude)
{
    const QUrl address = geoAddress(latitude, longitude);
    return address.isValid() && openWithSystem(address);
}

QUrl LinkOpener::geoAddress(double latitude, double longitude)
{
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90
        || std::abs(longitude) > 180)
        return {};
    const auto shortest = [](double value) {
        // "-0" would read back the same, but no map program expects it.
        return QString::number(value == 0 ? 0.0 : value, 'f', QLocale::FloatingPointShortest);
    };
    return QUrl(u"geo:"_s + shortest(latitude) + u',' + shortest(longitude));
}

bool LinkOpener::isOpenable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s;
}

} // namespace korvane
