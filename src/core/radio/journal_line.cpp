#include "core/radio/journal_line.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // `value` as exactly `width` decimal digits (values out of range are clamped).
    void appendDigits(QString& out, int value, int width)
    {
        static constexpr int limits[] = { 0, 9, 99, 999, 9999 };
        value = std::clamp(value, 0, limits[width]);
        char digits[4];
        for (int i = width - 1; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        out += QLatin1StringView(digits, width);
    }

} // namespace

QString journalKindName(JournalKind kind)
{
    switch (kind) {
    case JournalKind::app:
        return u"app"_s;
    case JournalKind::radio:
        return u"radio"_s;
    case JournalKind::node:
        return u"node"_s;
    case JournalKind::error:
        return u"error"_s;
    }
    return {};
}

JournalLine::JournalLine(QDateTime time, JournalKind kind, QString text, QString fileText)
    : m_time(std::move(time))
    , m_kind(kind)
    , m_text(std::move(text))
    , m_fileText(std::move(fileText))
{
}

JournalLine::JournalLine(QDateTime time, JournalKind kind, QString text)
    : m_time(std::move(time))
    , m_kind(kind)
    , m_text(std::move(text))
    , m_fileText(m_text)
{
}

QString JournalLine::fileLine() const
{
    // Built by hand: the ISO form of QDateTime adds the zone offset to local times, and this runs
    // for every line that goes to the file. Times carry milliseconds, so the optional microsecond
    // digits of the format never appear.
    const QDate date = m_time.date();
    const QTime time = m_time.time();
    QString line;
    line.reserve(31 + std::min(m_fileText.size(), maxFileTextLength));
    appendDigits(line, date.year(), 4);
    line += u'-';
    appendDigits(line, date.month(), 2);
    line += u'-';
    appendDigits(line, date.day(), 2);
    line += u'T';
    appendDigits(line, time.hour(), 2);
    line += u':';
    appendDigits(line, time.minute(), 2);
    line += u':';
    appendDigits(line, time.second(), 2);
    line += u'.';
    appendDigits(line, time.msec(), 3);
    line += u' ';
    const QString kind = journalKindName(m_kind);
    line += kind;
    for (auto pad = kind.size(); pad < 5; ++pad)
        line += u' ';
    line += u' ';
    // A line break inside the text would start a new line of the file, one that any text from
    // the radio or the LAN could forge; it is written as \n or \r instead.
    QStringView text(m_fileText);
    const bool cut = text.size() > maxFileTextLength;
    if (cut) {
        qsizetype end = maxFileTextLength - 1;
        // Never half of a surrogate pair.
        if (text[end - 1].isHighSurrogate())
            --end;
        text = text.first(end);
    }
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        line += text.sliced(from, i - from);
        line += c == u'\n' ? u"\\n"_s : u"\\r"_s;
        from = i + 1;
    }
    line += text.sliced(from);
    if (cut)
        line += u'…';
    return line;
}

} // namespace korvane
