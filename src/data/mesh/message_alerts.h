#pragma once

#include "data/database/messages_table.h"
#include "data/database/nodes_table.h"
#include "data/mesh/alert_context.h"
#include "data/mesh/alert_kind.h"
#include "korvane_app_export.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace korvane {

// The rules of message alerts, without state: which received message deserves a notification,
// whether a text names the own node, and what the notification says.
class KORVANE_APP_EXPORT MessageAlerts {
public:
    // How many code points of the replied text a reaction's notification quotes.
    static constexpr int snippetLength = 40;

    // The two texts of a notification.
    struct Content {
        QString body {};
        QString title {};

        friend bool operator==(const Content&, const Content&) = default;
    };

    // The kind of alert `message` raises, or none: never for the user's own messages, messages
    // from the own node number, ignored or muted senders, or channel messages on a muted channel.
    // A direct message alerts as such; otherwise a reply to the user's message, then a mention of
    // the own short name; a reaction only when it is to the user's message.
    static std::optional<AlertKind> classify(const Message& message, const AlertContext& context);

    // Whether `text` names `shortName` (trimmed) as a word of its own, ignoring case: not inside
    // a longer run of letters, digits and "_". An empty name never matches. The name is taken
    // literally, whatever characters it holds.
    static bool mentions(const QString& text, const QString& shortName);
    // The matcher of mentions() for one short name, for callers that test many texts; none for
    // an empty name, which never matches.
    static std::optional<QRegularExpression> mentionPattern(const QString& shortName);

    // Title and body of an alert of `kind` about `message`. The title is the sender's name, with
    // " · #" and the channel label for a channel message (and " · ответ" for a reply); the body is
    // the message, for a reaction followed by a quote of the replied text.
    static Content content(AlertKind kind, const Message& message, const QString& channelLabel,
        const QString& senderName, const QString& repliedText);

    // How an alert names a node: the row's long name, else its short name, else the node id
    // ("!" and eight hexadecimal digits), also when there is no row.
    static QString nodeName(const std::optional<Node>& row, quint32 num);

    // `text` on one line (each run of blanks one space, none at the ends), cut after
    // snippetLength code points with "…".
    static QString snippet(const QString& text);
};

} // namespace korvane
