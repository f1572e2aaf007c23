#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringList>

#include <optional>

// The reactions the message menu offers: the ones used recently (newest first, kept in the
// setting "chat.recentReactions" as a JSON array of texts), then the defaults. Pure functions,
// safe on any thread.
namespace korvane {

// How many recent reactions are kept, and how many the menu offers.
inline constexpr qsizetype quickReactionCount = 11;

// 👍 ❤️ 😂 😮 😢 👎 🔥 👏 🙏 🤝 👋, in this order.
KORVANE_APP_EXPORT const QStringList& defaultQuickReactions();

// The recent list after using `emoji`: it first, then the others without it, at most 11.
KORVANE_APP_EXPORT QStringList useReaction(const QStringList& recent, const QString& emoji);

// The stored list: the non-empty texts of a JSON array, in order. Anything else (none, empty,
// broken JSON, not an array) gives an empty list.
KORVANE_APP_EXPORT QStringList parseRecentReactions(const std::optional<QString>& stored);

// The menu's row: the recent reactions, then the defaults not among them, at most 11.
KORVANE_APP_EXPORT QStringList quickReactions(const QStringList& recent);

} // namespace korvane
