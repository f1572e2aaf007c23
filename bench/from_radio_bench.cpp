// Decoding of the frames a radio sends: a run of node records, and a whole configuration
// handshake of a large mesh (own record, metadata, channels, every configuration and module
// section, 3,000 node records and the completion marker), each frame decoded as a FromRadio and
// dispatched on its member as the radio session does.

#include "core/proto/from_radio_payload_variant.h"
#include "core/proto/message_codec.h"
#include "core/proto/node_num.h"

#include "meshtastic/mesh.pb.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using korvane::proto::fromBuffer;
using korvane::proto::FromRadio_PayloadVariant;
using korvane::proto::toBuffer;

// Each byte takes its own draw from the caller's generator, so the result depends on everything
// drawn before it, and adding or dropping a call changes all data built afterwards. The size must
// not be negative, as it is cast to an unsigned length.
std::string randomBytes(std::mt19937& random, int size)
{
    // The distribution runs over int because the standard does not define it for character types;
    // the loop narrows each value to one byte.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(static_cast<size_t>(size), '\0');
    for (char& c : bytes)
        c = static_cast<char>(byte(random));
    return bytes;
}

// A node record as radios send it for a node heard recently: owner with key, last position,
// device metrics and the signal of the last reception.
meshtastic::FromRadio makeNodeInfo(std::mt19937& random, uint32_t num)
{
    std::uniform_int_distribution<int> small(0, 100);
    meshtastic::FromRadio frame;
    auto* node = frame.mutable_node_info();
    node->set_num(num);
    auto* user = node->mutable_user();
    // Exactly fits "!", eight hex digits and the terminating null.
    char id[10];
    std::snprintf(id, sizeof id, "!%08x", num);
    user->set_id(id);
    // The Cyrillic letters take two bytes each in UTF-8, so the name encodes to more bytes than it
    // has characters.
    user->set_long_name("Узел Меш " + std::to_string(num % 10000));
    // Offset 5 skips "!" and the first four digits: number 0x1000002a gives the id "!1000002a" and
    // the short name "002a".
    user->set_short_name(std::string(id + 5, 4));
    user->set_macaddr(randomBytes(random, 6));
    user->set_hw_model(static_cast<meshtastic::HardwareModel>(1 + num % 100));
    user->set_role(meshtastic::Config::DeviceConfig::CLIENT);
    user->set_public_key(randomBytes(random, 32));
    // Numbers divisible by three get no position, so frames differ in size. Skipping the block
    // also skips its draws, which shifts the random values of everything that follows.
    if (num % 3 != 0) {
        auto* position = node->mutable_position();
        // Coordinates are integers in units of 1e-7 degree: a draw of 0 to 100 gives latitudes
        // from 55.7558 to 55.7658 in steps of 0.0001.
        position->set_latitude_i(557558000 + small(random) * 1000);
        position->set_longitude_i(376176000 + small(random) * 1000);
        position->set_altitude(150 + small(random));
        // The sum is unsigned 32-bit arithmetic. The largest number used here, 0x20000000 + 2999 *
        // 7919, gives 2260619993, which still fits but would not fit a signed 32-bit integer.
        position->set_time(1700000000 + num);
        position->set_location_source(meshtastic::Position::LOC_INTERNAL);
        position->set_precision_bits(32);
    }
    // Maps 0 to 100 onto -10 to 15 in quarter steps; a draw of 42 gives 0.5.
    node->set_snr(static_cast<float>(small(random)) / 4 - 10);
    node->set_last_heard(1700000000 + num);
    auto* metrics = node->mutable_device_metrics();
    metrics->set_battery_level(static_cast<uint32_t>(small(random)));
    metrics->set_voltage(3.7f + static_cast<float>(small(random)) / 200);
    metrics->set_channel_utilization(static_cast<float>(small(random)) / 3);
    metrics->set_air_util_tx(static_cast<float>(small(random)) / 10);
    // Unsigned multiplication wraps modulo 2^32: 0x10000000 * 17 yields 0x10000000 again.
    metrics->set_uptime_seconds(num * 17);
    node->set_hops_away(static_cast<uint32_t>(small(random) % 4));
    node->set_is_favorite(num % 50 == 0);
    return frame;
}

// The fixed seed gives the same frames on each run of a build, which keeps timings comparable.
// Node numbers are consecutive from 0x10000000.
std::vector<QByteArray> nodeFrames(int count)
{
    std::mt19937 random(11);
    std::vector<QByteArray> frames;
    frames.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        frames.push_back(toBuffer(makeNodeInfo(random, 0x10000000u + static_cast<uint32_t>(i))));
    return frames;
}

// Every section of a oneof envelope, each in its own frame, holding its zero-valued fields as a
// radio sends them (every field of the section written).
template <class Envelope>
void addSections(std::vector<QByteArray>& frames,
    Envelope* (meshtastic::FromRadio::*mutableEnvelope)(), std::mt19937& random)
{
    // The envelope type must have a oneof of exactly this name whose members are all messages: the
    // lookup returns null for an unknown name, and the loop dereferences the result.
    const auto* oneof = Envelope::descriptor()->FindOneofByName("payload_variant");
    for (int i = 0; i < oneof->field_count(); ++i) {
        meshtastic::FromRadio frame;
        // Calling the mutable accessor already selects this envelope as the frame's payload, even
        // before a section is filled.
        Envelope* envelope = (frame.*mutableEnvelope)();
        // Creates the section and makes it the active member of the oneof, so a section with no
        // fields set below still gets its own frame.
        auto* section = envelope->GetReflection()->MutableMessage(envelope, oneof->field(i));
        const auto* reflection = section->GetReflection();
        const auto* type = section->GetDescriptor();
        for (int f = 0; f < type->field_count(); ++f) {
            const auto* field = type->field(f);
            // The singular setters below abort on a repeated field, so these are left empty.
            if (field->is_repeated())
                continue;
            using google::protobuf::FieldDescriptor;
            switch (field->cpp_type()) {
            case FieldDescriptor::CPPTYPE_BOOL:
                reflection->SetBool(section, field, true);
                break;
            case FieldDescriptor::CPPTYPE_UINT32:
                reflection->SetUInt32(section, field, random() % 100000);
                break;
            case FieldDescriptor::CPPTYPE_INT32:
                // The cast comes before the subtraction because the generator's result is
                // unsigned: a remainder of 7 becomes -43, where unsigned arithmetic would wrap.
                // The range is -50 to 49.
                reflection->SetInt32(section, field, static_cast<int32_t>(random() % 100) - 50);
                break;
            case FieldDescriptor::CPPTYPE_STRING:
                reflection->SetString(section, field, randomBytes(random, 12));
                break;
            // Enums, floating-point numbers, 64-bit integers and nested messages stay unset.
            default:
                break;
            }
        }
        frames.push_back(toBuffer(frame));
    }
}

// One generator serves all parts in sequence, so a new draw in an early frame alters the contents
// of the later ones.
std::vector<QByteArray> handshakeFrames(int nodes)
{
    std::mt19937 random(13);
    std::vector<QByteArray> frames;
    {
        meshtastic::FromRadio frame;
        auto* info = frame.mutable_my_info();
        info->set_my_node_num(0x1234abcd);
        info->set_reboot_count(42);
        info->set_min_app_version(30200);
        info->set_device_id(randomBytes(random, 16));
        info->set_pio_env("heltec-v3");
        info->set_nodedb_count(static_cast<uint32_t>(nodes));
        frames.push_back(toBuffer(frame));
    }
    {
        meshtastic::FromRadio frame;
        auto* metadata = frame.mutable_metadata();
        metadata->set_firmware_version("2.6.11.60ec05e");
        metadata->set_device_state_version(24);
        metadata->set_can_shutdown(true);
        metadata->set_has_wifi(true);
        metadata->set_has_bluetooth(true);
        metadata->set_hw_model(meshtastic::HELTEC_V3);
        metadata->set_haspkc(true);
        frames.push_back(toBuffer(frame));
    }
    for (int index = 0; index < 8; ++index) {
        meshtastic::FromRadio frame;
        auto* channel = frame.mutable_channel();
        channel->set_index(index);
        // Index 0 is primary, 1 and 2 are secondary, and 3 to 7 are disabled; the disabled ones
        // carry no settings, which makes their frames very short.
        channel->set_role(index == 0
                ? meshtastic::Channel::PRIMARY
                : (index < 3 ? meshtastic::Channel::SECONDARY : meshtastic::Channel::DISABLED));
        if (index < 3) {
            auto* settings = channel->mutable_settings();
            settings->set_psk(randomBytes(random, 32));
            settings->set_name(index == 0 ? "" : "Канал " + std::to_string(index));
            settings->mutable_module_settings()->set_position_precision(13);
        }
        frames.push_back(toBuffer(frame));
    }
    addSections(frames, &meshtastic::FromRadio::mutable_config, random);
    addSections(frames, &meshtastic::FromRadio::mutable_module_config, random);
    // The step of 7919 spreads the numbers out while keeping them distinct: the second node is
    // 0x20001eef. All lie above the radio's own number, so none repeats it.
    for (int i = 0; i < nodes; ++i)
        frames.push_back(
            toBuffer(makeNodeInfo(random, 0x20000000u + static_cast<uint32_t>(i) * 7919)));
    meshtastic::FromRadio done;
    done.set_config_complete_id(69420);
    frames.push_back(toBuffer(done));
    return frames;
}

// What the session reads of each frame before passing it on.
uint64_t dispatch(const meshtastic::FromRadio& frame)
{
    // Each branch returns a value that the caller adds up; reading fields of the decoded message
    // ties the result to the decoding.
    switch (korvane::proto::whichPayloadVariant(frame)) {
    case FromRadio_PayloadVariant::nodeInfo:
        return frame.node_info().num();
    case FromRadio_PayloadVariant::myInfo:
        return frame.my_info().my_node_num();
    case FromRadio_PayloadVariant::configCompleteId:
        return frame.config_complete_id();
    case FromRadio_PayloadVariant::packet:
        return frame.packet().to() == korvane::proto::kBroadcastNum ? 1 : 0;
    default:
        return 1;
    }
}

void runFrames(benchmark::State& state, const std::vector<QByteArray>& frames)
{
    // Summed before the timed loop, so the size count costs no measured time.
    size_t bytes = 0;
    for (const auto& frame : frames)
        bytes += static_cast<size_t>(frame.size());
    for (auto _ : state) {
        // 64 bits are needed: ten thousand node numbers of about 2^28 add up to roughly 2.7e12.
        uint64_t sum = 0;
        for (const auto& frame : frames)
            sum += dispatch(fromBuffer<meshtastic::FromRadio>(frame));
        // Makes the sum count as used, so the compiler cannot discard the loop that computes it.
        benchmark::DoNotOptimize(sum);
    }
    // Items are frames of any kind, not nodes. The totals cover all iterations: 10 passes over
    // 10,000 frames count as 100,000 items.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["frames"] = static_cast<double>(frames.size());
    // The frame list must not be empty, or this divides zero by zero.
    state.counters["avg_bytes"] = static_cast<double>(bytes) / static_cast<double>(frames.size());
}

void BM_DecodeNodeInfoFrames(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count; the
    // static list is built on the first call and reused.
    static const std::vector<QByteArray> frames = nodeFrames(10000);
    runFrames(state, frames);
}
BENCHMARK(BM_DecodeNodeInfoFrames)->Unit(benchmark::kMillisecond);

void BM_DecodeHandshakeOf3000Nodes(benchmark::State& state)
{
    static const std::vector<QByteArray> frames = handshakeFrames(3000);
    runFrames(state, frames);
}
// The reported time is for one pass over the whole handshake, not for one frame.
BENCHMARK(BM_DecodeHandshakeOf3000Nodes)->Unit(benchmark::kMillisecond);

} // namespace
