/*
 * Trims every trailing slash from the configured address, so "host//" becomes "host" before paths
 * follow.
 */
#include "core/common/mesh_site.h"

#include "core/common/mesh_site_settings.h"

namespace korvane {

QString meshSiteAddress()
{
    QString address = QString::fromUtf8(KORVANE_MESH_SITE_ADDRESS);
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

} // namespace korvane
