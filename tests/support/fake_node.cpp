#include "fake_node.h"

#include "core/proto/mesh.h"

using namespace Qt::StringLiterals;

namespace korvane::test {

namespace {

    meshtastic::User user(quint32 num, const QString& longName, const QString& shortName)
    {
        meshtastic::User owner;
        owner.set_id(proto::nodeIdString(num).toStdString());
        owner.set_long_name(longName.toStdString());
        owner.set_short_name(shortName.toStdString());
        owner.set_hw_model(meshtastic::HELTEC_V3);
        return owner;
    }

    meshtastic::Channel channel(int index, meshtastic::Channel::Role role, const QString& name)
    {
        meshtastic::Channel result;
        result.set_index(index);
        result.set_role(role);
        result.mutable_settings()->set_name(name.toStdString());
        result.mutable_settings()->set_psk(std::string(1, '\x01'));
        return result;
    }

} // namespace

FakeNode FakeNode::standard(quint32 num, const QString& longName, const QString& shortName)
{
    FakeNode node;
    node.myInfo.set_my_node_num(num);
    node.myInfo.set_reboot_count(3);
    node.myInfo.set_pio_env("heltec-v3");
    node.metadata.set_firmware_version("2.5.0.fake");
    node.metadata.set_hw_model(meshtastic::HELTEC_V3);
    node.metadata.set_has_bluetooth(true);

    meshtastic::NodeInfo own;
    own.set_num(num);
    *own.mutable_user() = user(num, longName, shortName);
    own.set_last_heard(1767268800);
    node.nodes << own;

    node.channels << channel(0, meshtastic::Channel::PRIMARY, QString())
                  << channel(1, meshtastic::Channel::SECONDARY, u"Дача"_s);

    meshtastic::Config lora;
    lora.mutable_lora()->set_use_preset(true);
    lora.mutable_lora()->set_modem_preset(meshtastic::Config::LoRaConfig::LONG_FAST);
    lora.mutable_lora()->set_region(meshtastic::Config::LoRaConfig::EU_868);
    meshtastic::Config device;
    device.mutable_device()->set_role(meshtastic::Config::DeviceConfig::CLIENT);
    node.configs << device << lora;

    meshtastic::ModuleConfig mqtt;
    mqtt.mutable_mqtt()->set_enabled(false);
    node.moduleConfigs << mqtt;
    return node;
}

void FakeNode::addNeighbours(int count, quint32 firstNum)
{
    nodes.reserve(nodes.size() + count);
    for (int i = 0; i < count; ++i)
        nodes << neighbour(firstNum + quint32(i));
}

meshtastic::NodeInfo FakeNode::neighbour(quint32 num)
{
    meshtastic::NodeInfo node;
    node.set_num(num);
    const QString id = proto::nodeIdString(num);
    *node.mutable_user() = user(num, u"Нода "_s + id.right(4), id.right(4));
    meshtastic::Position* position = node.mutable_position();
    position->set_latitude_i(557500000 + int(num % 10000) * 100);
    position->set_longitude_i(376100000 + int(num % 7000) * 100);
    position->set_altitude(150);
    position->set_time(1767268000);
    node.set_snr(6.25f);
    node.set_last_heard(1767268000 + num % 600);
    node.mutable_device_metrics()->set_battery_level(80);
    node.mutable_device_metrics()->set_voltage(4.05f);
    node.mutable_device_metrics()->set_channel_utilization(7.5f);
    node.mutable_device_metrics()->set_uptime_seconds(3600);
    node.set_hops_away(num % 4);
    return node;
}

} // namespace korvane::test
