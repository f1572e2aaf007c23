/*
 * Times a protobuf round trip of one small message, serialised to bytes and parsed back. Both
 * messages and the buffer outlive the iterations, so their memory can be reused.
 */
#include "meshtastic/wire_probe.pb.h"

#include <benchmark/benchmark.h>

namespace {

void BM_WireProbeRoundTrip(benchmark::State& state)
{
    meshtastic::WireProbe probe;
    probe.set_num(0x12345678);
    probe.set_text("Привет, сеть");
    probe.set_kind(meshtastic::WireProbe::SECOND);
    for (int i = 0; i < 16; ++i)
        probe.add_values(i * 1000);
    std::string bytes;
    meshtastic::WireProbe decoded;
    for (auto _ : state) {
        bytes.clear();
        probe.SerializeToString(&bytes);
        decoded.ParseFromString(bytes);
        benchmark::DoNotOptimize(decoded.num());
    }
    // One item is one whole round trip.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WireProbeRoundTrip);

} // namespace
