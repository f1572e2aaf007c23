#include "core/radio/journal.h"

#include "core/common/local_time.h"

namespace korvane {

Journal::Journal(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
}

Journal::~Journal() = default;

QDateTime Journal::now() const
{
    return LocalTime::system().toLocal(m_clock.now().toMSecsSinceEpoch());
}

void Journal::add(
    JournalKind kind, const QString& text, const std::optional<QString>& fileText, bool toFile)
{
    const JournalLine line(now(), kind, text, fileText.value_or(text));
    m_lines.append(line);
    ++m_endSequence;
    if (toFile && m_fileSink)
        m_fileSink(line);
    // Removing from the front only moves the list's start, so sliding at the cap stays cheap.
    if (m_lines.size() > maxLines)
        m_lines.remove(0, m_lines.size() - maxLines);
    Q_EMIT changed();
}

void Journal::fileOnly(const QString& text)
{
    if (m_fileSink)
        m_fileSink(JournalLine(now(), JournalKind::radio, text));
}

void Journal::clear()
{
    m_lines.clear();
    Q_EMIT changed();
}

void Journal::setFileSink(FileSink sink) { m_fileSink = std::move(sink); }

} // namespace korvane
