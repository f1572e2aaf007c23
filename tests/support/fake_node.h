#pragma once

#include "meshtastic/channel.pb.h"
#include "meshtastic/config.pb.h"
#include "meshtastic/mesh.pb.h"
#include "meshtastic/module_config.pb.h"

#include <QList>
#include <QString>

namespace korvane::test {

// What a fake radio tells about itself during the configuration handshake: its own record, its
// firmware facts, its node database (own record first), channels and configuration sections.
// A plain value; tests edit the lists freely before or between connections.
struct FakeNode {
    meshtastic::MyNodeInfo myInfo;
    meshtastic::DeviceMetadata metadata;
    QList<meshtastic::NodeInfo> nodes;
    QList<meshtastic::Channel> channels;
    QList<meshtastic::Config> configs;
    QList<meshtastic::ModuleConfig> moduleConfigs;

    // A small complete radio: node `num` owned by `longName`/`shortName`, firmware 2.5.0, a LoRa
    // (EU_868, LongFast) and a device section, the MQTT module section, a primary channel without
    // a name and a secondary one named "Дача".
    static FakeNode standard(quint32 num = 0x1234abcd,
        const QString& longName = QStringLiteral("Base"),
        const QString& shortName = QStringLiteral("BASE"));

    quint32 num() const { return myInfo.my_node_num(); }
    // Appends `count` heard nodes numbered from `firstNum` on, each with owner, position, signal
    // and device metrics, about as large as what a real radio sends.
    void addNeighbours(int count, quint32 firstNum = 0x10000001);
    // The record of node `num` as the radio sends it (used by addNeighbours).
    static meshtastic::NodeInfo neighbour(quint32 num);
};

} // namespace korvane::test
