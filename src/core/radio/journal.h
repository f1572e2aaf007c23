#pragma once

#include "core/async/clock.h"
#include "core/radio/journal_line.h"

#include "korvane_app_export.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvane {

// The application's journal: the newest 5,000 lines in memory, oldest first, for the journal
// screen, and a file sink that receives every line meant for the journal file. One journal lives
// for the whole run and is used on the UI thread only; the sink is called synchronously and is
// expected to batch its writes itself. Lines are stamped with the injected clock's time, made
// local by LocalTime. `changed` is emitted after every change of the in-memory list.
class KORVANE_APP_EXPORT Journal : public QObject {
    Q_OBJECT

public:
    static constexpr int maxLines = 5000;

    using FileSink = std::function<void(const JournalLine&)>;

    explicit Journal(Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~Journal() override;

    // Appends a line of `kind` whose screen text is `text` and whose file copy is `fileText` (the
    // text when not given), hands it to the file sink when `toFile` is set, and drops the oldest
    // lines beyond the cap.
    void add(JournalKind kind, const QString& text,
        const std::optional<QString>& fileText = std::nullopt, bool toFile = true);
    // Hands a `radio` line with `text` to the file sink only; memory and listeners are untouched.
    // Does nothing without a sink.
    void fileOnly(const QString& text);
    // Empties the in-memory list (the file keeps what it received).
    void clear();

    // A copy of the current lines, oldest first; later changes do not reach it.
    QList<JournalLine> lines() const { return m_lines; }
    // Every line gets the next running number when it is added and keeps it while the list
    // slides, so a reader can follow the list by position where lines repeat one another: the
    // oldest line held has firstSequence(), the next line added will have endSequence(). The cap
    // and clear() move firstSequence() forward; nothing moves either back.
    quint64 firstSequence() const { return m_endSequence - quint64(m_lines.size()); }
    quint64 endSequence() const { return m_endSequence; }

    // Connects (or, with an empty function, disconnects) the file writer.
    void setFileSink(FileSink sink);
    bool hasFileSink() const { return static_cast<bool>(m_fileSink); }

Q_SIGNALS:
    void changed();

private:
    QDateTime now() const;

    Clock& m_clock;
    QList<JournalLine> m_lines;
    quint64 m_endSequence = 0;
    FileSink m_fileSink;
};

} // namespace korvane
