/*
 * Supplies eleven case structs whose static members share one shape, so that a single typed test
 * can run over them all. A test turns `full()` into a partial row with `companion()`, inserts it,
 * passes the returned row number to `setRowId()`, and compares the row it reads back with the
 * adjusted fields; `minimal()` and `minimalRow()` form a second such pair. Both halves of a pair
 * are written by hand and have to change together when a column is added. No state is kept between
 * calls, but the local time depends on the process's time zone.
 */
#pragma once

// One case per table for the typed round-trip tests: a row with every column set away from its
// default (`full`), the partial row that writes it, and a minimal insert with the row it yields.

#include "data/database/database_schema.h"

#include <QDateTime>

namespace korvane::test {

using namespace Qt::StringLiterals;

// 2025-05-01 14:05:09.250 in the test zone (+03:00), and a UTC instant.
inline QDateTime localTime()
{
    // The milliseconds fix the instant, 11:05:09.250 in UTC, while the wall time and offset follow
    // the zone in force. After a zone change the same call still gives the same instant but
    // another offset, so a comparison by text holds only in the test zone.
    return QDateTime::fromMSecsSinceEpoch(1746097509250, Qt::LocalTime);
}
// The value ends in 123 ms, so an encoding that dropped fractions of a second would show: the
// instant is 2023-11-14T22:13:20.123Z.
inline QDateTime utcTime() { return QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC); }

// The widest case. Its key `num` is also the row number, so the id the insert returns is already
// known from the fields.
struct NodesCase {
    using Table = NodesTable;
    // Becomes part of the typed suite's name in the test output. The queries take the table's name
    // from `Table::info()`, not from here.
    static constexpr const char* name = "nodes";
    // Neighbouring columns of one type get different values, such as the two keys and the latitude
    // and longitude pairs, so that a mapping which swapped two of them would fail the comparison.
    static Node::Fields full()
    {
        // 4294967295 is the largest unsigned 32-bit number and does not fit a signed 32-bit
        // integer, so a read through `int` would come back changed. Designated initialisers have
        // to keep the order in which the fields are declared.
        return { .num = 4294967295,
            .userId = u"!ffffffff"_s,
            .longName = u"Узел «Север»"_s,
            .shortName = u"СЕВ"_s,
            .hwModel = 43,
            .role = 2,
            .publicKey = QByteArray(32, '\x01'),
            .newPublicKey = QByteArray(32, '\x02'),
            .firstHeard = utcTime(),
            .firmwareVersion = u"2.5.6"_s,
            .isUnmessagable = true,
            .hasXeddsaSigned = true,
            .lastHeard = localTime(),
            .snr = -7.25,
            .hopsAway = 3,
            .viaMqtt = true,
            .isFavorite = true,
            .isIgnored = true,
            .latitude = 55.7558,
            .longitude = 37.6173,
            .mirrorLat = 59.9343,
            .mirrorLon = 30.3351,
            .mirrorCorrected = true,
            .mirrorPositionAt = localTime(),
            .mirrorGoodLat = 1.5,
            .mirrorGoodLon = -2.5,
            .mirrorGoodAt = utcTime(),
            .radioGoodLat = -33.8688,
            .radioGoodLon = 151.2093,
            .radioGoodAt = localTime(),
            .altitude = -12,
            .batteryLevel = 101,
            .voltage = 4.12,
            .channelUtilization = 12.5,
            .airUtilTx = 0.75,
            .uptimeSeconds = 86400,
            .rssi = -120,
            .modemPreset = u"LONG_FAST"_s,
            .onRadio = true,
            .onMirror = true };
    }
    // Gives every slot that `full()` fills. A column forgotten here would be absent from the
    // insert and take its default, and the row read back would then differ from `full()`. A column
    // missing from both would go untested without any failure.
    static NodesCompanion companion(const Node::Fields& f)
    {
        // Nullable fields are passed on as they are, so an empty one would become a given null,
        // which is not the same as an absent slot.
        return { .num = f.num,
            .userId = f.userId,
            .longName = f.longName,
            .shortName = f.shortName,
            .hwModel = f.hwModel,
            .role = f.role,
            .publicKey = f.publicKey,
            .newPublicKey = f.newPublicKey,
            .firstHeard = f.firstHeard,
            .firmwareVersion = f.firmwareVersion,
            .isUnmessagable = f.isUnmessagable,
            .hasXeddsaSigned = f.hasXeddsaSigned,
            .lastHeard = f.lastHeard,
            .snr = f.snr,
            .hopsAway = f.hopsAway,
            .viaMqtt = f.viaMqtt,
            .isFavorite = f.isFavorite,
            .isIgnored = f.isIgnored,
            .latitude = f.latitude,
            .longitude = f.longitude,
            .mirrorLat = f.mirrorLat,
            .mirrorLon = f.mirrorLon,
            .mirrorCorrected = f.mirrorCorrected,
            .mirrorPositionAt = f.mirrorPositionAt,
            .mirrorGoodLat = f.mirrorGoodLat,
            .mirrorGoodLon = f.mirrorGoodLon,
            .mirrorGoodAt = f.mirrorGoodAt,
            .radioGoodLat = f.radioGoodLat,
            .radioGoodLon = f.radioGoodLon,
            .radioGoodAt = f.radioGoodAt,
            .altitude = f.altitude,
            .batteryLevel = f.batteryLevel,
            .voltage = f.voltage,
            .channelUtilization = f.channelUtilization,
            .airUtilTx = f.airUtilTx,
            .uptimeSeconds = f.uptimeSeconds,
            .rssi = f.rssi,
            .modemPreset = f.modemPreset,
            .onRadio = f.onRadio,
            .onMirror = f.onMirror };
    }
    // Nothing to fill in: the fields already hold the key that was inserted.
    static void setRowId(Node::Fields&, qint64) { }
    // Only the number: '' for texts, 0 for numbers and flags, NULL elsewhere.
    static NodesCompanion minimal() { return NodesCompanion::insert({ .num = 1 }); }
    // Fields not named here keep the defaults of `Node::Fields`, which have to agree with the
    // defaults the table applies to the columns `minimal()` leaves out.
    static Node::Fields minimalRow() { return { .num = 1 }; }
};

// The id of a message is assigned by the database, so both expected rows are incomplete until
// `setRowId()` has run.
struct MessagesCase {
    using Table = MessagesTable;
    static constexpr const char* name = "messages";
    // The body mixes Cyrillic, an emoji that takes two UTF-16 units, both kinds of quote and an
    // SQL comment mark. It comes back unchanged only if it is bound as a value and encoded without
    // loss.
    static Message::Fields full()
    {
        // The 0 is a placeholder which `setRowId()` overwrites with the number the insert
        // returned. The negative packet id checks that the sign survives.
        return { .id = 0,
            .packetId = -77,
            .fromNum = 4294967294,
            .toNum = 4294967295,
            .channel = 2,
            .channelKey = u"longfast"_s,
            .body = u"Привет, сеть! 👋 ' \" --"_s,
            .rxTime = localTime(),
            .isOutgoing = true,
            .replyId = 123456,
            .emoji = 1,
            .rxSnr = 6.5,
            .rxRssi = -98,
            .hopStart = 7,
            .hopLimit = 5,
            .viaMqtt = true,
            .pkiEncrypted = true,
            .xeddsaSigned = true,
            .ackProof = 2,
            .ackState = AckState::notSent,
            .ackError = 8,
            .heardOnRadio = true,
            .heardOnMirror = true,
            .mirrorId = 991,
            .relayCount = 4,
            .isBot = true };
    }
    // The five required columns go in by position and the others by name. `id` is in neither
    // group, which leaves the number to the database.
    static MessagesCompanion companion(const Message::Fields& f)
    {
        // The first three arguments are plain numbers, so swapping two of them would still
        // compile; `full()` gives them different values to make that visible.
        return MessagesCompanion::insert(f.packetId, f.fromNum, f.toNum, f.body, f.rxTime,
            { .channel = f.channel,
                .channelKey = f.channelKey,
                .isOutgoing = f.isOutgoing,
                .replyId = f.replyId,
                .emoji = f.emoji,
                .rxSnr = f.rxSnr,
                .rxRssi = f.rxRssi,
                .hopStart = f.hopStart,
                .hopLimit = f.hopLimit,
                .viaMqtt = f.viaMqtt,
                .pkiEncrypted = f.pkiEncrypted,
                .xeddsaSigned = f.xeddsaSigned,
                .ackProof = f.ackProof,
                .ackState = f.ackState,
                .ackError = f.ackError,
                .heardOnRadio = f.heardOnRadio,
                .heardOnMirror = f.heardOnMirror,
                .mirrorId = f.mirrorId,
                .relayCount = f.relayCount,
                .isBot = f.isBot });
    }
    static void setRowId(Message::Fields& f, qint64 id) { f.id = id; }
    static MessagesCompanion minimal()
    {
        // 5, 6 and 7 differ for the same reason: an exchange of packet, sender and receiver would
        // show in the comparison.
        return MessagesCompanion::insert(5, 6, 7, u"минимум"_s, utcTime());
    }
    static Message::Fields minimalRow()
    {
        // `id` stays at its default 0 here and needs `setRowId()` before the row can equal a
        // stored one.
        return {
            .packetId = 5, .fromNum = 6, .toNum = 7, .body = u"минимум"_s, .rxTime = utcTime()
        };
    }
};

// The key `index` is chosen by the caller, so the insert's result adds nothing to the expected
// fields.
struct ChannelsCase {
    using Table = ChannelsTable;
    static constexpr const char* name = "channels";
    static MeshChannel::Fields full()
    {
        return { .index = 3,
            .name = u"Tourists"_s,
            .role = 2,
            .psk = QByteArray::fromHex("d4f1bb3a20290759f0bcffabcf4e6901"),
            .settings = QByteArray::fromHex("0a08546f757269737473") };
    }
    static ChannelsCompanion companion(const MeshChannel::Fields& f)
    {
        return {
            .index = f.index, .name = f.name, .role = f.role, .psk = f.psk, .settings = f.settings
        };
    }
    static void setRowId(MeshChannel::Fields&, qint64) { }
    // `role`, `name` and the byte columns are left absent; `minimalRow()` expects the field
    // defaults for them.
    static ChannelsCompanion minimal() { return { .index = 0 }; }
    static MeshChannel::Fields minimalRow() { return { .index = 0 }; }
};

// The id comes from the insert. `full()` omits it, and `setRowId()` completes both expected rows.
struct PositionsCase {
    using Table = PositionsTable;
    static constexpr const char* name = "positions";
    static PositionRecord::Fields full()
    {
        return { .nodeNum = 305419896,
            .time = localTime(),
            .latitude = 55.75,
            .longitude = 37.62,
            .altitude = 156 };
    }
    static PositionsCompanion companion(const PositionRecord::Fields& f)
    {
        // `altitude` is the one column besides the id that may be left out, so it travels in the
        // trailing group of optional values.
        return PositionsCompanion::insert(
            f.nodeNum, f.time, f.latitude, f.longitude, { .altitude = f.altitude });
    }
    static void setRowId(PositionRecord::Fields& f, qint64 id) { f.id = id; }
    static PositionsCompanion minimal()
    {
        return PositionsCompanion::insert(1, utcTime(), -0.5, 0.25);
    }
    static PositionRecord::Fields minimalRow()
    {
        return { .nodeNum = 1, .time = utcTime(), .latitude = -0.5, .longitude = 0.25 };
    }
};

// Both rows give all four columns besides the id; the minimal one differs by its empty bytes.
struct TelemetryLogCase {
    using Table = TelemetryLogTable;
    static constexpr const char* name = "telemetry_log";
    static TelemetryLogData::Fields full()
    {
        return { .nodeNum = 42,
            .time = localTime(),
            .kind = u"environmentMetrics"_s,
            .data = QByteArray::fromHex("12050d0000a041") };
    }
    static TelemetryLogCompanion companion(const TelemetryLogData::Fields& f)
    {
        return TelemetryLogCompanion::insert(f.nodeNum, f.time, f.kind, f.data);
    }
    static void setRowId(TelemetryLogData::Fields& f, qint64 id) { f.id = id; }
    static TelemetryLogCompanion minimal()
    {
        return TelemetryLogCompanion::insert(1, utcTime(), u"deviceMetrics"_s, QByteArray());
    }
    static TelemetryLogData::Fields minimalRow()
    {
        // `data` is left at its default although `minimal()` passes a QByteArray: Qt treats a null
        // and an empty array as equal, so the comparison holds.
        return { .nodeNum = 1, .time = utcTime(), .kind = u"deviceMetrics"_s };
    }
};

struct TraceroutesCase {
    using Table = TraceroutesTable;
    static constexpr const char* name = "traceroutes";
    static TracerouteRecord::Fields full()
    {
        // `answered` is false because the column's default is true; a true here would pass even if
        // the value were never written. 3000000001 is above 2147483647, the signed 32-bit maximum.
        return { .requestId = 3000000001,
            .targetNum = 77,
            .time = localTime(),
            .data = QByteArray::fromHex("0a04010203041201"),
            .answered = false };
    }
    static TraceroutesCompanion companion(const TracerouteRecord::Fields& f)
    {
        return TraceroutesCompanion::insert(
            f.requestId, f.targetNum, f.time, f.data, { .answered = f.answered });
    }
    static void setRowId(TracerouteRecord::Fields& f, qint64 id) { f.id = id; }
    // `answered` left absent: the column default, true.
    static TraceroutesCompanion minimal()
    {
        return TraceroutesCompanion::insert(1, 2, utcTime(), QByteArray());
    }
    static TracerouteRecord::Fields minimalRow()
    {
        // `answered` is spelled out to state the value expected from the column default, since
        // `minimal()` does not write it.
        return { .requestId = 1, .targetNum = 2, .time = utcTime(), .answered = true };
    }
};

// The row has no id field. The test still finds it through the row number that the insert returns.
struct NeighborsCase {
    using Table = NeighborsTable;
    static constexpr const char* name = "neighbors";
    static NeighborRecord::Fields full()
    {
        return { .nodeNum = 10, .neighborNum = 4294967295, .snr = -12.75, .time = localTime() };
    }
    static NeighborsCompanion companion(const NeighborRecord::Fields& f)
    {
        return { .nodeNum = f.nodeNum, .neighborNum = f.neighborNum, .snr = f.snr, .time = f.time };
    }
    static void setRowId(NeighborRecord::Fields&, qint64) { }
    static NeighborsCompanion minimal()
    {
        // All four columns are given, so no default is involved; `snr` is written as 0.0 because
        // an insert without it is refused.
        return { .nodeNum = 1, .neighborNum = 2, .snr = 0.0, .time = utcTime() };
    }
    static NeighborRecord::Fields minimalRow()
    {
        return { .nodeNum = 1, .neighborNum = 2, .snr = 0.0, .time = utcTime() };
    }
};

// `full()` gives the id 7 itself, while `minimal()` leaves it to the database.
struct MyNodeCase {
    using Table = MyNodeTable;
    static constexpr const char* name = "my_node";
    static MyNodeRecord::Fields full()
    {
        return { .id = 7,
            .myNodeNum = 3735928559,
            .rebootCount = 12,
            .firmwareVersion = u"2.6.0.abc"_s,
            .metadata = QByteArray::fromHex("0a05322e362e30") };
    }
    static MyNodeCompanion companion(const MyNodeRecord::Fields& f)
    {
        return MyNodeCompanion::insert(f.myNodeNum,
            { .id = f.id,
                .rebootCount = f.rebootCount,
                .firmwareVersion = f.firmwareVersion,
                .metadata = f.metadata });
    }
    // `id` is the row id: left out, it is a new number, not its declared default 0 (the writers
    // always give 0).
    static void setRowId(MyNodeRecord::Fields& f, qint64 id) { f.id = id; }
    static MyNodeCompanion minimal() { return MyNodeCompanion::insert(42); }
    // `id` is 0 until `setRowId()` replaces it with the number the database chose.
    static MyNodeRecord::Fields minimalRow() { return { .myNodeNum = 42 }; }
};

// Keyed by text, so the row number serves the lookup in the test and has no place in the fields.
struct ConfigBlobsCase {
    using Table = ConfigBlobsTable;
    static constexpr const char* name = "config_blobs";
    static ConfigBlob::Fields full()
    {
        return { .key = u"config.lora"_s,
            .data = QByteArray::fromHex("3a04080118"),
            .updated = localTime() };
    }
    static ConfigBlobsCompanion companion(const ConfigBlob::Fields& f)
    {
        return ConfigBlobsCompanion::insert(f.key, f.data, f.updated);
    }
    static void setRowId(ConfigBlob::Fields&, qint64) { }
    static ConfigBlobsCompanion minimal()
    {
        return ConfigBlobsCompanion::insert(u"ringtone"_s, "24:d=32,o=5,b=565:f6"_ba, utcTime());
    }
    static ConfigBlob::Fields minimalRow()
    {
        return { .key = u"ringtone"_s, .data = "24:d=32,o=5,b=565:f6"_ba, .updated = utcTime() };
    }
};

// `name` and `nodeNum` may be left out; `minimal()` does so and `minimalRow()` expects their field
// defaults.
struct RecentConnectionsCase {
    using Table = RecentConnectionsTable;
    static constexpr const char* name = "recent_connections";
    static RecentConnection::Fields full()
    {
        return { .kind = u"serial"_s,
            .address = u"/dev/ttyUSB0"_s,
            .name = u"Heltec V3"_s,
            .nodeNum = 2882400018,
            .lastUsed = localTime() };
    }
    static RecentConnectionsCompanion companion(const RecentConnection::Fields& f)
    {
        return RecentConnectionsCompanion::insert(
            f.kind, f.address, f.lastUsed, { .name = f.name, .nodeNum = f.nodeNum });
    }
    static void setRowId(RecentConnection::Fields&, qint64) { }
    static RecentConnectionsCompanion minimal()
    {
        return RecentConnectionsCompanion::insert(u"tcp"_s, u"192.168.1.5:4403"_s, utcTime());
    }
    static RecentConnection::Fields minimalRow()
    {
        return { .kind = u"tcp"_s, .address = u"192.168.1.5:4403"_s, .lastUsed = utcTime() };
    }
};

// Both columns are required, so the two cases differ in the value: JSON-like text with quotes and
// brackets against no text at all.
struct AppSettingsCase {
    using Table = AppSettingsTable;
    static constexpr const char* name = "app_settings";
    static AppSetting::Fields full()
    {
        return { .key = u"chat.hiddenChannels"_s, .value = u"[\"a\",\"b\"]"_s };
    }
    static AppSettingsCompanion companion(const AppSetting::Fields& f)
    {
        return AppSettingsCompanion::insert(f.key, f.value);
    }
    static void setRowId(AppSetting::Fields&, qint64) { }
    static AppSettingsCompanion minimal()
    {
        // A null QString counts as a given value, not as an absent slot, so the required column is
        // satisfied. Qt treats null and empty strings as equal, so the expected `QString()` also
        // matches text read back as ''.
        return AppSettingsCompanion::insert(u"db.nodes"_s, QString());
    }
    static AppSetting::Fields minimalRow() { return { .key = u"db.nodes"_s, .value = QString() }; }
};

} // namespace korvane::test
