#include "core/common/project_web_host.h"

#include "core/common/project_web_host_settings.h"

namespace korvane {

const QString& projectWebHost()
{
    static const QString host = QString::fromUtf8(KORVANE_PROJECT_WEB_HOST).toLower();
    return host;
}

} // namespace korvane
