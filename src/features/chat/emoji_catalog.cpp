/*
 * Builds the emoji catalogue in memory from generated UTF-8 tables and searches it by Russian name
 * or keyword. The accessors and search() share one set of tables, filled on the first call and
 * only read afterwards. Index and query both go through searchForm(), so any change to that form
 * reaches both sides.
 */
#include "features/chat/emoji_catalog.h"

#include "features/chat/emoji_catalog_data.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The haystacks run parallel to the emoji list: the same position means the same emoji, and
    // search() returns those positions.
    struct EmojiCatalogTables {
        QList<EmojiCatalog::Category> categories;
        QList<EmojiCatalog::Emoji> emoji;
        // Per emoji: its name and keywords in search form, each after a '\n'.
        QList<QString> haystacks;
        int sequences = 0;
    };

    // Russian labels and tab icons of the Unicode groups; a group unknown here (new data) keeps
    // its own name and a generic icon.
    struct EmojiGroupLook {
        // Compared exactly with the group name in the data, so the spelling must match it.
        const char16_t* name;
        const char16_t* label;
        const char16_t* icon;
    };
    constexpr EmojiGroupLook emojiGroupLooks[] = {
        { u"Smileys & Emotion", u"Смайлы и эмоции", u"mood" },
        { u"People & Body", u"Люди", u"emoji_people" },
        { u"Animals & Nature", u"Животные и природа", u"pets" },
        { u"Food & Drink", u"Еда и напитки", u"restaurant" },
        { u"Travel & Places", u"Путешествия и места", u"directions_car" },
        { u"Activities", u"Занятия", u"sports_soccer" },
        { u"Objects", u"Предметы", u"lightbulb" },
        { u"Symbols", u"Символы", u"emoji_symbols" },
        { u"Flags", u"Флаги", u"flag" },
    };

    const EmojiCatalogTables& emojiCatalogTables()
    {
        // A function-local static is initialised once even when several threads arrive together;
        // the others wait until it is complete.
        static const EmojiCatalogTables tables = [] {
            namespace data = emoji_catalog_data;
            EmojiCatalogTables t;
            for (int i = 0; i < data::categoryCount; ++i) {
                const QString name = QString::fromUtf8(data::categories[i]);
                // Starts with the fallback look, which a matching group then overwrites.
                EmojiCatalog::Category category { name, name, u"emoji_emotions"_s };
                for (const EmojiGroupLook& look : emojiGroupLooks) {
                    if (name == QStringView(look.name)) {
                        category.label = QString::fromUtf16(look.label);
                        category.icon = QString::fromUtf16(look.icon);
                    }
                }
                t.categories.append(category);
            }
            t.emoji.reserve(data::entryCount);
            t.haystacks.reserve(data::entryCount);
            for (int i = 0; i < data::entryCount; ++i) {
                const data::Entry& entry = data::entries[i];
                EmojiCatalog::Emoji emoji;
                emoji.text = QString::fromUtf8(entry.emoji);
                emoji.category = entry.category;
                emoji.name = QString::fromUtf8(entry.name);
                // Empty pieces are dropped, so "a||b" gives two keywords.
                emoji.keywords = QString::fromUtf8(entry.keywords).split(u'|', Qt::SkipEmptyParts);
                // The tones of all emoji lie in one flat array. With firstTone 10 and toneCount 5
                // this takes entries 10 to 14.
                for (int k = 0; k < entry.toneCount; ++k)
                    emoji.tones.append(QString::fromUtf8(data::tones[entry.firstTone + k]));
                // searchForm() turns line breaks into spaces, so a query never holds '\n' and a
                // match cannot run from one keyword into the next.
                QString haystack = u'\n' + EmojiCatalog::searchForm(emoji.name);
                for (const QString& keyword : std::as_const(emoji.keywords))
                    haystack += u'\n' + EmojiCatalog::searchForm(keyword);
                t.haystacks.append(haystack);
                // The base form counts as one, so five tones add 6. This must precede the move
                // below, which empties the tone list.
                t.sequences += 1 + int(emoji.tones.size());
                t.emoji.append(std::move(emoji));
            }
            return t;
        }();
        return tables;
    }

} // namespace

const QList<EmojiCatalog::Category>& EmojiCatalog::categories()
{
    return emojiCatalogTables().categories;
}

const QList<EmojiCatalog::Emoji>& EmojiCatalog::emoji() { return emojiCatalogTables().emoji; }

int EmojiCatalog::sequenceCount() { return emojiCatalogTables().sequences; }

QString EmojiCatalog::searchForm(const QString& text)
{
    QString form = text.simplified().toLower();
    // Comes after lower-casing, so a capital "Ё" is covered too: " Ёлка " becomes "елка".
    form.replace(u'ё', u'е');
    return form;
}

QList<int> EmojiCatalog::search(const QString& query)
{
    const QString needle = searchForm(query);
    QList<int> found;
    // Every string contains the empty one, so without this return a blank query would find the
    // whole catalogue.
    if (needle.isEmpty())
        return found;
    const QList<QString>& haystacks = emojiCatalogTables().haystacks;
    for (qsizetype i = 0; i < haystacks.size(); ++i) {
        // Matches inside words as well as at their start. An emoji is added once however many of
        // its keywords match, and the order stays that of the data.
        if (haystacks[i].contains(needle))
            found.append(int(i));
    }
    return found;
}

} // namespace korvane
