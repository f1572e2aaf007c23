#pragma once

#include "data/database/messages_table.h"

#include "korvane_app_export.h"

#include <QList>

namespace korvane {

// One direct conversation of the chat list: the other node and the newest message exchanged.
struct KORVANE_APP_EXPORT Conversation {
    quint32 peer = 0;
    Message newest;

    friend bool operator==(const Conversation&, const Conversation&) = default;

    // The conversations of `directMessages` (newest first): the peer of a message is its
    // destination when the user sent it, else its sender; the first message met for a peer is
    // its newest, and conversations keep the order their peers were first met in.
    static QList<Conversation> fromDirect(const QList<Message>& directMessages);
};

} // namespace korvane
