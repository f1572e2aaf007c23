/*
 * Finds a preset's name in a table of fixed spellings and falls back to converting the enum name.
 * The table has to come first because some spellings are shortened and cannot be derived. Chat
 * keys and MQTT topics follow these names, so altering one spelling changes more than the display.
 */
#include "core/proto/channel_names.h"

#include "core/proto/enum_values.h"

using namespace Qt::StringLiterals;

namespace korvane::proto {

QString modemPresetName(const meshtastic::Config_LoRaConfig& lora)
{
    // With the preset switched off, whatever modem_preset still holds has no influence on the
    // name.
    if (!lora.use_preset())
        return u"Custom"_s;
    using Preset = meshtastic::Config_LoRaConfig_ModemPreset;
    // There is no default label: a value without a case leaves the switch and reaches the
    // conversion below.
    switch (lora.modem_preset()) {
    case meshtastic::Config_LoRaConfig::LONG_FAST:
        return u"LongFast"_s;
    case meshtastic::Config_LoRaConfig::LONG_SLOW:
        return u"LongSlow"_s;
    // Shortened: the conversion would give "VeryLongSlow".
    case meshtastic::Config_LoRaConfig::VERY_LONG_SLOW:
        return u"VLongSlow"_s;
    case meshtastic::Config_LoRaConfig::MEDIUM_SLOW:
        return u"MediumSlow"_s;
    case meshtastic::Config_LoRaConfig::MEDIUM_FAST:
        return u"MediumFast"_s;
    case meshtastic::Config_LoRaConfig::SHORT_SLOW:
        return u"ShortSlow"_s;
    case meshtastic::Config_LoRaConfig::SHORT_FAST:
        return u"ShortFast"_s;
    // Shortened here too, where the conversion would give "LongModerate".
    case meshtastic::Config_LoRaConfig::LONG_MODERATE:
        return u"LongMod"_s;
    case meshtastic::Config_LoRaConfig::SHORT_TURBO:
        return u"ShortTurbo"_s;
    case meshtastic::Config_LoRaConfig::LONG_TURBO:
        return u"LongTurbo"_s;
    case meshtastic::Config_LoRaConfig::LITE_FAST:
        return u"LiteFast"_s;
    case meshtastic::Config_LoRaConfig::LITE_SLOW:
        return u"LiteSlow"_s;
    case meshtastic::Config_LoRaConfig::NARROW_FAST:
        return u"NarrowFast"_s;
    case meshtastic::Config_LoRaConfig::NARROW_SLOW:
        return u"NarrowSlow"_s;
    case meshtastic::Config_LoRaConfig::TINY_FAST:
        return u"TinyFast"_s;
    case meshtastic::Config_LoRaConfig::TINY_SLOW:
        return u"TinySlow"_s;
    case meshtastic::Config_LoRaConfig::MEDIUM_TURBO:
        return u"MediumTurbo"_s;
    }
    // A preset added to the schema later is named after its enum name.
    return pascalCase(nameOf<Preset>(lora.modem_preset()));
}

// An empty name, as nameOf() gives for a number the enum does not list, yields no pieces and so an
// empty result.
QString pascalCase(QStringView enumName)
{
    QString result;
    result.reserve(enumName.size());
    // Skipping empty parts also protects front() below, which needs at least one character.
    for (const auto piece : enumName.split(u'_', Qt::SkipEmptyParts)) {
        // The whole piece is lowered before its first letter is raised: "MEDIUM" becomes "medium",
        // then "Medium".
        const QString lower = piece.toString().toLower();
        result += lower.front().toUpper();
        result += QStringView(lower).mid(1);
    }
    return result;
}

} // namespace korvane::proto
