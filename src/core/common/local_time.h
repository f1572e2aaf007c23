#pragma once

#include "core/async/clock.h"
#include "core/common/local_zone_source.h"

#include "korvane_app_export.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

namespace korvane {

// The one place that turns instants into local date and time (journal lines, stored local
// date-times, day labels). Qt's own local-time conversion makes the C library look at the zone
// setting again for every value (with TZ unset, a stat of the zone file each time); this class
// takes up the zone at most once a second of the clock's steady time (or at once on reloadZone())
// and asks the zone's rules once for every new second it sees, so daylight-saving changes apply
// exactly where the rules put them.
//
// Local values are QDateTimes in Qt::TimeZone form whose zone is the fixed offset that held at
// that instant: reading their date, time, offset or instant never touches the zone again, and they
// stay apart from UTC values even at offset zero (Qt turns an OffsetFromUTC of zero into UTC). The
// compromise: arithmetic on such a value keeps its offset, so a result that may lie across a
// daylight-saving change is converted again. Usable from any thread; one lock guards the cache.
class KORVANE_APP_EXPORT LocalTime {
public:
    static constexpr std::chrono::milliseconds refreshInterval { 1000 };

    explicit LocalTime(std::unique_ptr<LocalZoneSource> zone = LocalZoneSource::machine(),
        Clock& clock = Clock::system());
    ~LocalTime();
    LocalTime(const LocalTime&) = delete;
    LocalTime& operator=(const LocalTime&) = delete;

    // The process-wide instance on the machine's zone.
    static LocalTime& system();

    // Offset from UTC, in seconds, at the instant.
    int offsetFromUtc(qint64 msecsSinceEpoch) const;
    QDateTime toLocal(qint64 msecsSinceEpoch) const;
    // The same instant in local time, whatever the value's form; an invalid value stays invalid.
    QDateTime toLocal(const QDateTime& value) const;
    // The local calendar day the instant falls on.
    QDate localDate(qint64 msecsSinceEpoch) const;
    // The local value of a wall-clock date and time. A time that occurs twice (clocks turned
    // back) gives the earlier instant; a time that never occurs (clocks turned forward) is read
    // with the offset before the change, so it lands that far past the gap (02:30 in a gap from
    // 02:00 to 03:00 gives 03:30). Invalid input gives an invalid value.
    QDateTime fromLocal(QDate date, QTime time) const;
    // ISO 8601 with milliseconds and the offset: "2025-05-01T14:05:09.250+03:00".
    QString isoText(qint64 msecsSinceEpoch) const;

    // Takes up the zone now rather than at the next check; for a zone-change notice.
    void reloadZone();

private:
    // Both need m_mutex held.
    void refreshIfDue() const;
    int offsetOfSecond(qint64 second) const;

    std::unique_ptr<LocalZoneSource> m_zone;
    Clock& m_clock;

    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable qint64 m_nextRefreshMs = 0;
    // The last second asked for and its offset; cleared whenever the zone is taken up again.
    mutable bool m_haveSecond = false;
    mutable qint64 m_second = 0;
    mutable int m_offset = 0;
    // Fixed-offset zones made so far (a zone has few offsets, building one costs an allocation).
    mutable QList<std::pair<int, QTimeZone>> m_fixedZones;
};

} // namespace korvane
