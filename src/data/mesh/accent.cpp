/*
 * Holds the fixed list of accents and turns stored setting text into one of them. Both parsers
 * look keys up through byKey, which scans all(), and fall back to a default when nothing matches.
 */
#include "data/mesh/accent.h"

using namespace Qt::StringLiterals;

namespace korvane {

const QList<Accent>& Accent::all()
{
    // Built on the first call and shared by later ones. The order matters beyond display:
    // parseAccent falls back to the front entry.
    static const QList<Accent> accents = {
        { u"teal"_s, u"Бирюзовый"_s, QColor::fromRgb(0x2E9E8F) },
        { u"green"_s, u"Зелёный"_s, QColor::fromRgb(0x22C55E) },
        { u"blue"_s, u"Синий"_s, QColor::fromRgb(0x3B82F6) },
        { u"indigo"_s, u"Индиго"_s, QColor::fromRgb(0x5C6BC0) },
        { u"purple"_s, u"Фиолетовый"_s, QColor::fromRgb(0x8E5CC4) },
        { u"pink"_s, u"Розовый"_s, QColor::fromRgb(0xD2508A) },
        { u"orange"_s, u"Оранжевый"_s, QColor::fromRgb(0xE67E22) },
    };
    return accents;
}

std::optional<Accent> Accent::byKey(const QString& key)
{
    for (const Accent& accent : all()) {
        if (accent.key == key)
            return accent;
    }
    return std::nullopt;
}

Accent parseAccent(const std::optional<QString>& stored)
{
    if (stored) {
        if (std::optional<Accent> accent = Accent::byKey(*stored))
            return *accent;
    }
    return Accent::all().front();
}

std::optional<Accent> parseMentionColor(const std::optional<QString>& stored)
{
    if (stored) {
        // Tested before the lookup, since "off" is no accent's key and would otherwise end in the
        // green fallback.
        if (*stored == u"off"_s)
            return std::nullopt;
        if (std::optional<Accent> accent = Accent::byKey(*stored))
            return accent;
    }
    return Accent::byKey(u"green"_s);
}

} // namespace korvane
