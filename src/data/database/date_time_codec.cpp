/*
 * Converts date-times to and from their stored text. encode() shifts the instant by its offset to
 * wall time, lets putWallClock() fill a TextBuffer, then adds "Z" or the offset; decode() has an
 * IsoReader read the wall time and subtract the offset again. The reader takes more forms than
 * encode() writes, so a decoded text may be encoded differently. The only state kept between calls
 * is encode()'s last result, one per thread.
 */
#include "data/database/date_time_codec.h"

#include "core/common/local_time.h"

#include <chrono>
#include <cstdlib>

namespace korvane {

namespace {

    constexpr qint64 msPerDay = 86'400'000;

    // Days since 1970-01-01 of a proleptic Gregorian date (astronomical years: 0 is 1 BC).
    qint64 daysFromCivil(int year, unsigned month, unsigned day)
    {
        using namespace std::chrono;
        return sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day))
            .time_since_epoch()
            .count();
    }

    // The stored text is made in one fixed buffer and copied into a QString once (appending
    // field by field checked the string's capacity at every step).
    class TextBuffer {
    public:
        // Fills from the right with leading zeros: 7 in width 3 gives "007". The value must not be
        // negative, and a number too wide loses its leading digits.
        void digits(qint64 value, int width)
        {
            for (int i = width - 1; i >= 0; --i) {
                m_chars[m_size + i] = char16_t(u'0' + int(value % 10));
                value /= 10;
            }
            m_size += width;
        }
        // Nothing here checks the bound: the longest text takes 30 of the 32 places, so a longer
        // format needs a larger m_chars.
        void put(char16_t c) { m_chars[m_size++] = c; }
        QString text() const { return QString(reinterpret_cast<const QChar*>(m_chars), m_size); }

    private:
        // "yyyy-MM-ddTHH:mm:ss.zzz +hh:mm" is the longest text.
        char16_t m_chars[32] {};
        int m_size = 0;
    };

    // Writes "yyyy-MM-ddTHH:mm:ss.zzz" of a wall-clock time given as milliseconds since the
    // epoch; false for a year outside 0..9999.
    bool putWallClock(TextBuffer& out, qint64 wallMs)
    {
        using namespace std::chrono;
        qint64 days = wallMs / msPerDay;
        qint64 msOfDay = wallMs % msPerDay;
        // Division truncates toward zero, so times before the epoch are moved to the day below: -1
        // ms gives day 0 and rest -1, corrected to day -1 and 86'399'999, which is
        // 1969-12-31T23:59:59.999.
        if (msOfDay < 0) {
            msOfDay += msPerDay;
            --days;
        }
        const year_month_day date { sys_days(std::chrono::days(days)) };
        const int year = int(date.year());
        // Tested before the first write, so a refused year leaves the buffer untouched.
        if (year < 0 || year > 9999)
            return false;
        out.digits(year, 4);
        out.put(u'-');
        out.digits(unsigned(date.month()), 2);
        out.put(u'-');
        out.digits(unsigned(date.day()), 2);
        out.put(u'T');
        // For 39'909'250 ms this gives hour 11, then 665 % 60 = 5 minutes, 39'909 % 60 = 9 seconds
        // and 250 ms.
        out.digits(msOfDay / 3'600'000, 2);
        out.put(u':');
        out.digits(msOfDay / 60'000 % 60, 2);
        out.put(u':');
        out.digits(msOfDay / 1000 % 60, 2);
        out.put(u'.');
        out.digits(msOfDay % 1000, 3);
        return true;
    }

    // A small reader of the ISO-8601 forms accepted in stored text:
    //   date  = yyyy-MM-dd | yyyyMMdd
    //   time  = HH[:mm[:ss[(.|,)fraction]]] (colons optional), after "T" or a blank
    //   zone  = [blank] ("Z" | ("+"|"-") HH[[:]mm])
    class IsoReader {
    public:
        explicit IsoReader(QStringView text)
            : m_text(text)
        {
        }

        std::optional<QDateTime> read()
        {
            int year = 0, month = 0, day = 0;
            if (!digits(4, year))
                return std::nullopt;
            // A first dash makes the second one compulsory, and without it none is taken:
            // 2025-05-01 and 20250501 pass, 2025-0501 and 202505-01 do not.
            const bool dashes = accept(u'-');
            if (!digits(2, month) || (dashes && !accept(u'-')) || !digits(2, day))
                return std::nullopt;
            if (month < 1 || month > 12 || day < 1)
                return std::nullopt;
            using namespace std::chrono;
            const year_month_day date { std::chrono::year(year),
                std::chrono::month(unsigned(month)), std::chrono::day(unsigned(day)) };
            // Checks the month's length too: 2024-02-29 passes, 2025-02-29 does not.
            if (!date.ok())
                return std::nullopt;

            qint64 msOfDay = 0;
            // A blank starts a time only when a digit follows; in "2025-05-01 +03:00" it belongs
            // to the zone and is left for the code below.
            if (peek(u'T') || peek(u't') || (peek(u' ') && isDigitAt(m_pos + 1))) {
                ++m_pos;
                int hour = 0, minute = 0, second = 0;
                if (!digits(2, hour))
                    return std::nullopt;
                bool colon = accept(u':');
                if (colon || isDigitAt(m_pos)) {
                    if (!digits(2, minute))
                        return std::nullopt;
                    colon = accept(u':');
                    if (colon || isDigitAt(m_pos)) {
                        if (!digits(2, second))
                            return std::nullopt;
                        if (accept(u'.') || accept(u',')) {
                            int fractionDigits = 0;
                            int ms = 0;
                            while (isDigitAt(m_pos)) {
                                // Later digits are still consumed, so that a zone can follow, but
                                // kept out of ms, which therefore cannot overflow.
                                if (fractionDigits < 3)
                                    ms = ms * 10 + m_text[m_pos].digitValue();
                                ++fractionDigits;
                                ++m_pos;
                            }
                            if (fractionDigits == 0)
                                return std::nullopt;
                            // Scales a short fraction to milliseconds: ".5" gives 5, then 50, then
                            // 500.
                            for (int i = fractionDigits; i < 3; ++i)
                                ms *= 10;
                            msOfDay += ms;
                        }
                    } else if (colon) {
                        return std::nullopt;
                    }
                } else if (colon) {
                    return std::nullopt;
                }
                if (hour > 23 || minute > 59 || second > 59)
                    return std::nullopt;
                msOfDay += ((hour * 60 + minute) * 60 + second) * 1000LL;
            }

            // The wall time counted as if it were UTC; without an offset it is already the
            // instant.
            const qint64 wallMs
                = daysFromCivil(year, unsigned(month), unsigned(day)) * msPerDay + msOfDay;
            // Remembered because a blank may precede a zone but may not end the text.
            const bool blank = accept(u' ');
            if (atEnd())
                return blank ? std::nullopt
                             : std::optional(QDateTime::fromMSecsSinceEpoch(wallMs, Qt::UTC));
            if (accept(u'Z') || accept(u'z'))
                return atEnd() ? std::optional(QDateTime::fromMSecsSinceEpoch(wallMs, Qt::UTC))
                               : std::nullopt;
            int sign = 0;
            if (accept(u'+'))
                sign = 1;
            else if (accept(u'-'))
                sign = -1;
            else
                return std::nullopt;
            int offsetHours = 0, offsetMinutes = 0;
            if (!digits(2, offsetHours))
                return std::nullopt;
            const bool colon = accept(u':');
            // Offset minutes are optional: +03, +0300 and +03:00 mean the same, while "+03:"
            // fails.
            if (colon || !atEnd()) {
                if (!digits(2, offsetMinutes))
                    return std::nullopt;
            }
            if (!atEnd() || offsetHours > 23 || offsetMinutes > 59)
                return std::nullopt;
            // The sign covers hours and minutes together, and the offset is local minus UTC, hence
            // the subtraction: 14:05 +03:00 becomes 11:05 UTC.
            const qint64 offsetMs = sign * (offsetHours * 60 + offsetMinutes) * 60'000LL;
            return LocalTime::system().toLocal(wallMs - offsetMs);
        }

    private:
        bool atEnd() const { return m_pos >= m_text.size(); }
        bool peek(char16_t c) const { return !atEnd() && m_text[m_pos] == c; }
        // Compares with ASCII digits because digitValue() also accepts digits of other scripts.
        bool isDigitAt(qsizetype pos) const
        {
            return pos < m_text.size() && m_text[pos] >= u'0' && m_text[pos] <= u'9';
        }
        bool accept(char16_t c)
        {
            if (!peek(c))
                return false;
            ++m_pos;
            return true;
        }
        // On failure m_pos stays past the digits already read, so callers give up instead of
        // trying another form.
        bool digits(int count, int& value)
        {
            value = 0;
            for (int i = 0; i < count; ++i) {
                if (!isDigitAt(m_pos))
                    return false;
                value = value * 10 + m_text[m_pos++].digitValue();
            }
            return true;
        }

        QStringView m_text;
        qsizetype m_pos = 0;
    };

} // namespace

std::optional<QString> DateTimeCodec::encode(const QDateTime& value)
{
    if (!value.isValid())
        return std::nullopt;
    const qint64 ms = value.toMSecsSinceEpoch();
    const bool utc = value.timeSpec() == Qt::UTC;
    // Asking one of Qt's own local times for its offset would check the zone file once more (its
    // instant has already cost one check); the other forms carry their offset.
    const int offset = utc                  ? 0
        : value.timeSpec() == Qt::LocalTime ? LocalTime::system().offsetFromUtc(ms)
                                            : value.offsetFromUtc();
    // The last text made on this thread: one write often gives an instant twice (a node heard
    // for the first time has it as first and last heard, a good point is checked before it is
    // written).
    struct Encoded {
        qint64 ms = 0;
        int offset = 0;
        bool utc = false;
        std::optional<QString> text;
    };
    thread_local std::optional<Encoded> last;
    // The key includes utc because a local time at offset 0 matches a UTC value in ms and offset,
    // yet is written with "+00:00" instead of "Z".
    if (last && last->ms == ms && last->offset == offset && last->utc == utc)
        return last->text;
    std::optional<QString> text;
    TextBuffer buffer;
    if (utc) {
        if (putWallClock(buffer, ms)) {
            buffer.put(u'Z');
            text = buffer.text();
        }
    } else if (offset % 60 == 0) {
        // The offset is in seconds. One that is not a whole minute never gets here, so its text
        // stays none.
        if (putWallClock(buffer, ms + offset * 1000LL)) {
            // The sign is written separately, since digits() needs non-negative values: -12'600 s
            // gives 210 minutes and "-03:30".
            const int minutes = std::abs(offset) / 60;
            buffer.put(u' ');
            buffer.put(offset < 0 ? u'-' : u'+');
            buffer.digits(minutes / 60, 2);
            buffer.put(u':');
            buffer.digits(minutes % 60, 2);
            text = buffer.text();
        }
    }
    // Refusals are kept too, so repeating one returns none without formatting again.
    last = Encoded { ms, offset, utc, text };
    return text;
}

std::optional<QDateTime> DateTimeCodec::decode(QStringView text) { return IsoReader(text).read(); }

} // namespace korvane
