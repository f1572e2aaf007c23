// Decoding and re-encoding of a realistic mix of configuration sections and telemetry samples,
// the two kinds of message the configuration cache and the telemetry history store most.

#include "core/proto/config_payload_variant.h"
#include "core/proto/message_codec.h"
#include "core/proto/telemetry_variant.h"

#include "meshtastic/config.pb.h"
#include "meshtastic/telemetry.pb.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using korvane::proto::fromBuffer;
using korvane::proto::toBuffer;

struct Input {
    bool isConfig;
    QByteArray bytes;
};

meshtastic::Config makeConfig(std::mt19937& random, int kind)
{
    std::uniform_int_distribution<uint32_t> any;
    meshtastic::Config config;
    switch (kind) {
    case 0: {
        auto* device = config.mutable_device();
        device->set_role(meshtastic::Config::DeviceConfig::CLIENT);
        device->set_serial_enabled(true);
        device->set_node_info_broadcast_secs(10800);
        device->set_tzdef("MSK-3");
        device->set_rebroadcast_mode(meshtastic::Config::DeviceConfig::ALL);
        break;
    }
    case 1: {
        auto* lora = config.mutable_lora();
        lora->set_use_preset(true);
        lora->set_modem_preset(meshtastic::Config::LoRaConfig::LONG_FAST);
        lora->set_region(meshtastic::Config::LoRaConfig::RU);
        lora->set_hop_limit(3);
        lora->set_tx_enabled(true);
        lora->set_tx_power(any(random) % 30 - 5);
        lora->set_override_frequency(869.525f);
        for (int i = 0; i < 4; ++i)
            lora->add_ignore_incoming(any(random));
        break;
    }
    case 2: {
        auto* position = config.mutable_position();
        position->set_position_broadcast_secs(900);
        position->set_position_broadcast_smart_enabled(true);
        position->set_gps_mode(meshtastic::Config::PositionConfig::ENABLED);
        position->set_position_flags(811);
        position->set_broadcast_smart_minimum_distance(100);
        break;
    }
    case 3: {
        auto* network = config.mutable_network();
        network->set_wifi_enabled(true);
        network->set_wifi_ssid("mesh-node-wifi");
        network->set_wifi_psk("correct horse battery");
        network->set_ntp_server("meshtastic.pool.ntp.org");
        network->set_address_mode(meshtastic::Config::NetworkConfig::STATIC);
        network->mutable_ipv4_config()->set_ip(any(random));
        network->mutable_ipv4_config()->set_gateway(0x0101A8C0);
        break;
    }
    default: {
        auto* security = config.mutable_security();
        std::string key(32, '\0');
        for (char& c : key)
            c = static_cast<char>(any(random));
        security->set_public_key(key);
        security->add_admin_key(key);
        security->add_admin_key("");
        security->add_admin_key("");
        security->set_serial_enabled(true);
        break;
    }
    }
    return config;
}

meshtastic::Telemetry makeTelemetry(std::mt19937& random, int kind)
{
    std::uniform_real_distribution<float> value(0.0f, 100.0f);
    meshtastic::Telemetry telemetry;
    telemetry.set_time(1700000000 + static_cast<uint32_t>(value(random) * 1000));
    switch (kind) {
    case 0: {
        auto* device = telemetry.mutable_device_metrics();
        device->set_battery_level(static_cast<uint32_t>(value(random)));
        device->set_voltage(3.3f + value(random) / 100);
        device->set_channel_utilization(value(random));
        device->set_air_util_tx(value(random) / 10);
        device->set_uptime_seconds(123456);
        break;
    }
    case 1: {
        auto* environment = telemetry.mutable_environment_metrics();
        environment->set_temperature(value(random) - 40);
        environment->set_relative_humidity(value(random));
        environment->set_barometric_pressure(1000 + value(random) / 2);
        environment->set_gas_resistance(value(random));
        environment->set_iaq(static_cast<uint32_t>(value(random)));
        break;
    }
    case 2: {
        auto* power = telemetry.mutable_power_metrics();
        power->set_ch1_voltage(value(random));
        power->set_ch1_current(value(random));
        power->set_ch2_voltage(value(random));
        power->set_ch2_current(value(random));
        break;
    }
    default: {
        auto* stats = telemetry.mutable_local_stats();
        stats->set_uptime_seconds(99999);
        stats->set_channel_utilization(value(random));
        stats->set_air_util_tx(value(random));
        stats->set_num_packets_tx(1234);
        stats->set_num_packets_rx(5678);
        stats->set_num_online_nodes(12);
        stats->set_num_total_nodes(80);
        stats->set_noise_floor(-110);
        break;
    }
    }
    return telemetry;
}

const std::vector<Input>& inputs()
{
    static const std::vector<Input> all = [] {
        std::mt19937 random(7);
        std::vector<Input> result;
        result.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            if (i % 2 == 0)
                result.push_back({ true, toBuffer(makeConfig(random, (i / 2) % 5)) });
            else
                result.push_back({ false, toBuffer(makeTelemetry(random, (i / 2) % 4)) });
        }
        return result;
    }();
    return all;
}

void BM_DecodeAndReencodeMixed(benchmark::State& state)
{
    const auto& all = inputs();
    size_t bytes = 0;
    for (const auto& input : all)
        bytes += static_cast<size_t>(input.bytes.size());
    for (auto _ : state) {
        for (const auto& input : all) {
            QByteArray again = input.isConfig
                ? toBuffer(fromBuffer<meshtastic::Config>(input.bytes))
                : toBuffer(fromBuffer<meshtastic::Telemetry>(input.bytes));
            benchmark::DoNotOptimize(again);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * all.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DecodeAndReencodeMixed)->Unit(benchmark::kMillisecond);

// The same, plus the case query that names the section or the sample kind.
void BM_DecodeNameAndReencodeMixed(benchmark::State& state)
{
    const auto& all = inputs();
    for (auto _ : state) {
        for (const auto& input : all) {
            if (input.isConfig) {
                const auto config = fromBuffer<meshtastic::Config>(input.bytes);
                benchmark::DoNotOptimize(korvane::proto::whichPayloadVariant(config));
                benchmark::DoNotOptimize(toBuffer(config));
            } else {
                const auto telemetry = fromBuffer<meshtastic::Telemetry>(input.bytes);
                benchmark::DoNotOptimize(korvane::proto::whichVariant(telemetry));
                benchmark::DoNotOptimize(toBuffer(telemetry));
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * all.size());
}
BENCHMARK(BM_DecodeNameAndReencodeMixed)->Unit(benchmark::kMillisecond);

} // namespace
