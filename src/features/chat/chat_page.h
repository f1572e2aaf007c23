#pragma once

#include "korvane_app_export.h"

#include <QString>

namespace korvane {

// The chat tab's page as the router knows it. The page itself is QML; this holds what other
// parts of the application need of it without showing it.
class KORVANE_APP_EXPORT ChatPage {
public:
    ChatPage() = delete;

    // The location that opens a chat: "/chat/" and the chat id as one percent-encoded path
    // segment ("dm:42" gives "/chat/dm%3A42"), so that ids with "/", "%" or spaces survive the
    // router's single decoding.
    static QString location(const QString& chatId);
};

} // namespace korvane
