#include "features/settings/section/section_caps.h"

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
    caps.primaryPublic = primaryKeyBytes(channels).value_or(0) < 2;
    return caps;
}

std::optional<qsizetype> SectionCaps::primaryKeyBytes(const QList<MeshChannel>& channels)
{
    for (const MeshChannel& channel : channels) {
        if (channel.index() == 0)
            return channel.psk() ? channel.psk()->size() : 0;
    }
    return std::nullopt;
}

} // namespace korvane
