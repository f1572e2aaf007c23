#pragma once

#include "data/mesh/alert_kind.h"

#include <QDateTime>
#include <QString>

namespace korvane {

// A finished notification about one received message. `id` (the message row id) identifies the
// notification; a tap opens `chat`; `received` (the message's received time) tells when the chat's
// read marker has passed it.
struct MessageAlert {
    QString body {};
    QString chat {};
    qint64 id = 0;
    AlertKind kind = AlertKind::direct;
    // The text came while its chat was in front of the user, away from it: it counts among the
    // chat's unread alerts, but raises no notification, and no sound, of its own.
    bool quiet = false;
    QDateTime received {};
    QString title {};

    friend bool operator==(const MessageAlert&, const MessageAlert&) = default;
};

} // namespace korvane
