/*
 * Replaces Cyrillic letters with ASCII look-alikes by table lookup. The entry lists are turned
 * into three tables at compile time, and apply asks replacement about each UTF-16 unit, where the
 * level decides which tables are consulted. Zero means "no replacement" throughout, so apply keeps
 * such a unit.
 */
#include "core/geo/glyph_zip.h"

#include <array>

namespace korvane {
namespace {

    // Each table maps the Cyrillic block U+0410..U+0451 to a replacement, 0 where it has none.
    constexpr char16_t firstCyrillic = 0x0410;
    constexpr char16_t lastCyrillic = 0x0451;
    using Table = std::array<char16_t, lastCyrillic - firstCyrillic + 1>;

    struct Entry {
        char16_t from;
        char16_t to;
    };

    // Unlisted letters stay 0 from the value initialisation. The index is the distance from
    // U+0410: т, U+0442, lands at 50. As the tables are constexpr, an entry outside the block
    // fails to compile instead of writing past the array.
    template <std::size_t N> constexpr Table makeTable(const Entry (&entries)[N])
    {
        Table table {};
        for (const Entry& entry : entries)
            table[entry.from - firstCyrillic] = entry.to;
        return table;
    }

    constexpr Entry baseEntries[] = {
        { u'А', u'A' },
        { u'В', u'B' },
        { u'Е', u'E' },
        { u'К', u'K' },
        { u'М', u'M' },
        { u'Н', u'H' },
        { u'О', u'O' },
        { u'Р', u'P' },
        { u'С', u'C' },
        { u'Т', u'T' },
        { u'Х', u'X' },
        { u'а', u'a' },
        { u'е', u'e' },
        { u'ё', u'e' },
        { u'о', u'o' },
        { u'р', u'p' },
        { u'с', u'c' },
        { u'у', u'y' },
        { u'х', u'x' },
    };
    constexpr Entry cursiveEntries[] = {
        { u'т', u'm' },
        { u'п', u'n' },
        { u'и', u'u' },
        { u'д', u'g' },
    };
    constexpr Entry looseEntries[] = {
        { u'б', u'6' },
        { u'З', u'3' },
        { u'У', u'Y' },
        { u'Д', u'D' },
        { u'к', u'k' },
        { u'г', u'r' },
        { u'ш', u'w' },
        { u'Ш', u'W' },
        { u'ч', u'4' },
        { u'ь', u'b' },
    };

    constexpr Table baseTable = makeTable(baseEntries);
    constexpr Table cursiveTable = makeTable(cursiveEntries);
    constexpr Table looseTable = makeTable(looseEntries);

    constexpr char16_t emDash = 0x2014;

    // Levels add up: 2 consults the cursive and base tables, 3 all of them. No letter is in two
    // lists now; if one were added twice, cursive would win over loose and loose over base.
    char16_t replacement(char16_t c, int level)
    {
        // The dash lies outside the table range, so it is handled first, at any level that gets
        // here. It shrinks from three UTF-8 bytes to one.
        if (c == emDash)
            return u'-';
        if (c < firstCyrillic || c > lastCyrillic)
            return 0;
        const auto index = static_cast<std::size_t>(c - firstCyrillic);
        if (level >= 2 && cursiveTable[index])
            return cursiveTable[index];
        if (level >= 3 && looseTable[index])
            return looseTable[index];
        return baseTable[index];
    }

} // namespace

QString GlyphZip::apply(const QString& text, int level)
{
    if (level < 1)
        return text;
    // The loop changes this copy, not the caller's text. "Тест" becomes "Tecт" at level 1, 5 bytes
    // instead of 8, and "Tecm" at level 2, 4 bytes.
    QString result = text;
    // Every entry lies in the Basic Multilingual Plane and outside the surrogate range, so
    // replacing single UTF-16 units leaves surrogate pairs (emoji) untouched.
    for (QChar& c : result) {
        if (const char16_t to = replacement(c.unicode(), level))
            c = QChar(to);
    }
    return result;
}

} // namespace korvane
