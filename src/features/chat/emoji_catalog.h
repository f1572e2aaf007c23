#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane {

// The emoji the picker offers, generated at build time from the system's Unicode data: every
// fully-qualified emoji but the bare components, in the data's order, by category, each with its
// skin-toned forms, its Russian name and its Russian search keywords. The texts are decoded and
// the search index built once, on first use; read-only afterwards, so safe on any thread.
class KORVANE_APP_EXPORT EmojiCatalog {
public:
    struct Category {
        // The Unicode group name ("Smileys & Emotion").
        QString name;
        // Its Russian label for the category tab.
        QString label;
        // The Material icon of its tab.
        QString icon;
    };

    struct Emoji {
        QString text;
        int category = 0;
        QString name;
        QStringList keywords;
        // The skin-toned forms, light to dark as the data lists them; empty for an emoji without.
        QStringList tones;
    };

    static const QList<Category>& categories();
    // Every emoji, in the data's order.
    static const QList<Emoji>& emoji();
    // Base emoji and toned forms together: every fully-qualified emoji the data lists.
    static int sequenceCount();

    // The search text as the index holds its words: lower case, "ё" as "е", spaces simplified.
    static QString searchForm(const QString& text);
    // Positions in emoji() of those whose name or a keyword contains `query` (in searchForm);
    // none for a blank query.
    static QList<int> search(const QString& query);
};

} // namespace korvane
