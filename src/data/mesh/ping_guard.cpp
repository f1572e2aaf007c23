/*
 * Recognises a message that is nothing but a ping by dropping every character that is not a Latin
 * or Russian letter and comparing what is left with four whole words.
 */
#include "data/mesh/ping_guard.h"

#include <QString>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The letter ё lies outside the code range а to я, so it needs its own test.
    bool isKeptLetter(char16_t c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'а' && c <= u'я') || c == u'ё';
    }

} // namespace

bool PingGuard::shouldAsk(QStringView text, bool primaryChannel)
{
    return primaryChannel && isPing(text);
}

bool PingGuard::isPing(QStringView text)
{
    QString letters;
    for (const QChar c : text.toString().toLower()) {
        if (isKeptLetter(c.unicode()))
            letters.append(c);
    }
    static const std::array<QString, 4> pings = { u"ping"_s, u"пинг"_s, u"test"_s, u"тест"_s };
    for (const QString& ping : pings) {
        if (letters == ping)
            return true;
    }
    return false;
}

} // namespace korvane
