/*
 * Builds the chat list's direct conversations in one pass, with a set of peers already met.
 */
#include "app/conversation.h"

#include <QSet>

namespace korvane {

QList<Conversation> Conversation::fromDirect(const QList<Message>& directMessages)
{
    QList<Conversation> result;
    QSet<quint32> seen;
    for (const Message& message : directMessages) {
        const auto peer = quint32(message.isOutgoing() ? message.toNum() : message.fromNum());
        if (seen.contains(peer))
            continue;
        seen.insert(peer);
        // Messages from 7, to 9, from 7 give two entries: 7, 9.
        result.append({ peer, message });
    }
    return result;
}

} // namespace korvane
