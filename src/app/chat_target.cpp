/*
 * Converts chat ids to targets and back; parsing has no failure result, because an id that does
 * not fit the direct form is kept whole as a channel key.
 */
#include "app/chat_target.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString directPrefix = u"dm:"_s;

    // Digits only: no sign, no blanks, nothing QString::toUInt would also take.
    std::optional<quint32> nodeNumOf(QStringView digits)
    {
        // Ten digits are enough for 4294967295 and cannot overflow the quint64 sum, so the range
        // check can wait until after the loop.
        if (digits.isEmpty() || digits.size() > 10)
            return std::nullopt;
        quint64 value = 0;
        for (const QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > std::numeric_limits<quint32>::max())
            return std::nullopt;
        return quint32(value);
    }

} // namespace

ChatTarget ChatTarget::direct(quint32 nodeNum)
{
    ChatTarget target;
    target.m_nodeNum = nodeNum;
    return target;
}

ChatTarget ChatTarget::channel(QString key)
{
    ChatTarget target;
    target.m_channelKey = std::move(key);
    return target;
}

ChatTarget ChatTarget::parse(const QString& chatId)
{
    if (chatId.startsWith(directPrefix)) {
        if (const std::optional<quint32> num
            = nodeNumOf(QStringView(chatId).mid(directPrefix.size())))
            return direct(*num);
    }
    return channel(chatId);
}

QString ChatTarget::chatId() const
{
    // Tests whether a number is present, not its value, so node 0 still gives "dm:0".
    return m_nodeNum ? directPrefix + QString::number(*m_nodeNum) : m_channelKey;
}

} // namespace korvane
