#pragma once

#include "korvane_app_export.h"

#include <QStringView>

namespace korvane {

// Decides when the chat asks before a bare "ping" or "test" goes to the primary channel, where
// everyone on the mesh preset would receive it. Pure functions, safe on any thread.
class KORVANE_APP_EXPORT PingGuard {
public:
    // True only for the primary channel's chat, and there for a ping.
    static bool shouldAsk(QStringView text, bool primaryChannel);

    // True when the text's Latin and Cyrillic letters alone, lower-cased, spell "ping", "пинг",
    // "test" or "тест": "Ping!!!", "т е с т" and "PING 123" are pings, "pinging" is not.
    static bool isPing(QStringView text);
};

} // namespace korvane
