#include "core/radio/node_log_lines.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QRegularExpression& ansiCodes()
    {
        static const QRegularExpression pattern(u"\x1B\\[[0-9;]*[A-Za-z]"_s);
        return pattern;
    }

} // namespace

QStringList NodeLogLines::add(const QString& chunk)
{
    m_buffer += chunk;
    QString block;
    const auto lastFeed = m_buffer.lastIndexOf(u'\n');
    if (lastFeed < 0) {
        if (m_buffer.size() <= maxPending)
            return {};
        block = std::exchange(m_buffer, QString());
    } else {
        block = m_buffer.left(lastFeed);
        m_buffer.remove(0, lastFeed + 1);
    }

    QStringList lines;
    for (const auto piece : QStringView(block).split(u'\n')) {
        QString line = piece.toString();
        if (line.contains(u'\x1B'))
            line.remove(ansiCodes());
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

} // namespace korvane
