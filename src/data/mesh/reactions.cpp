/*
 * Groups a message's reactions by emoji, flattens the groups back into one timeline and labels the
 * origin of each reaction. Grouping and flattening share one time order, in which messages with
 * equal times keep their input order.
 */
#include "data/mesh/reactions.h"

#include "data/mesh/message_meta.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // "1 хоп", "2 хопа", "5 хопов", "11 хопов", "21 хоп".
    QString _hops(qint64 count)
    {
        // Russian plural forms depend on the last digit except for 11 to 14: 22 gives "хопа", but
        // 112 has the last two digits 12 and gives "хопов".
        const qint64 lastTwo = count % 100;
        const qint64 last = count % 10;
        const QString number = QString::number(count) + u' ';
        if (last == 1 && lastTwo != 11)
            return number + u"хоп"_s;
        if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
            return number + u"хопа"_s;
        return number + u"хопов"_s;
    }

    bool olderThan(const Message& a, const Message& b) { return a.rxTime() < b.rxTime(); }

} // namespace

bool isReaction(const Message& message)
{
    // A non-zero emoji flag is enough whatever the body says; the body is examined only when the
    // flag is 0.
    return message.replyId().has_value() && (message.emoji() != 0 || isEmojiOnly(message.body()));
}

QList<ReactionGroup> groupReactions(const QList<Message>& reactions)
{
    QList<Message> ordered = reactions;
    // The loop below relies on this order: the first message met opens its group, and the first
    // one met from a sender is the one kept.
    std::stable_sort(ordered.begin(), ordered.end(), olderThan);
    QList<ReactionGroup> groups;
    for (const Message& message : std::as_const(ordered)) {
        const QString key = message.body().trimmed();
        if (key.isEmpty())
            continue;
        auto group = std::find_if(groups.begin(), groups.end(),
            [&key](const ReactionGroup& candidate) { return candidate.emoji == key; });
        if (group == groups.end()) {
            groups.append({ key, { message } });
            continue;
        }
        // Looks only inside this group, so one sender can appear under several emoji.
        const bool senderCounted = std::any_of(group->messages.cbegin(), group->messages.cend(),
            [&message](const Message& earlier) { return earlier.fromNum() == message.fromNum(); });
        if (!senderCounted)
            group->messages.append(message);
    }
    return groups;
}

QList<Message> allReactions(const QList<ReactionGroup>& groups)
{
    QList<Message> all;
    for (const ReactionGroup& group : groups)
        all.append(group.messages);
    // Each group is in time order, but the groups joined end to end are not.
    std::stable_sort(all.begin(), all.end(), olderThan);
    return all;
}

std::optional<QString> reactionSource(const Message& message)
{
    if (message.isOutgoing())
        return u"TX"_s;
    // The radio takes precedence: a message heard both there and on the mirror is labelled "RX".
    if (!message.heardOnRadio()) {
        if (message.heardOnMirror())
            return u"NET"_s;
        return std::nullopt;
    }
    if (const std::optional<QString> signal = directSignal(message))
        return u"RX · "_s + *signal;
    if (message.hopStart() && message.hopLimit()) {
        // Hops used are the starting limit minus what remains: 3 and 1 give "RX · 2 хопа". A
        // negative difference falls through to plain "RX".
        const qint64 hops = *message.hopStart() - *message.hopLimit();
        if (hops >= 0)
            return u"RX · "_s + _hops(hops);
    }
    return u"RX"_s;
}

} // namespace korvane
