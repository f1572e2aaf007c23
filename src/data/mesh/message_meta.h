#pragma once

#include "data/database/messages_table.h"
#include "korvane_app_export.h"

#include <QString>

#include <QList>

#include <optional>
#include <utility>

// What a chat bubble and its menu tell about one message beside its body: whether the body is
// only emoji (a short emoji answer counts as a reaction), the signal of a message heard straight
// from its sender and the identifiers the message menu lists. Pure functions, safe on any
// thread.
namespace korvane {

// Texts longer than this many code points are never emoji-only.
inline constexpr int emojiOnlyMaxCodePoints = 12;

// True when the trimmed text is at most 12 code points made only of pictographs, skin-tone
// modifiers, flag letters, keycaps, zero-width joiners and variation selectors.
KORVANE_APP_EXPORT bool isEmojiOnly(const QString& text);

// "S 7.5 · R -97" for a message heard on the radio straight from its sender (no relay); each
// part only when its value is known and not 0; none when neither is, or the message was relayed,
// sent by the user or not heard on the radio.
KORVANE_APP_EXPORT std::optional<QString> directSignal(const Message& message);

// The identifier rows of the message menu as (label, value): the packet id in decimal and as
// "0x" and eight hexadecimal digits when the message has one, else the mirror's id when it has
// that, and always the sender's node id.
KORVANE_APP_EXPORT QList<std::pair<QString, QString>> messageIds(const Message& message);

} // namespace korvane
