#include "core/common/strict_base64.h"

#include <array>

namespace korvane::base64 {

namespace {

    constexpr qint8 notInAlphabet = -1;

    // Character to six-bit value for one alphabet; the two alphabets differ in 62 and 63 only.
    constexpr std::array<qint8, 128> tableFor(char sixtyTwo, char sixtyThree)
    {
        std::array<qint8, 128> table {};
        table.fill(notInAlphabet);
        for (int i = 0; i < 26; ++i) {
            table[size_t('A' + i)] = qint8(i);
            table[size_t('a' + i)] = qint8(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            table[size_t('0' + i)] = qint8(52 + i);
        table[size_t(sixtyTwo)] = 62;
        table[size_t(sixtyThree)] = 63;
        return table;
    }

    constexpr std::array<qint8, 128> standardTable = tableFor('+', '/');
    constexpr std::array<qint8, 128> urlTable = tableFor('-', '_');

} // namespace

std::optional<QByteArray> decodeStrict(QStringView text, Alphabet alphabet)
{
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (length > 0 && text.at(length - 1) == u'=')
        padding = (text.at(length - 2) == u'=') ? 2 : 1;

    const std::array<qint8, 128>& table = alphabet == Alphabet::standard ? standardTable : urlTable;
    const qsizetype dataChars = length - padding;
    QByteArray bytes;
    bytes.reserve(length / 4 * 3);
    quint32 bits = 0;
    int bitCount = 0;
    for (qsizetype i = 0; i < dataChars; ++i) {
        const char16_t c = text.at(i).unicode();
        const qint8 value = c < 128 ? table[c] : notInAlphabet;
        if (value == notInAlphabet)
            return std::nullopt;
        bits = (bits << 6) | quint32(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.append(char((bits >> bitCount) & 0xff));
        }
    }
    // What is left over are the unused low bits of the last character: 2 bits after two data
    // characters of the last group, 4 after three. A canonical encoder writes them as zero.
    if ((bits & ((1u << bitCount) - 1)) != 0)
        return std::nullopt;
    return bytes;
}

} // namespace korvane::base64
