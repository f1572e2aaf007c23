#include "core/transport/ansi_text.h"

#include <array>

namespace korvane {

namespace {

    // Windows-1251 bytes 0x80-0xBF; 0x98 is unassigned and becomes U+FFFD.
    constexpr std::array<char16_t, 64> cp1251High = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
        0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    };

    // One character code (0-255) of a Windows-1251 text read byte for byte.
    char16_t cp1251(char16_t code)
    {
        if (code < 0x80)
            return code;
        if (code < 0xC0)
            return cp1251High[size_t(code - 0x80)];
        return char16_t(code + 848); // А..я
    }

} // namespace

QString fixAnsiText(const QString& text)
{
    bool high = false;
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return text; // real Unicode already
        high = high || c.unicode() > 0x7F;
    }
    if (!high)
        return text;
    QString fixed(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        fixed[i] = QChar(cp1251(text[i].unicode()));
    return fixed;
}

} // namespace korvane
