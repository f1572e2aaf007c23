/*
 * Filters location fixes and sends the chosen ones as position packets to the own node. onFix()
 * asks shouldSend(), builds the payload with positionOf(), awaits the delivery result, then
 * remembers the fix and writes it to the node database. What it needs after a suspension lives in
 * a shared State that the coroutine keeps alive. Coordinates typed by hand become a fix through
 * manualFix(), which applies the same altitude limits as the packet.
 */
#include "data/mesh/position_sharer.h"

#include "core/common/number_text.h"
#include "core/geo/geodesy.h"
#include "core/proto/mesh.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/database/database_error.h"

#include "meshtastic/portnums.pb.h"

#include <QPointer>

#include <QCoroFuture>

#include <sqlite3.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

struct PositionSharer::State {
    // Turns null when the database object is destroyed, which onFix() tests after the send.
    QPointer<AppDatabase> db;
    SendPacket sendPacket;
    OwnNum ownNum;
    NextId nextId;
    std::chrono::seconds interval = defaultInterval;
    std::optional<PositionFix> lastSent;
};

namespace {

    // The altitude in whole metres as a position carries it; none when there is none or it does
    // not fit the field.
    std::optional<qint32> wholeAltitude(const std::optional<double>& altitude)
    {
        if (!altitude || !std::isfinite(*altitude))
            return std::nullopt;
        const double rounded = std::round(*altitude);
        // The range is tested before the cast, because converting a double that does not fit into
        // an integer is undefined behaviour.
        if (rounded < double(std::numeric_limits<qint32>::min())
            || rounded > double(std::numeric_limits<qint32>::max()))
            return std::nullopt;
        return qint32(rounded);
    }

    // Turns " 55,75" into "55.75", which frees the comma to serve as the separator in manualFix().
    QString withDecimalPoint(const QString& text)
    {
        QString copy = text.trimmed();
        copy.replace(u',', u'.');
        return copy;
    }

} // namespace

PositionSharer::PositionSharer(AppDatabase& db, SendPacket sendPacket, OwnNum ownNum, NextId nextId)
    : m_state(std::make_shared<State>(State { &db, std::move(sendPacket), std::move(ownNum),
        std::move(nextId), defaultInterval, std::nullopt }))
{
}

std::chrono::seconds PositionSharer::minInterval() const { return m_state->interval; }

void PositionSharer::setMinInterval(std::chrono::seconds interval) { m_state->interval = interval; }

std::optional<PositionFix> PositionSharer::lastSent() const { return m_state->lastSent; }

bool PositionSharer::shouldSend(const PositionFix& fix) const
{
    const std::optional<PositionFix>& last = m_state->lastSent;
    if (!last)
        return true;
    // With an interval of 900 s, a fix 10 minutes after the last sent one is dropped, one after 20
    // minutes goes out only if it moved 50 m, and one after 60 minutes goes out regardless. A fix
    // older than the last sent one gives a negative time and is dropped as well.
    const qint64 elapsedMs = last->time.msecsTo(fix.time);
    const qint64 intervalMs = std::chrono::milliseconds(m_state->interval).count();
    if (elapsedMs < intervalMs)
        return false;
    if (elapsedMs >= 4 * intervalMs)
        return true;
    return distanceKm({ last->lat, last->lon }, { fix.lat, fix.lon }) >= minMoveKm;
}

QCoro::Task<bool> PositionSharer::onFix(PositionFix fix)
{
    // This copy keeps the state alive across both awaits. After the first one the code uses only
    // locals and the by-value fix, not members, because the sharer may be gone by then.
    const std::shared_ptr<State> state = m_state;
    const std::optional<quint32> own = state->ownNum ? state->ownNum() : std::nullopt;
    if (!own || !shouldSend(fix))
        co_return false;

    // To the own node alone, asking for nothing: the radio takes it as its own position.
    meshtastic::MeshPacket packet;
    packet.set_to(*own);
    packet.set_id(state->nextId());
    meshtastic::Data* data = packet.mutable_decoded();
    data->set_portnum(meshtastic::POSITION_APP);
    data->set_payload(proto::toBuffer(positionOf(fix)).toStdString());
    QFuture<DeliveryResult> sending = state->sendPacket(packet);
    const DeliveryResult result = co_await sending;
    // Any status other than these two counts as sent.
    if (result.status() == DeliveryStatus::rejected
        || result.status() == DeliveryStatus::disconnected)
        co_return false;

    // Remembered before the write, because the radio already has the fix: if storing it fails, the
    // next interval is still measured from this one.
    state->lastSent = fix;
    // The database can go away while the packet is in flight. The exception surfaces where the
    // caller awaits onFix(); PositionService::tick() turns it into the error status.
    if (!state->db)
        throw DatabaseError(SQLITE_MISUSE, u"database is closed"_s);
    const std::optional<qint32> altitude = wholeAltitude(fix.altitude);
    QFuture<qint64> storing = state->db->setNodePoint(
        *own, fix.lat, fix.lon, altitude ? std::optional<qint64>(*altitude) : std::nullopt);
    co_await storing;
    co_return true;
}

meshtastic::Position PositionSharer::positionOf(const PositionFix& fix)
{
    meshtastic::Position position;
    position.set_latitude_i(proto::degreesE7(fix.lat));
    position.set_longitude_i(proto::degreesE7(fix.lon));
    // Without a usable altitude the field stays unset, so the message does not claim an altitude
    // of 0.
    if (const std::optional<qint32> altitude = wholeAltitude(fix.altitude))
        position.set_altitude(*altitude);
    const auto seconds = quint32(fix.time.toSecsSinceEpoch());
    position.set_time(seconds);
    position.set_timestamp(seconds);
    position.set_location_source(meshtastic::Position_LocSource_LOC_EXTERNAL);
    return position;
}

std::optional<PositionFix> PositionSharer::manualFix(const QString& latitude,
    const QString& longitude, const QString& altitude, const QDateTime& time)
{
    // parseLatLon holds the rule for a point: two finite numbers within ±90 and ±180. With every
    // comma turned into a point, the one joining them is the only comma left.
    const std::optional<GeoPoint> point
        = parseLatLon(withDecimalPoint(latitude) + u',' + withDecimalPoint(longitude));
    if (!point)
        return std::nullopt;
    PositionFix fix { .lat = point->latitude, .lon = point->longitude, .time = time };
    const QString altitudeText = withDecimalPoint(altitude);
    if (!altitudeText.isEmpty()) {
        const std::optional<double> metres = parseFiniteDecimal(altitudeText);
        // A huge altitude would overflow the rounding into the position's 32-bit field.
        if (!metres || !wholeAltitude(metres))
            return std::nullopt;
        // The typed value is kept unrounded; rounding happens when the fix is sent and stored. A
        // typed 0 stays an altitude here, unlike in PositionService::fixOf().
        fix.altitude = metres;
    }
    return fix;
}

} // namespace korvane
