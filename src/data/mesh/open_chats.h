#pragma once

#include "korvane_app_export.h"

#include <QHash>
#include <QQueue>
#include <QSet>
#include <QString>

namespace korvane {

// How many chat screens show each chat right now, so that a message in a chat the user is
// reading raises no notification of its own. The chat screens register themselves when they
// appear and leave when they go; a chat is open while at least one of them shows it. They also
// note the message rows the user saw on them, so that an alert decided a moment after a row came
// (the alerts read the table on their own) does not raise one for a row the user has already
// seen and left. UI thread only.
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

    // The message row `messageId` of the node database at `databasePath` was on a chat screen in
    // front of the user, in `chatId` (row ids repeat between node databases). Only the latest
    // seenLimit rows are kept: enough for the alerts' short way behind the screens.
    void noteSeen(const QString& databasePath, const QString& chatId, qint64 messageId);
    bool wasSeen(const QString& databasePath, const QString& chatId, qint64 messageId) const;
    static constexpr int seenLimit = 2000;

private:
    QHash<QString, int> m_counts;
    QSet<QString> m_seen;
    // The keys of m_seen, oldest first.
    QQueue<QString> m_seenOrder;
};

} // namespace korvane
