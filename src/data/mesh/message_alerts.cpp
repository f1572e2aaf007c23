/*
 * Decides whether a received message raises an alert and builds the texts of that alert.
 * classify() runs its exclusions first and then takes the first kind that fits, using mentions()
 * as the last test. content() then words the alert for that kind, with snippet() shortening the
 * quoted text of a reaction. No state is kept between calls.
 */
#include "data/mesh/message_alerts.h"

#include "core/proto/mesh.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace korvane {

std::optional<AlertKind> MessageAlerts::classify(
    const Message& message, const AlertContext& context)
{
    if (message.isOutgoing())
        return std::nullopt;
    const qint64 own = context.ownNodeNum;
    if (message.fromNum() == own)
        return std::nullopt;
    if (context.senderIgnored || context.nodeMuted)
        return std::nullopt;
    const bool direct = message.toNum() == own;
    // A muted channel silences replies and mentions in it too, while a direct message passes
    // whatever this flag says.
    if (!direct && context.channelMuted)
        return std::nullopt;
    const bool replyToMine = message.replyId().has_value() && context.replyToMine;
    // A reaction ends here either way: one to somebody else's message raises nothing, even when it
    // was sent directly to the own node.
    if (message.emoji() != 0)
        return replyToMine ? std::optional(AlertKind::reaction) : std::nullopt;
    if (direct)
        return AlertKind::direct;
    if (replyToMine)
        return AlertKind::reply;
    if (mentions(message.body(), context.ownShortName))
        return AlertKind::mention;
    return std::nullopt;
}

bool MessageAlerts::mentions(const QString& text, const QString& shortName)
{
    const std::optional<QRegularExpression> pattern = mentionPattern(shortName);
    return pattern && pattern->match(text).hasMatch();
}

std::optional<QRegularExpression> MessageAlerts::mentionPattern(const QString& shortName)
{
    const QString name = shortName.trimmed();
    // With an empty name only the two lookarounds would be left, and they match even an empty
    // text.
    if (name.isEmpty())
        return std::nullopt;
    // The name is outside input: escaped, it is matched as the plain text it is.
    return QRegularExpression(
        u"(?<![\\p{L}\\p{N}_])"_s + QRegularExpression::escape(name) + u"(?![\\p{L}\\p{N}_])"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

MessageAlerts::Content MessageAlerts::content(AlertKind kind, const Message& message,
    const QString& channelLabel, const QString& senderName, const QString& repliedText)
{
    // A direct alert uses the bare sender name below, so a channel label passed with it has no
    // effect on the title.
    QString prefix = senderName;
    if (!channelLabel.isEmpty())
        prefix += u" · #"_s + channelLabel;
    switch (kind) {
    case AlertKind::direct:
        return { .body = message.body(), .title = senderName };
    case AlertKind::reaction:
        return { .body = message.body() + u" к «"_s + snippet(repliedText) + u'»',
            .title = prefix };
    case AlertKind::reply:
        return { .body = message.body(), .title = prefix + u" · ответ"_s };
    case AlertKind::mention:
        break;
    }
    return { .body = message.body(), .title = prefix };
}

QString MessageAlerts::nodeName(const std::optional<Node>& row, quint32 num)
{
    if (row && !row->longName().isEmpty())
        return row->longName();
    if (row && !row->shortName().isEmpty())
        return row->shortName();
    return proto::nodeIdString(num);
}

QString MessageAlerts::snippet(const QString& text)
{
    const QString line = text.simplified();
    // end counts UTF-16 units while points counts code points, so a surrogate pair is never cut in
    // half: 40 emoji of two units each move end to 80.
    qsizetype end = 0;
    for (int points = 0; points < snippetLength && end < line.size(); ++points) {
        const bool pair = line.at(end).isHighSurrogate() && end + 1 < line.size()
            && line.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    // A text of exactly 40 code points comes back whole; with 41, the first 40 are kept and the
    // ellipsis is added.
    if (end == line.size())
        return line;
    return line.left(end) + u'…';
}

} // namespace korvane
