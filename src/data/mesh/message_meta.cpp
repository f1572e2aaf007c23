/*
 * Derives display details from one message: whether its text is only emoji, the signal of a
 * directly heard message and the identifier rows of its menu. The functions are independent of
 * each other and read nothing but their arguments and constants.
 */
#include "data/mesh/message_meta.h"

#include "core/common/number_text.h"
#include "core/proto/mesh.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    qsizetype codePointCount(QStringView text)
    {
        qsizetype count = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A surrogate pair counts once; a lone surrogate counts as one by itself.
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            ++count;
        }
        return count;
    }

    // The anchors make the whole text match, not a part of it. Extended_Pictographic does not
    // include plain digits, so "5" fails unless the combining keycap follows it. The pattern is
    // built once, on the first call.
    const QRegularExpression& emojiPattern()
    {
        // The Unicode emoji properties come from PCRE2 (10.40 and later); a keycap is a digit,
        // "#" or "*", an optional variation selector and the combining keycap.
        static const QRegularExpression pattern(
            uR"(\A(?:\p{Extended_Pictographic}|\p{Emoji_Modifier}|\p{Regional_Indicator})"
            uR"(|[0-9#*]\x{FE0F}?\x{20E3}|[\x{200D}\x{FE0F}])+\z)"_s);
        return pattern;
    }

} // namespace

bool isEmojiOnly(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || codePointCount(trimmed) > emojiOnlyMaxCodePoints)
        return false;
    // A text with a lone surrogate is not valid UTF-16; the engine reports it as no match.
    return emojiPattern().match(trimmed).hasMatch();
}

std::optional<QString> directSignal(const Message& message)
{
    // Equal hop values mean that no relay used up a hop: start 3 and limit 3 is direct, start 3
    // and limit 2 was relayed once. Both must be present before they are dereferenced.
    if (!message.heardOnRadio() || message.isOutgoing() || !message.hopStart()
        || !message.hopLimit() || *message.hopStart() - *message.hopLimit() != 0)
        return std::nullopt;
    QStringList parts;
    if (message.rxSnr() && *message.rxSnr() != 0)
        parts.append(u"S "_s + formatDecimal(*message.rxSnr(), 1, u'.'));
    if (message.rxRssi() && *message.rxRssi() != 0)
        parts.append(u"R "_s + QString::number(*message.rxRssi()));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u" · "_s);
}

QList<std::pair<QString, QString>> messageIds(const Message& message)
{
    QList<std::pair<QString, QString>> rows;
    // A packet id of 0 counts as none. An id of 255 gives the rows "255" and "0x000000ff".
    if (message.packetId() >= 1) {
        rows.append({ u"ID пакета"_s, QString::number(message.packetId()) });
        rows.append({ u"ID пакета (hex)"_s,
            u"0x"_s + QString::number(message.packetId(), 16).rightJustified(8, u'0') });
    } else if (message.mirrorId()) {
        rows.append({ u"ID в зеркале"_s, QString::number(*message.mirrorId()) });
    }
    rows.append({ u"Отправитель"_s, proto::nodeIdString(quint32(message.fromNum())) });
    return rows;
}

} // namespace korvane
