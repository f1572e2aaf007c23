#pragma once

// The word filter the chat benchmarks measure against: 50 entries, 45 plain words (15 stems,
// then numbered variants) and 5 regular expressions of the kinds users write.

#include <QString>
#include <QStringList>

namespace korvane::bench {

inline QStringList filterWords()
{
    using namespace Qt::StringLiterals;
    QStringList words;
    const QStringList stems = { u"спам"_s, u"реклама"_s, u"казино"_s, u"crypto"_s, u"bitcoin"_s,
        u"скидка"_s, u"акция"_s, u"выигрыш"_s, u"бот"_s, u"ставки"_s, u"заработок"_s, u"promo"_s,
        u"free"_s, u"c++"_s, u"usdt"_s };
    for (int i = 0; words.size() < 45; ++i)
        words.append(i < stems.size() ? stems[i] : stems[i % stems.size()] + QString::number(i));
    words += { uR"(regex:^\d+$)"_s, uR"(regex:(?:купи|buy)\s+\w+)"_s,
        uR"(regex:https?://\S+\.(?:ru|xyz))"_s, uR"(regex:(.)\1{5,})"_s,
        uR"(regex:\b[A-ZА-Я]{12,}\b)"_s };
    return words;
}

} // namespace korvane::bench
