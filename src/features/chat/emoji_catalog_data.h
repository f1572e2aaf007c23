#pragma once

// The emoji picker's catalogue as generated at build time by emoji_catalog_gen from the system's
// Unicode data (emoji-test.txt and the CLDR Russian annotations); read it through EmojiCatalog.
// All texts are UTF-8.
namespace korvane::emoji_catalog_data {

struct Entry {
    // The fully-qualified emoji.
    const char* emoji;
    // Its Russian name; empty when the annotations have none.
    const char* name;
    // Its Russian search keywords, joined by '|'.
    const char* keywords;
    // Its category, an index into `categories`.
    int category;
    // Its skin-toned forms: `toneCount` entries of `tones` from `firstTone`.
    int firstTone;
    int toneCount;
};

// The categories (emoji-test.txt's group names) in the data's order.
extern const char* const categories[];
extern const int categoryCount;
extern const char* const tones[];
extern const int toneCount;
extern const Entry entries[];
extern const int entryCount;

} // namespace korvane::emoji_catalog_data
