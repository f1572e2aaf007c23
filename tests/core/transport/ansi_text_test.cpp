/*
 * Runs a table of strings through fixAnsiText, which must turn text whose Windows-1251 bytes were
 * each widened to one character back into Cyrillic and leave other text as it is.
 */
#include "core/transport/ansi_text.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The text a port library gives when it reads Windows-1251 bytes one character per byte.
    QString byteForByte(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

    TEST(AnsiTextTest, RepairsWindows1251ReadByteForByte)
    {
        struct Case {
            const char* name;
            QString input;
            QString expected;
        };
        // The row with é marks the limit of the repair. U+00E9 on its own could be the widened
        // byte of й, but the Cyrillic letters beside it lie above U+00FF and cannot be widened
        // bytes, so the whole string must stay.
        const Case cases[] = {
            { "Привет", byteForByte("\xcf\xf0\xe8\xe2\xe5\xf2"), u"Привет"_s },
            { "plain ASCII unchanged", u"CP2102 USB to UART"_s, u"CP2102 USB to UART"_s },
            { "unassigned 0x98", byteForByte("\x98"), u"\uFFFD"_s },
            { "Ё and ё", byteForByte("\xa8\xb8"), u"Ёё"_s },
            { "а and я bounds", byteForByte("\xc0\xff"), u"Ая"_s },
            { "mixed with ASCII", byteForByte("COM3 (\xcf\xee\xf0\xf2)"), u"COM3 (Порт)"_s },
            { "real Unicode left alone even with Latin-1 letters", u"Порт é"_s, u"Порт é"_s },
            { "empty", QString(), QString() },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(fixAnsiText(c.input), c.expected);
        }
    }

} // namespace
} // namespace korvane
