#include "features/settings/section_caps.h"

namespace korvane {

DeviceCaps SectionCaps::from(
    const OwnDevice& device, const std::optional<Node>& ownNode, const QList<MeshChannel>& channels)
{
    DeviceCaps caps;
    caps.firmware = device.firmware;
    if (device.metadata) {
        caps.hasEthernet = device.metadata->has_ethernet();
        caps.hasWifi = device.metadata->has_wifi();
        caps.xeddsa = device.metadata->has_xeddsa();
    }
    if (ownNode) {
        caps.hwModel = ownNode->hwModel();
        caps.role = ownNode->role();
    }
    qsizetype keyBytes = 0;
    for (const MeshChannel& channel : channels) {
        if (channel.index() == 0) {
            keyBytes = channel.psk() ? channel.psk()->size() : 0;
            break;
        }
    }
    caps.primaryPublic = keyBytes < 2;
    return caps;
}

} // namespace korvane
