/*
 * Turns the host setting compiled into the build into a lower-case string, converted once on first
 * use, from which the web address is put together on each call.
 */
#include "core/common/project_web_host.h"

#include "core/common/project_web_host_settings.h"

using namespace Qt::StringLiterals;

namespace korvane {

const QString& projectWebHost()
{
    static const QString host = QString::fromUtf8(KORVANE_PROJECT_WEB_HOST).toLower();
    return host;
}

QString projectWebAddress()
{
    const QString& host = projectWebHost();
    return host.isEmpty() ? QString() : u"https://"_s + host;
}

} // namespace korvane
