#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

// One searchable item of the settings: a whole page or one field of a page. Opening it goes to
// "/settings/" and the route. Immutable value.
struct KORVANE_APP_EXPORT SettingsEntry {
    // Shown as the result's title; the main target of the search.
    QString title;
    // The route key under "/settings/" ("lora").
    QString route;
    // Shown under the title: the section title, or the section title, " › " and a group title.
    // Absent for the entries of whole pages.
    std::optional<QString> path {};
    // More searchable words, never shown.
    std::optional<QString> hint {};

    bool operator==(const SettingsEntry&) const = default;
};

// The separator between a section title and a group title in SettingsEntry::path.
KORVANE_APP_EXPORT QString settingsPathSeparator(); // " › "

// `text` fully lower-cased, with every "ё" written as "е".
KORVANE_APP_EXPORT QString _norm(const QString& text);

// The entries that match every white-space separated word of `query`, best first. A word costs
// nothing when the title or one of its later words starts with it, 1 when it is elsewhere in the
// title, 3 when only the path or hint holds it; an entry with a path costs 1 more; a word found
// nowhere drops the entry. Equal costs keep the order of `entries`, and of entries with the same
// route and title only the best placed one is kept. No words: no entries. The query is plain
// text (never a pattern); one linear pass over `entries`, on the caller's thread.
KORVANE_APP_EXPORT QList<SettingsEntry> searchSettings(
    const QList<SettingsEntry>& entries, const QString& query);

} // namespace korvane
