#include "data/mesh/packet_router.h"

#include "core/common/local_time.h"
#include "core/proto/admin_message_payload_variant.h"
#include "core/proto/channel_names.h"
#include "core/proto/config_payload_variant.h"
#include "core/proto/from_radio_payload_variant.h"
#include "core/proto/mesh_packet_payload_variant.h"
#include "core/proto/message_codec.h"
#include "core/proto/module_config_payload_variant.h"
#include "core/proto/node_num.h"
#include "core/proto/routing_error.h"
#include "core/proto/telemetry_variant.h"
#include "core/proto/wire_enum.h"
#include "data/database/app_database.h"
#include "data/database/date_time_codec.h"
#include "data/database/feed_queries.h"
#include "data/mesh/jammer_zones.h"
#include "data/settings/private_key_vault.h"

#include "meshtastic/portnums.pb.h"
#include "meshtastic/telemetry.pb.h"

#include <QCoroFuture>
#include <QHash>

#include <algorithm>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using N = NodesTable;
    using M = MessagesTable;

    const QString jammerZonesKey = u"mirror.jammerZones"_s;
    const QString loraKey = u"config.lora"_s;

    // Where the radio's "not reported" zero becomes NULL.
    std::optional<double> realOrNull(float value)
    {
        return value == 0 ? std::nullopt : std::optional<double>(value);
    }
    std::optional<qint64> integerOrNull(qint64 value)
    {
        return value == 0 ? std::nullopt : std::optional<qint64>(value);
    }

    double degrees(qint32 scaled) { return double(scaled) / 10000000.0; }

    QString text(const std::string& utf8) { return QString::fromStdString(utf8); }
    QByteArray bytes(const std::string& data) { return QByteArray::fromStdString(data); }

    SqlExpression byNum(qint64 num)
    {
        return SqlExpression::equal(SqlExpression::column(N::num), SqlExpression::value(num));
    }

    // The conflict branch of a node row that gives last_heard: first_heard takes the new
    // last_heard while the row has none, as the fill statement would right after the write. (The
    // row inserted gives first_heard = last_heard itself.)
    const SqlExpression& firstHeardKept()
    {
        static const SqlExpression kept
            = SqlExpression::choose(SqlExpression::isNull(SqlExpression::column(N::firstHeard)),
                SqlExpression::excluded(N::lastHeard), SqlExpression::column(N::firstHeard));
        return kept;
    }

    // The conflict branch of a node record with a good point: each of the point's columns takes
    // the new value only when no point is stored or the stored one is older, as the good-point
    // statement of position reports does.
    const SqlExpression& goodPointKept(const ColumnInfo& column)
    {
        static const SqlExpression newer = SqlExpression::anyOf({
            SqlExpression::isNull(SqlExpression::column(N::radioGoodAt)),
            SqlExpression::less(
                SqlExpression::column(N::radioGoodAt), SqlExpression::excluded(N::radioGoodAt)),
        });
        const auto kept = [](const ColumnInfo& of) {
            return SqlExpression::choose(
                newer, SqlExpression::excluded(of), SqlExpression::column(of));
        };
        static const SqlExpression lat = kept(N::radioGoodLat);
        static const SqlExpression lon = kept(N::radioGoodLon);
        static const SqlExpression at = kept(N::radioGoodAt);
        if (&column == &N::radioGoodLat)
            return lat;
        if (&column == &N::radioGoodLon)
            return lon;
        return at;
    }

    // The conflict branch of a heard key of another node (PacketRouter::keyUpdate): a node without
    // a key (none stored, or an empty one) takes it and has no pending key; a node with the same
    // key keeps both; a node with another key keeps its own and holds the heard one as pending.
    // The proposed row gives the key and no pending key, as for a node without one.
    const SqlExpression& storedKeyKept()
    {
        static const SqlExpression kept
            = SqlExpression::choose(SqlExpression::isEmpty(SqlExpression::column(N::publicKey)),
                SqlExpression::excluded(N::publicKey), SqlExpression::column(N::publicKey));
        return kept;
    }
    const SqlExpression& pendingKeyByRule()
    {
        static const SqlExpression pending
            = SqlExpression::choose(SqlExpression::isEmpty(SqlExpression::column(N::publicKey)),
                SqlExpression::excluded(N::newPublicKey),
                SqlExpression::choose(SqlExpression::equal(SqlExpression::column(N::publicKey),
                                          SqlExpression::excluded(N::publicKey)),
                    SqlExpression::column(N::newPublicKey), SqlExpression::excluded(N::publicKey)));
        return pending;
    }

    // A NodeInfo's position counts only with both coordinates; a position packet is dropped only
    // when both are zero.
    bool hasNodeInfoPoint(const meshtastic::NodeInfo& info)
    {
        return info.has_position() && info.position().latitude_i() != 0
            && info.position().longitude_i() != 0;
    }

    // The writes of one message, run inside one job on the database's thread (see runWrites).
    class PacketWrites {
    public:
        PacketWrites(
            Connection& connection, const LocalTime& localTime, QDateTime now, JammerZones zones)
            : m_connection(connection)
            , m_localTime(localTime)
            , m_now(std::move(now))
            , m_zones(std::move(zones))
        {
        }

        // Unix seconds as a local date-time.
        QDateTime _time(quint32 seconds) const
        {
            return m_localTime.toLocal(qint64(seconds) * 1000);
        }

        // When the packet was received: the radio's stamp, else now in whole seconds.
        quint32 _rxTime(const meshtastic::MeshPacket& packet) const
        {
            return packet.rx_time() != 0 ? packet.rx_time() : quint32(m_now.toSecsSinceEpoch());
        }

        // The packet's effects up to its port; the admin message when one from the own node
        // waits to be stored (that step needs the secure store, outside this job).
        std::optional<meshtastic::AdminMessage> _onPacket(const meshtastic::MeshPacket& packet)
        {
            _touchNode(packet);
            if (proto::whichPayloadVariant(packet) != proto::MeshPacket_PayloadVariant::decoded)
                return std::nullopt;
            const meshtastic::Data& data = packet.decoded();
            const quint32 from = packet.from();
            switch (data.portnum()) {
            case meshtastic::TEXT_MESSAGE_APP:
                _insertText(packet, text(data.payload()));
                break;
            case meshtastic::POSITION_APP:
                _onPosition(
                    from, proto::fromBuffer<meshtastic::Position>(payload(data)), _rxTime(packet));
                break;
            case meshtastic::NODEINFO_APP:
                _upsertUser(
                    from, proto::fromBuffer<meshtastic::User>(payload(data)), _rxTime(packet));
                break;
            case meshtastic::ROUTING_APP:
                if (data.request_id() != 0)
                    _onRouting(
                        data.request_id(), proto::fromBuffer<meshtastic::Routing>(payload(data)));
                break;
            case meshtastic::ADMIN_APP: {
                auto admin = proto::fromBuffer<meshtastic::AdminMessage>(payload(data));
                // Only the own radio's answers may change its configuration cache and key entry;
                // a reply relayed from another node, or forged, changes nothing.
                if (isOwnNode(from))
                    return admin;
                break;
            }
            case meshtastic::TELEMETRY_APP:
                _onTelemetry(
                    from, proto::fromBuffer<meshtastic::Telemetry>(payload(data)), _rxTime(packet));
                break;
            case meshtastic::TRACEROUTE_APP:
                if (data.request_id() != 0)
                    _onTraceroute(packet);
                break;
            case meshtastic::NEIGHBORINFO_APP:
                _onNeighbors(
                    proto::fromBuffer<meshtastic::NeighborInfo>(payload(data)), _rxTime(packet));
                break;
            default:
                break;
            }
            return std::nullopt;
        }

        void _touchNode(const meshtastic::MeshPacket& packet)
        {
            if (packet.from() == 0)
                return;
            NodesCompanion row {
                .num = qint64(packet.from()),
                .lastHeard = std::optional<QDateTime>(_time(_rxTime(packet))),
                .snr = realOrNull(packet.rx_snr()),
                .viaMqtt = packet.via_mqtt(),
                .rssi = integerOrNull(packet.rx_rssi()),
                .onRadio = true,
            };
            _upsertHeard(row);
        }

        // Upserts a node row that gives last_heard, filling first_heard on the way (see
        // firstHeardKept); on a conflict the row's columns are taken, except those `overrides`
        // gives.
        void _upsertHeard(NodesCompanion& row, NodesCompanion overrides = {})
        {
            overrides.firstHeard = firstHeardKept();
            row.firstHeard = row.lastHeard;
            m_connection.upsertWithoutRowIdOverriding(N(), row, { &N::num }, overrides);
        }

        void _insertText(const meshtastic::MeshPacket& packet, const QString& body)
        {
            const meshtastic::Data& data = packet.decoded();
            const QString channelKey = packet.to() == proto::kBroadcastNum
                ? _channelName(packet.channel()).toLower()
                : QString();
            const std::optional<qint64> channel = qint64(packet.channel());
            const std::optional<double> snr = realOrNull(packet.rx_snr());
            const std::optional<qint64> rssi = integerOrNull(packet.rx_rssi());
            const std::optional<qint64> hopStart = integerOrNull(packet.hop_start());
            const std::optional<qint64> hopLimit = qint64(packet.hop_limit());
            const MessagesCompanion row = MessagesCompanion::insert(qint64(packet.id()),
                qint64(packet.from()), qint64(packet.to()), body, _heardAt(packet, channelKey),
                {
                    .channel = channel,
                    .channelKey = channelKey,
                    .replyId = integerOrNull(data.reply_id()),
                    .emoji = qint64(data.emoji()),
                    .rxSnr = snr,
                    .rxRssi = rssi,
                    .hopStart = hopStart,
                    .hopLimit = hopLimit,
                    .viaMqtt = packet.via_mqtt(),
                    .pkiEncrypted = packet.pki_encrypted(),
                    .xeddsaSigned = packet.xeddsa_signed(),
                    .heardOnRadio = true,
                });
            // Another copy of a stored message (heard over another path, or first learnt from the
            // mirror) refreshes only how it was heard.
            const MessagesCompanion again {
                .channel = channel,
                .rxSnr = snr,
                .rxRssi = rssi,
                .hopStart = hopStart,
                .hopLimit = hopLimit,
                .viaMqtt = packet.via_mqtt(),
                .xeddsaSigned = packet.xeddsa_signed(),
                .heardOnRadio = true,
            };
            m_connection.upsertWithoutRowId(M(), row, { &M::packetId, &M::fromNum }, again);
            if (packet.xeddsa_signed()) {
                m_connection.update(
                    N(), NodesCompanion { .hasXeddsaSigned = true }, byNum(packet.from()));
            }
        }

        // When a text was heard: the radio's second, and within it after the texts of its chat
        // stored before (a millisecond after the latest). The radio stamps whole seconds, and a
        // read mark is an instant: one that passed the texts shown in a second would otherwise
        // pass a text of that second that came after them, never shown. A text stamped by this
        // computer's clock (an own text, one the mirror heard live) may take the last millisecond
        // of the second: the texts after it go on into the next second, after what is stored
        // there, rather than share that millisecond.
        QDateTime _heardAt(const meshtastic::MeshPacket& packet, const QString& channelKey)
        {
            QDateTime second = _time(_rxTime(packet));
            const std::optional<quint32> peer = packet.to() == proto::kBroadcastNum
                ? std::nullopt
                : std::optional<quint32>(packet.from());
            for (;;) {
                const std::optional<QDateTime> latest
                    = FeedQueries::latestInSecond(m_connection, channelKey, peer, second);
                if (!latest || *latest < second)
                    return second;
                const qint64 next = second.toMSecsSinceEpoch() + 1000;
                const qint64 after = latest->toMSecsSinceEpoch() + 1;
                if (after < next)
                    return m_localTime.toLocal(after);
                second = m_localTime.toLocal(next);
            }
        }

        // The key's name of a slot, kept for the rest of the job (a job's writes of channels or
        // configuration forget it).
        QString _channelName(quint32 index)
        {
            const auto known = m_channelNames.constFind(index);
            if (known != m_channelNames.cend())
                return *known;
            QString name = _readChannelName(index);
            m_channelNames.insert(index, name);
            return name;
        }

        QString _readChannelName(quint32 index)
        {
            const std::optional<MeshChannel> channel
                = AppDatabase::readChannel(m_connection, qint64(index));
            if (!channel)
                return {};
            if (!channel->name().isEmpty())
                return channel->name();
            if (channel->role() != meshtastic::Channel::PRIMARY)
                return {};
            const std::optional<ConfigBlob> lora
                = AppDatabase::readConfigBlob(m_connection, loraKey);
            if (!lora)
                return u"LongFast"_s;
            return proto::modemPresetName(
                proto::fromBuffer<meshtastic::Config>(lora->data()).lora());
        }

        void _onPosition(quint32 num, const meshtastic::Position& position, quint32 rxSeconds)
        {
            if (position.latitude_i() == 0 && position.longitude_i() == 0)
                return;
            const std::optional<qint64> altitude = position.has_altitude()
                ? std::optional<qint64>(position.altitude())
                : std::nullopt;
            const QDateTime t = _time(position.time() != 0 ? position.time() : rxSeconds);
            const double lat = degrees(position.latitude_i());
            const double lon = degrees(position.longitude_i());
            m_connection.insert(PositionsTable(),
                PositionsCompanion::insert(qint64(num), t, lat, lon, { .altitude = altitude }));
            // The node shows the newest report, jammed or not; the good point below does not.
            m_connection.update(N(),
                NodesCompanion { .latitude = std::optional<double>(lat),
                    .longitude = std::optional<double>(lon),
                    .altitude = altitude },
                byNum(num));
            _rememberGood(num, t, lat, lon);
        }

        // Keeps the newest radio point outside every jamming zone.
        void _rememberGood(quint32 num, QDateTime t, double lat, double lon)
        {
            const std::optional<QDateTime> good = _goodAt(std::move(t), lat, lon);
            if (!good)
                return;
            // The times compare as instants, as the typed layer compares date-times.
            static const QString newerPoint = u"UPDATE \"nodes\" SET \"radio_good_lat\" = ?1, "
                                              u"\"radio_good_lon\" = ?2, \"radio_good_at\" = ?3 "
                                              u"WHERE \"num\" = ?4 AND (\"radio_good_at\" IS NULL "
                                              u"OR JULIANDAY(\"radio_good_at\") < JULIANDAY(?3))"_s;
            m_connection.execute(
                newerPoint, { lat, lon, *DateTimeCodec::encode(*good), qint64(num) });
        }

        // The time under which a point heard at `t` may be kept as the newest good one: a time
        // in the future counts as now; none for a point in a jamming zone, or for a time the
        // store cannot hold.
        std::optional<QDateTime> _goodAt(QDateTime t, double lat, double lon) const
        {
            if (t > m_now)
                t = m_localTime.toLocal(m_now);
            if (m_zones.isBad(lat, lon) || !DateTimeCodec::encode(t))
                return std::nullopt;
            return t;
        }

        // A record of the radio's node database: what it lacks clears the stored value.
        void _upsertNodeInfo(const meshtastic::NodeInfo& info)
        {
            NodesCompanion row { .num = qint64(info.num()) };
            const meshtastic::User& user = info.user();
            if (info.has_user() && (!user.long_name().empty() || !user.short_name().empty()))
                setUser(row, user);
            row.lastHeard = info.last_heard() != 0
                ? std::optional<QDateTime>(_time(info.last_heard()))
                : std::nullopt;
            row.snr = realOrNull(info.snr());
            row.hopsAway
                = info.has_hops_away() ? std::optional<qint64>(info.hops_away()) : std::nullopt;
            row.viaMqtt = info.via_mqtt();
            row.isFavorite = info.is_favorite();
            row.hasXeddsaSigned = info.has_xeddsa_signed();
            // Ignoring is the user's decision; a radio that forgot it does not undo it.
            if (info.is_ignored())
                row.isIgnored = true;
            const bool hasPoint = hasNodeInfoPoint(info);
            const meshtastic::Position& position = info.position();
            row.latitude
                = hasPoint ? std::optional<double>(degrees(position.latitude_i())) : std::nullopt;
            row.longitude
                = hasPoint ? std::optional<double>(degrees(position.longitude_i())) : std::nullopt;
            row.altitude = hasPoint && position.has_altitude()
                ? std::optional<qint64>(position.altitude())
                : std::nullopt;
            const meshtastic::DeviceMetrics& metrics = info.device_metrics();
            const bool hasMetrics = info.has_device_metrics();
            row.batteryLevel = hasMetrics && metrics.has_battery_level()
                ? std::optional<qint64>(metrics.battery_level())
                : std::nullopt;
            row.voltage = hasMetrics && metrics.has_voltage()
                ? std::optional<double>(metrics.voltage())
                : std::nullopt;
            row.onRadio = true;
            // The good point goes with the record's own write (one write of the row, not two).
            NodesCompanion overrides;
            if (hasPoint && position.time() != 0) {
                const double lat = degrees(position.latitude_i());
                const double lon = degrees(position.longitude_i());
                if (const std::optional<QDateTime> at = _goodAt(_time(position.time()), lat, lon)) {
                    row.radioGoodLat = std::optional<double>(lat);
                    row.radioGoodLon = std::optional<double>(lon);
                    row.radioGoodAt = at;
                    overrides.radioGoodLat = goodPointKept(N::radioGoodLat);
                    overrides.radioGoodLon = goodPointKept(N::radioGoodLon);
                    overrides.radioGoodAt = goodPointKept(N::radioGoodAt);
                }
            }
            _giveKey(row, overrides, info.num(), bytes(user.public_key()));
            _upsertHeard(row, std::move(overrides));
        }

        // An owner record heard on the mesh: every name is taken, empty ones included.
        void _upsertUser(quint32 num, const meshtastic::User& user, quint32 rxSeconds)
        {
            NodesCompanion row { .num = qint64(num) };
            setUser(row, user);
            row.lastHeard = std::optional<QDateTime>(_time(rxSeconds));
            row.onRadio = true;
            NodesCompanion overrides;
            _giveKey(row, overrides, num, bytes(user.public_key()));
            _upsertHeard(row, std::move(overrides));
        }

        // A heard key goes into the node's own write, by the key rule (PacketRouter::keyUpdate):
        // the own node's key is taken as it comes (a pending one is dropped) when it has the
        // length of a key, another node's by the conflict branch of storedKeyKept() and
        // pendingKeyByRule(). An empty key changes nothing.
        void _giveKey(
            NodesCompanion& row, NodesCompanion& overrides, quint32 num, const QByteArray& key)
        {
            if (key.isEmpty())
                return;
            // The own node's rule does not look at the stored key.
            const bool own = isOwnNode(num);
            if (own
                && PacketRouter::keyUpdate(std::nullopt, key, true)
                    != PacketRouter::KeyUpdate::store)
                return;
            row.publicKey = std::optional<QByteArray>(key);
            row.newPublicKey = std::optional<QByteArray>();
            if (own)
                return;
            overrides.publicKey = storedKeyKept();
            overrides.newPublicKey = pendingKeyByRule();
        }

        // The outcome of an outgoing message. A late reply wins over an earlier one or a
        // timeout; an error number the schema does not list is still a failure.
        void _onRouting(quint32 requestId, const meshtastic::Routing& routing)
        {
            const int error = proto::routingError(routing);
            const bool ok = error == meshtastic::Routing::NONE;
            m_connection.update(M(),
                MessagesCompanion {
                    .ackState = ok ? AckState::acked : AckState::failed,
                    .ackError = ok ? std::optional<qint64>() : std::optional<qint64>(error),
                },
                SqlExpression::allOf({
                    SqlExpression::equal(SqlExpression::column(M::packetId),
                        SqlExpression::value(qint64(requestId))),
                    SqlExpression::equal(
                        SqlExpression::column(M::isOutgoing), SqlExpression::value(true)),
                }));
        }

        void _onTelemetry(quint32 num, const meshtastic::Telemetry& telemetry, quint32 rxSeconds)
        {
            const proto::Telemetry_Variant variant = proto::whichVariant(telemetry);
            if (variant == proto::Telemetry_Variant::notSet)
                return;
            const QDateTime t = _time(telemetry.time() != 0 ? telemetry.time() : rxSeconds);
            m_connection.insert(TelemetryLogTable(),
                TelemetryLogCompanion::insert(
                    qint64(num), t, proto::caseName(variant), proto::toBuffer(telemetry)));
            if (variant != proto::Telemetry_Variant::deviceMetrics)
                return;
            // A sample names only what it measured; the rest keeps its stored value.
            const meshtastic::DeviceMetrics& metrics = telemetry.device_metrics();
            NodesCompanion row;
            bool any = false;
            if (metrics.has_battery_level()) {
                row.batteryLevel = std::optional<qint64>(metrics.battery_level());
                any = true;
            }
            if (metrics.has_voltage()) {
                row.voltage = std::optional<double>(metrics.voltage());
                any = true;
            }
            if (metrics.has_channel_utilization()) {
                row.channelUtilization = std::optional<double>(metrics.channel_utilization());
                any = true;
            }
            if (metrics.has_air_util_tx()) {
                row.airUtilTx = std::optional<double>(metrics.air_util_tx());
                any = true;
            }
            if (metrics.has_uptime_seconds()) {
                row.uptimeSeconds = std::optional<qint64>(metrics.uptime_seconds());
                any = true;
            }
            if (any)
                m_connection.update(N(), row, byNum(num));
        }

        // The answer to a traceroute request: the request's own row when this application made
        // it, else a row of its own.
        void _onTraceroute(const meshtastic::MeshPacket& packet)
        {
            const meshtastic::Data& data = packet.decoded();
            const QByteArray route = payload(data);
            // The route is read when shown; a payload that is no route is refused here already.
            (void)proto::fromBuffer<meshtastic::RouteDiscovery>(route);
            using T = TraceroutesTable;
            const qint64 changed
                = m_connection.update(T(), TraceroutesCompanion { .data = route, .answered = true },
                    SqlExpression::allOf({
                        SqlExpression::equal(SqlExpression::column(T::requestId),
                            SqlExpression::value(qint64(data.request_id()))),
                        SqlExpression::equal(SqlExpression::column(T::targetNum),
                            SqlExpression::value(qint64(packet.from()))),
                    }));
            if (changed == 0) {
                m_connection.insert(T(),
                    TraceroutesCompanion::insert(qint64(data.request_id()), qint64(packet.from()),
                        _time(_rxTime(packet)), route));
            }
        }

        // The reporting node's neighbour list replaces its previous one as a whole.
        void _onNeighbors(const meshtastic::NeighborInfo& info, quint32 rxSeconds)
        {
            using T = NeighborsTable;
            const auto node = qint64(info.node_id());
            const QDateTime t = _time(rxSeconds);
            m_connection.transaction([&] {
                m_connection.deleteWhere(T(),
                    SqlExpression::equal(
                        SqlExpression::column(T::nodeNum), SqlExpression::value(node)));
                // A neighbour listed twice keeps its last entry rather than failing the list.
                for (const meshtastic::Neighbor& neighbor : info.neighbors()) {
                    m_connection.upsertWithoutRowId(T(),
                        NeighborsCompanion { .nodeNum = node,
                            .neighborNum = qint64(neighbor.node_id()),
                            .snr = double(neighbor.snr()),
                            .time = t },
                        { &T::nodeNum, &T::neighborNum });
                }
            });
        }

        void _onMyInfo(const meshtastic::MyNodeInfo& info)
        {
            m_ownNum.reset();
            using T = MyNodeTable;
            const SqlExpression idZero
                = SqlExpression::equal(SqlExpression::column(T::id), SqlExpression::value(0));
            m_connection.deleteWhere(T(), SqlExpression::negate(idZero));
            // Firmware version and metadata are not named, so they stay.
            m_connection.upsertWithoutRowId(T(),
                MyNodeCompanion::insert(qint64(info.my_node_num()),
                    { .id = 0, .rebootCount = qint64(info.reboot_count()) }),
                { &T::id });
        }

        void _onMetadata(const meshtastic::DeviceMetadata& metadata)
        {
            using T = MyNodeTable;
            m_connection.update(T(),
                MyNodeCompanion { .firmwareVersion = text(metadata.firmware_version()),
                    .metadata = std::optional<QByteArray>(proto::toBuffer(metadata)) },
                SqlExpression::equal(SqlExpression::column(T::id), SqlExpression::value(0)));
            const std::optional<MyNodeRecord> me = AppDatabase::readMyNode(m_connection);
            if (!me || me->firmwareVersion().isEmpty())
                return;
            m_connection.update(N(),
                NodesCompanion { .firmwareVersion = std::optional<QString>(me->firmwareVersion()) },
                byNum(me->myNodeNum()));
        }

        void _saveConfig(const QString& key, const QByteArray& data)
        {
            m_channelNames.clear();
            m_connection.upsertWithoutRowId(ConfigBlobsTable(),
                ConfigBlobsCompanion::insert(key, data, m_localTime.toLocal(m_now)),
                { &ConfigBlobsTable::key });
        }

        void _storeChannel(const meshtastic::Channel& channel)
        {
            m_channelNames.clear();
            AppDatabase::storeChannel(m_connection, channel);
        }

        // The effects of one message that need nothing outside this job; the admin message of
        // the own radio when one waits (see _onPacket). `fills` tells whether first_heard is to
        // be filled after it.
        std::optional<meshtastic::AdminMessage> write(
            const meshtastic::FromRadio& message, bool& fills)
        {
            using Variant = proto::FromRadio_PayloadVariant;
            fills = false;
            switch (proto::whichPayloadVariant(message)) {
            case Variant::packet: {
                std::optional<meshtastic::AdminMessage> admin = _onPacket(message.packet());
                fills = !admin;
                return admin;
            }
            case Variant::myInfo:
                _onMyInfo(message.my_info());
                break;
            case Variant::nodeInfo:
                _upsertNodeInfo(message.node_info());
                fills = true;
                break;
            case Variant::config:
                _saveConfig(
                    PacketRouter::configKey(message.config()), proto::toBuffer(message.config()));
                break;
            case Variant::moduleConfig:
                _saveConfig(PacketRouter::moduleConfigKey(message.module_config()),
                    proto::toBuffer(message.module_config()));
                break;
            case Variant::channel:
                _storeChannel(message.channel());
                break;
            case Variant::metadata:
                _onMetadata(message.metadata());
                break;
            default:
                break;
            }
            return std::nullopt;
        }

    private:
        static QByteArray payload(const meshtastic::Data& data) { return bytes(data.payload()); }

        void setUser(NodesCompanion& row, const meshtastic::User& user) const
        {
            row.userId = text(user.id());
            row.longName = text(user.long_name());
            row.shortName = text(user.short_name());
            // By number, also one the schema does not list yet.
            row.hwModel
                = qint64(proto::wireEnumNumber(user, meshtastic::User::kHwModelFieldNumber));
            row.role = qint64(proto::wireEnumNumber(user, meshtastic::User::kRoleFieldNumber));
            row.isUnmessagable = user.is_unmessagable();
        }

        bool isOwnNode(quint32 num)
        {
            if (!m_ownNum) {
                const std::optional<MyNodeRecord> me = AppDatabase::readMyNode(m_connection);
                m_ownNum = me ? std::optional<qint64>(me->myNodeNum()) : std::nullopt;
            }
            return *m_ownNum == std::optional<qint64>(qint64(num));
        }

        Connection& m_connection;
        const LocalTime& m_localTime;
        QDateTime m_now;
        JammerZones m_zones;
        // What the job has read already: the own node number (none: no my_node row) and the
        // names of channel slots.
        std::optional<std::optional<qint64>> m_ownNum;
        QHash<quint32, QString> m_channelNames;
    };

    // Runs `steps` in one transaction that is committed also when a step fails: SQLite has
    // already undone the failing statement, and what the steps before it wrote stays, as if each
    // statement had been committed on its own. One commit per message instead of one per
    // statement. When SQLite has ended the transaction itself (disk full, I/O error), it only
    // unwinds.
    template <class Steps> auto committedUpToFailure(Connection& connection, Steps& steps)
    {
        connection.beginTransaction();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Steps&>>) {
                steps();
                connection.commitTransaction();
            } else {
                auto result = steps();
                connection.commitTransaction();
                return result;
            }
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            try {
                connection.commitTransaction();
            } catch (...) {
                try {
                    connection.rollbackTransaction();
                } catch (...) {
                    // The step's own failure is the one to report.
                }
            }
            std::rethrow_exception(failure);
        }
    }

    // Runs `steps` on a PacketWrites in one job on the database's thread. The time is taken here,
    // on the UI thread, where the clock lives.
    template <class Steps>
    auto runWrites(AppDatabase& db, const LocalTime& localTime, Steps steps, JammerZones zones = {})
        -> QFuture<std::invoke_result_t<Steps&, PacketWrites&>>
    {
        return db.database().run(
            [steps = std::move(steps), zones = std::move(zones), localTime = &localTime,
                now = db.clock().now()](Connection& connection) mutable {
                PacketWrites writes(connection, *localTime, now, std::move(zones));
                auto all = [&] { return steps(writes); };
                return committedUpToFailure(connection, all);
            });
    }

    // Where a message is written: nowhere (the session and the MQTT proxy take it), in the
    // batch job, or in a step of its own (a security section: its key goes to the secure store
    // before anything is written).
    enum class Route { none, job, ownStep };

    Route routeOf(const meshtastic::FromRadio& message)
    {
        using Variant = proto::FromRadio_PayloadVariant;
        switch (proto::whichPayloadVariant(message)) {
        case Variant::config:
            return message.config().has_security() ? Route::ownStep : Route::job;
        case Variant::packet:
        case Variant::myInfo:
        case Variant::nodeInfo:
        case Variant::moduleConfig:
        case Variant::channel:
        case Variant::metadata:
            return Route::job;
        default:
            return Route::none;
        }
    }

    // A position report, or a node record with a timed point: the good-point rule reads the
    // jamming zones.
    bool needsZones(const meshtastic::FromRadio& message)
    {
        if (message.has_packet()) {
            const meshtastic::MeshPacket& packet = message.packet();
            return packet.has_decoded() && packet.decoded().portnum() == meshtastic::POSITION_APP;
        }
        return message.has_node_info() && hasNodeInfoPoint(message.node_info())
            && message.node_info().position().time() != 0;
    }

    // What one batch job did with messages [from, stop): the outcome of each, and the admin
    // message of the own radio that made it stop after stop - 1.
    struct BatchResult {
        PacketRouter::Outcomes outcomes;
        std::size_t stop = 0;
        std::optional<meshtastic::AdminMessage> admin;
    };

    // Writes messages [from, to) in one transaction. A message that fails keeps what its steps
    // before the failure wrote (SQLite undoes only the failing statement), as when every message
    // had a transaction of its own. When SQLite ends the whole transaction itself (OR ROLLBACK,
    // an I/O error), everything since its start is undone: the transaction runs again without
    // the message that ended it, so the messages before it are still written. The job stops
    // after a packet that carries an admin message of the own radio, which may need the secure
    // store.
    // The rows written give first_heard themselves (see firstHeardKept). The rows this router
    // did not write (an imported file, an older version's rows) are filled by the fill statement
    // at the end of the first job on the database that asks for it; `firstHeardFilled` is set
    // once that job has committed.
    BatchResult writeBatch(Connection& connection, const LocalTime& localTime, const QDateTime& now,
        const JammerZones& zones, const std::exception_ptr& zonesFailure,
        const std::vector<meshtastic::FromRadio>& messages, std::size_t from, std::size_t to,
        std::atomic_bool& firstHeardFilled)
    {
        const std::size_t count = to - from;
        // The failures of the messages that ended the transaction of an earlier try.
        std::vector<std::exception_ptr> ended(count);
        for (;;) {
            BatchResult result { PacketRouter::Outcomes(count), to, std::nullopt };
            PacketWrites writes(connection, localTime, now, zones);
            bool fill = false;
            bool lost = false;
            connection.beginTransaction();
            for (std::size_t i = from; i < to; ++i) {
                const std::size_t at = i - from;
                const meshtastic::FromRadio& message = messages[i];
                if (ended[at]) {
                    result.outcomes[at] = ended[at];
                    continue;
                }
                if (routeOf(message) == Route::none)
                    continue;
                if (zonesFailure && needsZones(message)) {
                    result.outcomes[at] = zonesFailure;
                    continue;
                }
                try {
                    bool fills = false;
                    std::optional<meshtastic::AdminMessage> admin = writes.write(message, fills);
                    fill = fill || fills;
                    if (admin) {
                        result.admin = std::move(admin);
                        result.stop = i + 1;
                        break;
                    }
                } catch (...) {
                    result.outcomes[at] = std::current_exception();
                    if (connection.transactionLost()) {
                        ended[at] = result.outcomes[at];
                        lost = true;
                        break;
                    }
                }
            }
            if (lost) {
                // SQLite has undone the transaction already; this only unwinds it.
                connection.rollbackTransaction();
                continue;
            }
            try {
                fill = fill && !firstHeardFilled;
                if (fill)
                    AppDatabase::fillFirstHeard(connection);
                connection.commitTransaction();
                if (fill)
                    firstHeardFilled = true;
            } catch (...) {
                // Nothing of the transaction was kept: every message in it failed with it.
                const std::exception_ptr failure = std::current_exception();
                connection.rollbackTransaction();
                for (std::size_t at = 0; at < result.stop - from; ++at) {
                    if (!result.outcomes[at])
                        result.outcomes[at] = failure;
                }
                result.admin.reset();
            }
            result.outcomes.resize(result.stop - from);
            return result;
        }
    }

} // namespace

PacketRouter::PacketRouter(AppDatabase& db, SecureStore& secureStore, LocalTime& localTime)
    : m_db(db)
    , m_secureStore(secureStore)
    , m_localTime(localTime)
{
}

PacketRouter::PacketRouter(AppDatabase& db, SecureStore& secureStore)
    : PacketRouter(db, secureStore, LocalTime::system())
{
}

PacketRouter::KeyUpdate PacketRouter::keyUpdate(
    const std::optional<QByteArray>& stored, QByteArrayView heard, bool isOwnNode)
{
    if (heard.isEmpty())
        return KeyUpdate::ignore;
    if (isOwnNode)
        return heard.size() == 32 ? KeyUpdate::store : KeyUpdate::ignore;
    if (!stored || stored->isEmpty())
        return KeyUpdate::store;
    return QByteArrayView(*stored) == heard ? KeyUpdate::match : KeyUpdate::mismatch;
}

QString PacketRouter::configKey(const meshtastic::Config& config)
{
    return u"config."_s + proto::caseName(proto::whichPayloadVariant(config));
}

QString PacketRouter::moduleConfigKey(const meshtastic::ModuleConfig& moduleConfig)
{
    return u"module."_s + proto::caseName(proto::whichPayloadVariant(moduleConfig));
}

// g++ 12 destroys the temporaries of a co_await expression twice (a capturing lambda, a byte
// array argument), so every awaited task or future below is made in a statement of its own and
// awaited by name.

QCoro::Task<void> PacketRouter::handle(meshtastic::FromRadio message)
{
    std::vector<meshtastic::FromRadio> one;
    one.push_back(std::move(message));
    QCoro::Task<Outcomes> handling = handleAll(std::move(one));
    const Outcomes outcomes = co_await handling;
    if (!outcomes.empty() && outcomes.front())
        std::rethrow_exception(outcomes.front());
}

QCoro::Task<PacketRouter::Outcomes> PacketRouter::handleAll(
    std::vector<meshtastic::FromRadio> messages)
{
    const auto all
        = std::make_shared<const std::vector<meshtastic::FromRadio>>(std::move(messages));
    const std::size_t count = all->size();
    Outcomes outcomes(count);

    // The zones once for the whole batch; when they cannot be read, each message that needs them
    // fails with that and writes nothing, as it did on its own.
    JammerZones zones;
    std::exception_ptr zonesFailure;
    if (std::any_of(all->begin(), all->end(), needsZones)) {
        try {
            QCoro::Task<JammerZones> reading = jammerZones();
            zones = co_await reading;
        } catch (...) {
            zonesFailure = std::current_exception();
        }
    }

    std::size_t next = 0;
    while (next < count) {
        if (routeOf((*all)[next]) == Route::ownStep) {
            try {
                QCoro::Task<void> done = _saveSection((*all)[next].config());
                co_await done;
            } catch (...) {
                outcomes[next] = std::current_exception();
            }
            ++next;
            continue;
        }
        std::size_t end = next;
        while (end < count && routeOf((*all)[end]) != Route::ownStep)
            ++end;
        std::optional<BatchResult> result;
        std::exception_ptr failure;
        try {
            QFuture<BatchResult> writing = m_db.database().run(
                [all, next, end, zones, zonesFailure, localTime = &m_localTime,
                    now = m_db.clock().now(),
                    filled = m_db.firstHeardFilled()](Connection& connection) {
                    return writeBatch(
                        connection, *localTime, now, zones, zonesFailure, *all, next, end, *filled);
                });
            result = co_await writing;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!result) {
            std::fill(outcomes.begin() + std::ptrdiff_t(next),
                outcomes.begin() + std::ptrdiff_t(end), failure);
            next = end;
            continue;
        }
        std::move(result->outcomes.begin(), result->outcomes.end(),
            outcomes.begin() + std::ptrdiff_t(next));
        next = result->stop;
        if (!result->admin)
            continue;
        try {
            QCoro::Task<void> stored = _onAdmin(*result->admin);
            co_await stored;
            QFuture<qint64> filled = m_db.fillFirstHeard();
            co_await filled;
        } catch (...) {
            outcomes[next - 1] = std::current_exception();
        }
    }
    co_return outcomes;
}

QCoro::Task<void> PacketRouter::_onAdmin(meshtastic::AdminMessage admin)
{
    using Variant = proto::AdminMessage_PayloadVariant;
    QString key;
    QByteArray data;
    switch (proto::whichPayloadVariant(admin)) {
    case Variant::getChannelResponse: {
        QFuture<qint64> done = m_db.upsertChannel(admin.get_channel_response());
        co_await done;
        co_return;
    }
    case Variant::getConfigResponse: {
        QCoro::Task<void> done = _saveSection(admin.get_config_response());
        co_await done;
        co_return;
    }
    case Variant::getModuleConfigResponse:
        key = moduleConfigKey(admin.get_module_config_response());
        data = proto::toBuffer(admin.get_module_config_response());
        break;
    case Variant::getCannedMessageModuleMessagesResponse:
        // The bytes as sent: readers replace what is not UTF-8.
        key = u"cannedMessages"_s;
        data = bytes(admin.get_canned_message_module_messages_response());
        break;
    case Variant::getRingtoneResponse:
        key = u"ringtone"_s;
        data = bytes(admin.get_ringtone_response());
        break;
    default:
        co_return;
    }
    QCoro::Task<void> done = _saveConfig(key, data);
    co_await done;
}

QCoro::Task<void> PacketRouter::_saveSection(meshtastic::Config config)
{
    const QString key = configKey(config);
    if (!config.has_security()) {
        QCoro::Task<void> done = _saveConfig(key, proto::toBuffer(config));
        co_await done;
        co_return;
    }
    // The key goes to the secure store first; when that fails the cached row stays as it was.
    // Both in one turn of the node's key, so that no older key lands after this one.
    QFuture<std::optional<MyNodeRecord>> reading = m_db.myNode();
    const std::optional<MyNodeRecord> me = co_await reading;
    const quint32 ownNum = me ? quint32(me->myNodeNum()) : 0;
    PrivateKeyVault vault(m_secureStore);
    QCoro::Task<PrivateKeyVault::Turn> waiting = vault.turn(ownNum);
    const PrivateKeyVault::Turn turn = co_await waiting;
    QCoro::Task<meshtastic::Config> protecting = vault.protect(ownNum, config);
    config = co_await protecting;
    QCoro::Task<void> done = _saveConfig(key, proto::toBuffer(config));
    co_await done;
}

QCoro::Task<void> PacketRouter::_saveConfig(QString key, QByteArray data)
{
    QFuture<void> done = runWrites(
        m_db, m_localTime, [key = std::move(key), data = std::move(data)](PacketWrites& w) {
            w._saveConfig(key, data);
        });
    co_await done;
}

QCoro::Task<JammerZones> PacketRouter::jammerZones()
{
    QFuture<std::optional<QString>> reading = m_db.getSetting(jammerZonesKey);
    const std::optional<QString> text = co_await reading;
    co_return JammerZones::decode(text);
}

} // namespace korvane
