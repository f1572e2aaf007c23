#include "data/mesh/message_split.h"

#include "core/common/utf8_text.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The piece being filled. It is always one stretch of the wrapped text, so it is kept as a
    // range and copied out only when it is emitted.
    struct Piece {
        qsizetype begin = 0;
        qsizetype end = 0;
        qsizetype bytes = 0;
    };

    void emitTrimmed(QStringView text, const Piece& piece, QStringList& out)
    {
        const QStringView trimmed = text.sliced(piece.begin, piece.end - piece.begin).trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed.toString());
    }

    qsizetype skipSpace(QStringView text, qsizetype index)
    {
        while (index < text.size() && text[index].isSpace())
            ++index;
        return index;
    }

    qsizetype skipNonSpace(QStringView text, qsizetype index)
    {
        while (index < text.size() && !text[index].isSpace())
            ++index;
        return index;
    }

    // UTF-16 units of the code point at `index`.
    qsizetype codePointUnits(QStringView text, qsizetype index)
    {
        return text[index].isHighSurrogate() && index + 1 < text.size()
                && text[index + 1].isLowSurrogate()
            ? 2
            : 1;
    }

    // "[" + k + "/" + n + "] " with `digits` nines on both sides: the widest prefix of that width.
    qsizetype widestPrefixBytes(int digits) { return 4 + 2 * qsizetype(digits); }

} // namespace

qsizetype messageBytes(QStringView text) { return utf8::length(text); }

QStringList MessageSplit::wrap(QStringView text, qsizetype budget)
{
    QStringList pieces;
    Piece current;
    qsizetype index = skipSpace(text, 0);
    while (index < text.size()) {
        // A token is a run of non-whitespace and the whitespace after it.
        const qsizetype wordBegin = index;
        const qsizetype wordEnd = skipNonSpace(text, wordBegin);
        const qsizetype tokenEnd = skipSpace(text, wordEnd);
        index = tokenEnd;
        const QStringView word = text.sliced(wordBegin, wordEnd - wordBegin);
        const qsizetype wordBytes = utf8::length(word);
        const qsizetype tokenBytes
            = wordBytes + utf8::length(text.sliced(wordEnd, tokenEnd - wordEnd));

        if (current.bytes + wordBytes <= budget) {
            if (current.begin == current.end)
                current.begin = wordBegin;
            current.end = tokenEnd;
            current.bytes += tokenBytes;
            continue;
        }
        emitTrimmed(text, current, pieces);
        if (wordBytes <= budget) {
            current = { wordBegin, tokenEnd, tokenBytes };
            continue;
        }
        // A word longer than the budget: whole code points, as many as fit, piece by piece; the
        // last chunk goes on filling with what follows.
        qsizetype chunkBegin = wordBegin;
        while (true) {
            const QStringView rest = text.sliced(chunkBegin, wordEnd - chunkBegin);
            qsizetype units = utf8::fittingPrefix(rest, budget);
            if (units == rest.size())
                break;
            if (units == 0)
                units = codePointUnits(text, chunkBegin);
            emitTrimmed(text, { chunkBegin, chunkBegin + units, 0 }, pieces);
            chunkBegin += units;
            if (chunkBegin == wordEnd)
                break;
        }
        current = { chunkBegin, tokenEnd,
            utf8::length(text.sliced(chunkBegin, tokenEnd - chunkBegin)) };
    }
    emitTrimmed(text, current, pieces);
    return pieces;
}

QStringList MessageSplit::split(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (messageBytes(trimmed) <= maxMessageBytes)
        return { trimmed.toString() };

    // The narrowest prefix width whose largest number covers the part count. Terminates: a
    // width of ten digits covers more parts than a QString can hold characters.
    QStringList pieces;
    qint64 widest = 9;
    for (int digits = 1;; ++digits, widest = widest * 10 + 9) {
        pieces = wrap(trimmed, maxMessageBytes - widestPrefixBytes(digits));
        if (pieces.size() <= widest)
            break;
    }

    const QString count = QString::number(pieces.size());
    QStringList parts;
    parts.reserve(pieces.size());
    for (qsizetype k = 0; k < pieces.size(); ++k)
        parts.append(u"["_s + QString::number(k + 1) + u'/' + count + u"] "_s + pieces.at(k));
    return parts;
}

} // namespace korvane
