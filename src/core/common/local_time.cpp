#include "core/common/local_time.h"

#include <algorithm>

namespace korvane {

namespace {

    constexpr qint64 msPerDay = 86'400'000;
    constexpr qint64 julianDayOfEpoch = 2'440'588;
    constexpr qsizetype maxFixedZones = 8;

    // Rounds towards minus infinity, so instants before 1970 fall into the right second and day.
    qint64 floorDiv(qint64 value, qint64 divisor)
    {
        const qint64 quotient = value / divisor;
        return quotient - (value % divisor < 0 ? 1 : 0);
    }

} // namespace

LocalTime::LocalTime(std::unique_ptr<LocalZoneSource> zone, Clock& clock)
    : m_zone(std::move(zone))
    , m_clock(clock)
{
}

LocalTime::~LocalTime() = default;

LocalTime& LocalTime::system()
{
    static LocalTime instance;
    return instance;
}

void LocalTime::refreshIfDue() const
{
    const qint64 now = m_clock.monotonicMs();
    if (m_loaded && now < m_nextRefreshMs)
        return;
    m_zone->refresh();
    m_loaded = true;
    m_nextRefreshMs = now + refreshInterval.count();
    m_haveSecond = false;
}

int LocalTime::offsetOfSecond(qint64 second) const
{
    refreshIfDue();
    if (!m_haveSecond || second != m_second) {
        m_offset = m_zone->offsetFromUtc(second);
        m_second = second;
        m_haveSecond = true;
    }
    return m_offset;
}

int LocalTime::offsetFromUtc(qint64 msecsSinceEpoch) const
{
    const std::lock_guard lock(m_mutex);
    return offsetOfSecond(floorDiv(msecsSinceEpoch, 1000));
}

QDateTime LocalTime::toLocal(qint64 msecsSinceEpoch) const
{
    QTimeZone zone;
    int offset = 0;
    {
        const std::lock_guard lock(m_mutex);
        offset = offsetOfSecond(floorDiv(msecsSinceEpoch, 1000));
        const auto known = std::find_if(m_fixedZones.cbegin(), m_fixedZones.cend(),
            [offset](const auto& entry) { return entry.first == offset; });
        if (known != m_fixedZones.cend()) {
            zone = known->second;
        } else {
            zone = QTimeZone(offset);
            if (m_fixedZones.size() == maxFixedZones)
                m_fixedZones.removeFirst();
            m_fixedZones.append({ offset, zone });
        }
    }
    // Offsets beyond what QTimeZone accepts (more than 14 hours) do not occur in the zone data;
    // should one come, it still makes a correct value, only in the other form.
    if (!zone.isValid())
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, offset);
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, zone);
}

QDateTime LocalTime::toLocal(const QDateTime& value) const
{
    if (!value.isValid())
        return {};
    return toLocal(value.toMSecsSinceEpoch());
}

QDate LocalTime::localDate(qint64 msecsSinceEpoch) const
{
    const qint64 wall = msecsSinceEpoch + offsetFromUtc(msecsSinceEpoch) * 1000LL;
    return QDate::fromJulianDay(floorDiv(wall, msPerDay) + julianDayOfEpoch);
}

QDateTime LocalTime::fromLocal(QDate date, QTime time) const
{
    if (!date.isValid() || !time.isValid())
        return {};
    const qint64 wall
        = (date.toJulianDay() - julianDayOfEpoch) * msPerDay + time.msecsSinceStartOfDay();
    // Zones change their offset at most once within a day, so the offsets a day either side are
    // the only ones that can hold at this wall time.
    const qint64 before = wall - offsetFromUtc(wall - msPerDay) * 1000LL;
    const qint64 after = wall - offsetFromUtc(wall + msPerDay) * 1000LL;
    const bool beforeHolds = offsetFromUtc(before) * 1000LL == wall - before;
    const bool afterHolds = offsetFromUtc(after) * 1000LL == wall - after;
    if (beforeHolds && afterHolds)
        return toLocal(std::min(before, after));
    if (afterHolds)
        return toLocal(after);
    return toLocal(before);
}

QString LocalTime::isoText(qint64 msecsSinceEpoch) const
{
    return toLocal(msecsSinceEpoch).toString(Qt::ISODateWithMs);
}

void LocalTime::reloadZone()
{
    const std::lock_guard lock(m_mutex);
    m_loaded = false;
    refreshIfDue();
}

} // namespace korvane
