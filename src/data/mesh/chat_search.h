#pragma once

#include "data/database/messages_table.h"
#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane {

// Search within one chat: a message is found when its body holds every word of the query,
// ignoring case. Stateless; safe on any thread.
class KORVANE_APP_EXPORT ChatSearch {
public:
    ChatSearch() = delete;

    // The query in lower case, split at runs of whitespace; no empty words.
    static QStringList words(const QString& query);
    // The messages (order kept) whose lower-cased body contains every word; none for a query
    // without words.
    static QList<Message> filter(const QList<Message>& messages, const QString& query);
};

} // namespace korvane
