#pragma once

#include "korvane_app_export.h"

#include <QHash>
#include <QString>

namespace korvane {

// How many chat screens show each chat right now, so that a message in a chat the user is
// reading raises no alert. The chat screens register themselves when they appear and leave when
// they go; a chat is open while at least one of them shows it. UI thread only.
class KORVANE_APP_EXPORT OpenChats {
public:
    // One more screen shows `chatId`; the number of screens that show it now.
    int open(const QString& chatId);
    // One screen less shows `chatId`; the chat's entry goes with its last screen, and closing a
    // chat that is not open leaves no entry behind.
    void close(const QString& chatId);
    bool isOpen(const QString& chatId) const;
    // The number of screens that show `chatId` (0 when none).
    int count(const QString& chatId) const;

private:
    QHash<QString, int> m_counts;
};

} // namespace korvane
