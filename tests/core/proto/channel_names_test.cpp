#include "core/proto/channel_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Lora = meshtastic::Config_LoRaConfig;

    struct PresetCase {
        Lora::ModemPreset preset;
        const char16_t* name;
    };

    // Every preset of the schema, with the two short forms that are not PascalCase of the name.
    constexpr PresetCase presetCases[] = {
        { Lora::LONG_FAST, u"LongFast" },
        { Lora::LONG_SLOW, u"LongSlow" },
        { Lora::VERY_LONG_SLOW, u"VLongSlow" },
        { Lora::MEDIUM_SLOW, u"MediumSlow" },
        { Lora::MEDIUM_FAST, u"MediumFast" },
        { Lora::SHORT_SLOW, u"ShortSlow" },
        { Lora::SHORT_FAST, u"ShortFast" },
        { Lora::LONG_MODERATE, u"LongMod" },
        { Lora::SHORT_TURBO, u"ShortTurbo" },
        { Lora::LONG_TURBO, u"LongTurbo" },
        { Lora::LITE_FAST, u"LiteFast" },
        { Lora::LITE_SLOW, u"LiteSlow" },
        { Lora::NARROW_FAST, u"NarrowFast" },
        { Lora::NARROW_SLOW, u"NarrowSlow" },
        { Lora::TINY_FAST, u"TinyFast" },
        { Lora::TINY_SLOW, u"TinySlow" },
        { Lora::MEDIUM_TURBO, u"MediumTurbo" },
    };

    TEST(ModemPresetName, NamesEveryPresetInUse)
    {
        ASSERT_EQ(std::size(presetCases), static_cast<size_t>(Lora::ModemPreset_ARRAYSIZE))
            << "the table misses presets of the schema";
        for (const auto& c : presetCases) {
            SCOPED_TRACE(Lora::ModemPreset_Name(c.preset));
            Lora lora;
            lora.set_use_preset(true);
            lora.set_modem_preset(c.preset);
            EXPECT_EQ(proto::modemPresetName(lora), QString::fromUtf16(c.name));
        }
    }

    TEST(ModemPresetName, IsCustomWithoutPreset)
    {
        Lora lora;
        lora.set_modem_preset(Lora::SHORT_FAST);
        EXPECT_EQ(proto::modemPresetName(lora), u"Custom"_s);
        lora.set_use_preset(false);
        EXPECT_EQ(proto::modemPresetName(lora), u"Custom"_s);
        lora.set_use_preset(true);
        EXPECT_EQ(proto::modemPresetName(lora), u"ShortFast"_s);
        // A configuration without a preset field uses the first one.
        lora.clear_modem_preset();
        EXPECT_EQ(proto::modemPresetName(lora), u"LongFast"_s);
    }

    TEST(PascalCase, JoinsCapitalisedPieces)
    {
        const std::pair<const char16_t*, const char16_t*> cases[] = {
            { u"VERY_LONG_SLOW", u"VeryLongSlow" },
            { u"MEDIUM_TURBO", u"MediumTurbo" },
            { u"A__B", u"AB" },
            { u"_LEADING_AND_TRAILING_", u"LeadingAndTrailing" },
            { u"X", u"X" },
            { u"", u"" },
        };
        for (const auto& [name, expected] : cases) {
            SCOPED_TRACE(QString::fromUtf16(name).toStdString());
            EXPECT_EQ(proto::pascalCase(QString::fromUtf16(name)), QString::fromUtf16(expected));
        }
    }

} // namespace
} // namespace korvane
