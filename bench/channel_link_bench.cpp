// Reading a channel link at the payload limit: a maximal 16,384-character payload (12,288 bytes of
// channel set) should parse in well under 1 ms, as written for the web host and as a bare
// payload in the standard alphabet; a payload one character over the limit is refused without
// decoding. Encoding the same set is measured beside it.

#include "data/settings/channel_link.h"
#include "data/settings/channel_link_error.h"

#include "core/proto/message_codec.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <string>

using namespace Qt::StringLiterals;

namespace {

const QString host = u"mesh.example"_s;

// Full channels (32-byte keys, names, precisions) and LoRa settings, with the last name stretched
// so that the encoding is exactly 12,288 bytes: 16,384 characters of base64url, no padding.
meshtastic::ChannelSet maximalSet()
{
    constexpr size_t bytes = korvane::ChannelLink::maxPayloadLength / 4 * 3;
    meshtastic::ChannelSet set;
    set.mutable_lora_config()->set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
    set.mutable_lora_config()->set_hop_limit(3);
    while (set.ByteSizeLong() < bytes - 300) {
        meshtastic::ChannelSettings* channel = set.add_settings();
        channel->set_name("Channel" + std::to_string(set.settings_size()));
        channel->set_psk(std::string(32, char(0xa0 + set.settings_size())));
        channel->set_uplink_enabled(true);
        channel->mutable_module_settings()->set_position_precision(15);
    }
    meshtastic::ChannelSettings* last = set.add_settings();
    for (size_t size = 0; size < 400 && set.ByteSizeLong() != bytes; ++size)
        last->set_name(std::string(size, 'x'));
    if (set.ByteSizeLong() != bytes)
        qFatal("the maximal set is %zu bytes", set.ByteSizeLong());
    return set;
}

void BM_ParseMaximalLink(benchmark::State& state)
{
    const QString link = korvane::ChannelLink::encode(maximalSet(), false, host);
    for (auto _ : state)
        benchmark::DoNotOptimize(korvane::ChannelLink::parse(link, host));
    state.SetBytesProcessed(int64_t(state.iterations()) * link.size());
}
BENCHMARK(BM_ParseMaximalLink)->Unit(benchmark::kMicrosecond);

void BM_ParseMaximalBarePayloadInStandardBase64(benchmark::State& state)
{
    const QString payload = QString::fromLatin1(korvane::proto::toBuffer(maximalSet()).toBase64());
    for (auto _ : state)
        benchmark::DoNotOptimize(korvane::ChannelLink::parse(payload, host));
    state.SetBytesProcessed(int64_t(state.iterations()) * payload.size());
}
BENCHMARK(BM_ParseMaximalBarePayloadInStandardBase64)->Unit(benchmark::kMicrosecond);

void BM_RefuseTooLongLink(benchmark::State& state)
{
    const QString link = korvane::ChannelLink::encode(maximalSet(), false, host) + u"A"_s;
    for (auto _ : state) {
        try {
            korvane::ChannelLink::parse(link, host);
        } catch (const korvane::ChannelLinkError& error) {
            benchmark::DoNotOptimize(&error);
        }
    }
}
BENCHMARK(BM_RefuseTooLongLink)->Unit(benchmark::kMicrosecond);

void BM_EncodeMaximalSet(benchmark::State& state)
{
    const meshtastic::ChannelSet set = maximalSet();
    for (auto _ : state)
        benchmark::DoNotOptimize(korvane::ChannelLink::encode(set, false, host));
}
BENCHMARK(BM_EncodeMaximalSet)->Unit(benchmark::kMicrosecond);

} // namespace
