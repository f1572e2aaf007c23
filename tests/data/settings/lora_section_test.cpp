/*
 * Checks the LoRa settings section without a radio: which options its fields offer, when fields
 * are shown or enabled, and how values move between the protobuf message and the form's value map.
 * read() turns a message into the map, adjust() corrects dependent values in it, check() returns
 * an error text or nothing, and apply() puts the map back onto a stored message. Many tests run a
 * table of cases in a loop, with a trace naming the failing row. Choice values are qint64
 * throughout, and messages pass through bytes wherever the parser's treatment of them matters.
 */
#include "core/proto/message_codec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/lora_section.h"
#include "data/settings/section_value_error.h"
#include "data/settings/settings_form.h"

#include "support/test_support.h"

#include <google/protobuf/unknown_field_set.h>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Lora = meshtastic::Config_LoRaConfig;

    // The order is kept, so comparing the result with a literal list checks the order of the
    // options as well as their presence.
    QList<qint64> valuesOf(const QList<ChoiceOption>& options)
    {
        QList<qint64> values;
        for (const ChoiceOption& option : options)
            values << option.value;
        return values;
    }

    QStringList labelsOf(const QList<ChoiceOption>& options)
    {
        QStringList labels;
        for (const ChoiceOption& option : options)
            labels << option.label;
        return labels;
    }

    // Keys come in list order, so a comparison also catches a field that has moved.
    QStringList keysOf(const FieldList& fields)
    {
        QStringList keys;
        for (const auto& field : fields)
            keys << field->key();
        return keys;
    }

    // The reference points into the list, so the caller has to hold the list in a variable for as
    // long as the field is used.
    const FieldSpec& fieldRef(const FieldList& fields, const QString& key)
    {
        for (const auto& field : fields) {
            if (field->key() == key)
                return *field;
        }
        // GoogleTest reports an uncaught exception as a failure, so a misspelt key fails its test
        // at once.
        throw std::logic_error("no such field");
    }

    // Shared with the list, so that a field of a list built in place outlives the list.
    std::shared_ptr<const ChoiceFieldSpec> choiceOf(const FieldList& fields, const QString& key)
    {
        for (const auto& field : fields) {
            // A field of another type yields a null pointer here; the exception below covers only
            // a key that is not in the list.
            if (field->key() == key)
                return std::dynamic_pointer_cast<const ChoiceFieldSpec>(field);
        }
        throw std::logic_error("no such field");
    }

    // A stored LoRa configuration as a radio on a preset in region RU reports it.
    Lora storedLora()
    {
        // The coding rate is left unset and reads as 0, the preset's own rate. The adjust test
        // relies on that when it switches to manual parameters and expects 5.
        Lora lora;
        lora.set_region(meshtastic::Config_LoRaConfig_RegionCode_RU);
        lora.set_use_preset(true);
        lora.set_modem_preset(meshtastic::Config_LoRaConfig_ModemPreset_LONG_FAST);
        lora.set_hop_limit(3);
        lora.set_tx_enabled(true);
        lora.set_tx_power(20);
        return lora;
    }

    // `lora` with the enum field `tag` carrying `number` as the radio sends it.
    Lora withWireEnum(Lora lora, int tag, quint64 number)
    {
        // The old value has to go first, or the serialized message would hold the field twice.
        lora.GetReflection()->ClearField(&lora, Lora::descriptor()->FindFieldByNumber(tag));
        // The number is added as an unknown varint because it need not be one the generated enum
        // lists.
        lora.GetReflection()->MutableUnknownFields(&lora)->AddVarint(tag, number);
        return proto::fromBuffer<Lora>(proto::toBuffer(lora));
    }

    TEST(LoraSectionTest, RegionsOnOlderAndNewerFirmware)
    {
        // This is the display order, not the numeric one: 22 follows 6, and 13 comes last.
        const QList<qint64> older { 0, 1, 2, 3, 4, 5, 6, 22, 7, 8, 9, 10, 11, 12, 14, 16, 17, 18,
            19, 20, 21, 23, 24, 25, 26, 13 };
        // Newer firmware adds 29 and 32 just before 13, which makes 28 regions out of 26.
        const QList<qint64> newer { 0, 1, 2, 3, 4, 5, 6, 22, 7, 8, 9, 10, 11, 12, 14, 16, 17, 18,
            19, 20, 21, 23, 24, 25, 26, 29, 32, 13 };
        struct Case {
            const char16_t* firmware;
            QList<qint64> regions;
        };
        // An empty version counts as old firmware. 3.0.1 has a smaller minor number than 2.8.0, so
        // it catches a comparison that ignores the major one.
        const std::array cases {
            Case { u"2.7.18", older },
            Case { u"", older },
            Case { u"2.8.0", newer },
            Case { u"3.0.1", newer },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(QString::fromUtf16(c.firmware).toStdString());
            // options() is the offer alone, whatever the form holds; choices(), used in the next
            // test, also takes the current values into account.
            const QList<ChoiceOption> offered
                = choiceOf(LoraSection::fields(QString::fromUtf16(c.firmware), 0), u"region"_s)
                      ->options()
                      .options;
            EXPECT_EQ(valuesOf(offered), c.regions);
        }
        // The sizes guard the two literal lists above against a number dropped or added by
        // accident.
        EXPECT_EQ(older.size(), 26);
        EXPECT_EQ(newer.size(), 28);
        EXPECT_EQ(LoraSection::regionChoices(true).last().label, u"2.4 GHz"_s);
        // The table has 37 rows, nine more than the newest offer. The extra ones let a stored
        // region be named even though it cannot be picked, as with 30 and 34 in the next test.
        EXPECT_EQ(LoraSection::regions().size(), 37);
        EXPECT_EQ(LoraSection::regions().at(14).label, u"Украина 433 Мгц"_s);
    }

    TEST(LoraSectionTest, RegionsWithoutAnOptionAreShownByTheirLabel)
    {
        const FieldList fields = LoraSection::fields(u"2.8.0"_s, 0);
        const auto region = choiceOf(fields, u"region"_s);
        struct Case {
            qint64 region;
            const char16_t* label;
            bool known;
        };
        // 34 and 30 have a row and keep its label. 15 and 38 have none, so the label is built from
        // the number and knownRegion() denies them.
        const std::array cases {
            Case { 34, u"ITU Region 1 / Amateur 70cm", true },
            Case { 30, u"European Union 874MHz", true },
            Case { 15, u"Неизвестный (15)", false },
            Case { 38, u"Неизвестный (38)", false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.region);
            // The region the form holds is appended after the offered ones when it is not among
            // them, which is why the last option is the one to look at.
            const QList<ChoiceOption> choices = region->choices({ { u"region"_s, c.region } });
            EXPECT_EQ(choices.last(), (ChoiceOption { QString::fromUtf16(c.label), c.region }));
            EXPECT_EQ(LoraSection::knownRegion(c.region), c.known);
        }
    }

    TEST(LoraSectionTest, PresetsOfferedByRegionAndFirmware)
    {
        struct Case {
            const char* name;
            qint64 region;
            bool newFirmware;
            QList<qint64> presets;
        };
        // Region and firmware filter independently: EU_868 loses 8, 9 and 16 on either firmware,
        // and presets from 10 up appear only from the newer one. Preset 1 is in none of the lists,
        // though the coding rate test shows that it still has a rate of its own.
        const std::array cases {
            Case { "EU_868 on 2.8.0: narrow band, no turbo, no 1", 3, true,
                { 0, 7, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15 } },
            Case { "EU_868 on 2.7", 3, false, { 0, 7, 3, 4, 5, 6 } },
            Case { "US on 2.8.0: turbo, no narrow band", 1, true, { 0, 7, 9, 3, 4, 5, 6, 8, 16 } },
            Case { "US on 2.7", 1, false, { 0, 7, 9, 3, 4, 5, 6, 8 } },
            Case { "amateur 2 m on 2.8.0: everything but 1", 27, true,
                { 0, 7, 9, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(valuesOf(LoraSection::presetChoices(c.region, c.newFirmware)), c.presets);
        }
        // The field follows the region the form holds.
        const auto preset = choiceOf(LoraSection::fields(u"2.8.0"_s, 0), u"modemPreset"_s);
        // Preset 0 is already on offer, so nothing is appended: twelve labels, in the order 0, 7,
        // 3, 4, 5, 6, then 10 to 15.
        EXPECT_EQ(labelsOf(preset->choices(
                      { { u"region"_s, qint64(3) }, { u"modemPreset"_s, qint64(0) } })),
            (QStringList { u"Long Range - Fast"_s, u"Long Range - Moderate"_s,
                u"Medium Range - Slow"_s, u"Medium Range - Fast"_s, u"Short Range - Slow"_s,
                u"Short Range - Fast"_s, u"Lite - Fast"_s, u"Lite - Slow"_s, u"Narrow - Fast"_s,
                u"Narrow - Slow"_s, u"Tiny - Fast"_s, u"Tiny - Slow"_s }));
        // A preset the list does not offer keeps its own label; one without a row its number.
        EXPECT_EQ(
            preset->choices({ { u"region"_s, qint64(3) }, { u"modemPreset"_s, qint64(9) } }).last(),
            (ChoiceOption { u"Long Range - Turbo"_s, 9 }));
        EXPECT_EQ(
            preset->choices({ { u"region"_s, qint64(3) }, { u"modemPreset"_s, qint64(2) } }).last(),
            (ChoiceOption { u"2"_s, 2 }));
    }

    TEST(LoraSectionTest, CodingRatesFollowThePresetAndTheFirmware)
    {
        struct Case {
            const char16_t* firmware;
            bool usePreset;
            qint64 preset;
            QStringList labels;
            QList<qint64> values;
        };
        const QStringList manual { u"4/5"_s, u"4/6"_s, u"4/7"_s, u"4/8"_s };
        // Under a preset, 0 stands for the preset's own rate, and only higher rates follow it. A
        // preset at 4/5 adds 6, 7 and 8, one at 4/6 adds 7 and 8, and one at 4/8 adds nothing.
        // Firmware before 2.7.18 gets the 0 alone. Manual parameters have no 0 and always offer 5
        // to 8.
        const std::array cases {
            Case { u"2.7.17", true, 0, { u"Пресет по умолчанию (4/5)"_s }, { 0 } },
            Case { u"2.7.18", true, 0,
                { u"Пресет по умолчанию (4/5)"_s, u"4/6"_s, u"4/7"_s, u"4/8"_s }, { 0, 6, 7, 8 } },
            Case { u"2.8.0", true, 0,
                { u"Пресет по умолчанию (4/5)"_s, u"4/6"_s, u"4/7"_s, u"4/8"_s }, { 0, 6, 7, 8 } },
            Case { u"2.8.0", true, 1, { u"Пресет по умолчанию (4/8)"_s }, { 0 } },
            Case { u"2.8.0", true, 7, { u"Пресет по умолчанию (4/8)"_s }, { 0 } },
            Case { u"2.8.0", true, 9, { u"Пресет по умолчанию (4/8)"_s }, { 0 } },
            Case { u"2.8.0", true, 12, { u"Пресет по умолчанию (4/6)"_s, u"4/7"_s, u"4/8"_s },
                { 0, 7, 8 } },
            Case { u"2.8.0", true, 13, { u"Пресет по умолчанию (4/6)"_s, u"4/7"_s, u"4/8"_s },
                { 0, 7, 8 } },
            Case { u"2.7.17", false, 0, manual, { 5, 6, 7, 8 } },
            Case { u"2.8.0", false, 0, manual, { 5, 6, 7, 8 } },
        };
        for (const Case& c : cases) {
            const QString firmware = QString::fromUtf16(c.firmware);
            SCOPED_TRACE(firmware.toStdString() + (c.usePreset ? " preset " : " manual ")
                + std::to_string(c.preset));
            // The coding rate passed in is one the list already offers, 0 under a preset and 5
            // without, so that no extra option for a held value disturbs the comparison.
            const QList<ChoiceOption> choices
                = choiceOf(LoraSection::fields(firmware, 0), u"codingRate"_s)
                      ->choices({ { u"usePreset"_s, c.usePreset }, { u"modemPreset"_s, c.preset },
                          { u"codingRate"_s, qint64(c.usePreset ? 0 : 5) } });
            EXPECT_EQ(labelsOf(choices), c.labels);
            EXPECT_EQ(valuesOf(choices), c.values);
        }
        // The limit is 2.7.18. A suffix after the patch number does no harm, 2.6.30 stays below
        // despite its larger patch number, and an empty version counts as too old.
        EXPECT_FALSE(LoraSection::_codingOverride(u"2.7.17"_s));
        EXPECT_TRUE(LoraSection::_codingOverride(u"2.7.18.abc"_s));
        EXPECT_FALSE(LoraSection::_codingOverride(u"2.6.30"_s));
        EXPECT_FALSE(LoraSection::_codingOverride(u""_s));
    }

    TEST(LoraSectionTest, AdjustKeepsTheCodingRateOneThePresetChoiceAllows)
    {
        struct Case {
            const char* name;
            bool usePreset;
            qint64 preset;
            qint64 codingRate;
            qint64 after;
        };
        // A preset keeps only a rate above its own and turns the rest into 0: for preset 12, at
        // 4/6, a 6 becomes 0, while for preset 13, also at 4/6, an 8 stays. Manual parameters keep
        // 5 to 8 and turn anything else, such as 0 or 3, into 5.
        const std::array cases {
            Case { "manual parameters turn the preset's own rate into 4/5", false, 0, 0, 5 },
            Case { "manual parameters keep 4/7", false, 0, 7, 7 },
            Case { "a preset turns 4/5 into its own rate", true, 0, 5, 0 },
            Case { "a preset keeps 4/7 above its own 4/5", true, 0, 7, 7 },
            Case { "a preset keeps its own rate", true, 0, 0, 0 },
            Case { "a 4/8 preset takes nothing above", true, 1, 7, 0 },
            Case { "a 4/6 preset drops 4/6 itself", true, 12, 6, 0 },
            Case { "a 4/6 preset keeps 4/8", true, 13, 8, 8 },
            Case { "a rate of no option at all becomes 4/5", false, 0, 3, 5 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QVariantMap values { { u"usePreset"_s, c.usePreset }, { u"modemPreset"_s, c.preset },
                { u"codingRate"_s, c.codingRate }, { u"hopLimit"_s, qint64(3) } };
            // adjust() changes the map in place. The hop limit is there to show that values it has
            // no business with stay as they were.
            LoraSection::adjust(values);
            EXPECT_EQ(values.value(u"codingRate"_s), QVariant(c.after));
            EXPECT_EQ(values.value(u"hopLimit"_s), QVariant(qint64(3)));
        }

        // Through the form, as the switch is flipped back and forth.
        SettingsForm form(LoraSection::fields(u"2.7.17"_s, 0), LoraSection::read(storedLora()),
            LoraSection::adjust, LoraSection::check);
        // The form runs adjust() after a change, so flipping the switch alone moves the coding
        // rate from 0 to 5.
        ASSERT_TRUE(form.set(u"usePreset"_s, false));
        EXPECT_EQ(form.value(u"codingRate"_s), QVariant(qint64(5)));
        ASSERT_TRUE(form.set(u"codingRate"_s, 7.0));
        ASSERT_TRUE(form.set(u"usePreset"_s, true));
        // adjust() is given the values but no firmware version, so 4/7 is kept for being above the
        // preset's 4/5, although the list for 2.7.17 offers only the preset's own rate.
        EXPECT_EQ(form.value(u"codingRate"_s), QVariant(qint64(7)));
    }

    TEST(LoraSectionTest, CheckRefusesAnUnknownRegionAndAnUnsupportedManualBandwidth)
    {
        const QString unknownRegion = u"Нода использует регион, который приложение не "
                                      u"поддерживает. Выберите поддерживаемый регион перед "
                                      u"сохранением."_s;
        const QString badBandwidth = u"Эта полоса пропускания не поддерживается подключённым "
                                     u"радио в выбранном регионе. Выберите поддерживаемое "
                                     u"значение перед сохранением."_s;
        struct Case {
            const char* name;
            qint64 region;
            bool usePreset;
            qint64 bandwidth;
            std::optional<QString> error;
        };
        // The region is checked with and without a preset, the bandwidth only for manual
        // parameters. Region 13 has its own bandwidths: 800 passes there and fails in region 3,
        // while 250 fails there unless a preset is in use.
        const std::array cases {
            Case { "region 15 has no row", 15, true, 0, unknownRegion },
            Case { "a region from newer firmware", 38, false, 250, unknownRegion },
            Case { "an amateur region is accepted", 34, true, 0, std::nullopt },
            Case { "250 in region 13", 13, false, 250, badBandwidth },
            Case { "800 in region 13", 13, false, 800, std::nullopt },
            Case { "800 elsewhere", 3, false, 800, badBandwidth },
            Case { "500 elsewhere", 3, false, 500, std::nullopt },
            Case { "bandwidth is not checked under a preset", 13, true, 250, std::nullopt },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(LoraSection::check({ { u"region"_s, c.region },
                          { u"usePreset"_s, c.usePreset }, { u"bandwidth"_s, c.bandwidth } }),
                c.error);
        }

        // Region 13 with manual parameters offers its own table, and shows a stored 250.
        const auto bandwidth = choiceOf(LoraSection::fields(u"2.8.0"_s, 0), u"bandwidth"_s);
        const QList<ChoiceOption> choices
            = bandwidth->choices({ { u"region"_s, qint64(13) }, { u"bandwidth"_s, qint64(250) } });
        // The four values on offer for region 13 come first. The stored 250 is added at the end,
        // so the user sees what the radio holds, labelled as unsupported.
        EXPECT_EQ(valuesOf(choices), (QList<qint64> { 0, 200, 400, 800, 250 }));
        EXPECT_EQ(choices.last().label, u"Неподдерживаемый (250 кГц)"_s);
    }

    TEST(LoraSectionTest, FieldListWithAndWithoutThePaFan)
    {
        const QStringList without { u"region"_s, u"usePreset"_s, u"modemPreset"_s, u"ignoreMqtt"_s,
            u"okToMqtt"_s, u"txEnabled"_s, u"bandwidth"_s, u"spreadFactor"_s, u"codingRate"_s,
            u"hopLimit"_s, u"channelNum"_s, u"rxBoostedGain"_s, u"overrideDutyCycle"_s,
            u"overrideFrequency"_s, u"txPower"_s };
        QStringList with = without;
        // Inserting at the index of overrideFrequency puts the fan switch right before it, after
        // overrideDutyCycle.
        with.insert(with.indexOf(u"overrideFrequency"_s), u"paFanDisabled"_s);
        struct Case {
            qint64 hwModel;
            QStringList keys;
        };
        // The hardware model alone decides about the fan switch; 0, the value of an unset model,
        // goes without it.
        const std::array cases {
            Case { 0, without },
            Case { 64, with },
            Case { 45, with },
            Case { 74, with },
            Case { 122, with },
            Case { 43, without },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.hwModel);
            EXPECT_EQ(keysOf(LoraSection::fields(u"2.8.0"_s, c.hwModel)), c.keys);
            DeviceCaps caps;
            caps.hwModel = c.hwModel;
            // The overload taking DeviceCaps has to give the same keys. Its firmware is left empty
            // here, so this also shows that the version changes options but not which fields
            // exist.
            EXPECT_EQ(keysOf(LoraSection::fields(caps)), c.keys);
        }
        EXPECT_EQ(without.size(), 15);

        const FieldList fields = LoraSection::fields(u"2.8.0"_s, 64);
        // Model 64 is used because its list is the longer one, so the fan switch has its group
        // checked too.
        for (const auto& field : fields) {
            SCOPED_TRACE(field->key().toStdString());
            const bool first = field->key() == u"region"_s || field->key() == u"usePreset"_s
                || field->key() == u"modemPreset"_s;
            EXPECT_EQ(field->group(), first ? u"Параметры"_s : u"Дополнительно"_s);
        }
    }

    TEST(LoraSectionTest, VisibilityAndEnablingFollowTheValues)
    {
        const FieldList fields = LoraSection::fields(u"2.8.0"_s, 0);
        const QVariantMap preset = LoraSection::read(storedLora());
        // The two maps differ only in usePreset, so any difference in visibility comes from that
        // switch.
        QVariantMap manual = preset;
        manual.insert(u"usePreset"_s, false);

        EXPECT_TRUE(fieldRef(fields, u"modemPreset"_s).visible(preset));
        EXPECT_FALSE(fieldRef(fields, u"modemPreset"_s).visible(manual));
        for (const QString& key : { u"bandwidth"_s, u"spreadFactor"_s }) {
            EXPECT_FALSE(fieldRef(fields, key).visible(preset));
            EXPECT_TRUE(fieldRef(fields, key).visible(manual));
        }
        // The coding rate is shown either way, since a preset may still be given a higher rate
        // than its own.
        EXPECT_TRUE(fieldRef(fields, u"codingRate"_s).visible(preset));
        EXPECT_TRUE(fieldRef(fields, u"codingRate"_s).visible(manual));

        QVariantMap fixed = preset;
        EXPECT_TRUE(fieldRef(fields, u"channelNum"_s).enabled(fixed));
        // A frequency set by hand takes the place of the one chosen by channel number, so that
        // field is disabled.
        fixed.insert(u"overrideFrequency"_s, 869.525);
        EXPECT_FALSE(fieldRef(fields, u"channelNum"_s).enabled(fixed));

        // The range runs past the last known region and includes 15 and 38, which have no row: for
        // them dutyCycle() has to return nothing and the switch has to stay hidden.
        for (qint64 region = 0; region <= 40; ++region) {
            SCOPED_TRACE(region);
            QVariantMap values = preset;
            values.insert(u"region"_s, region);
            const bool limited = QList<qint64> { 2, 3, 14, 29, 30, 31, 32 }.contains(region);
            EXPECT_EQ(fieldRef(fields, u"overrideDutyCycle"_s).visible(values), limited);
            // The switch is shown for just those regions that have a duty cycle limit, and the
            // limit is 10 for each of them.
            EXPECT_EQ(
                LoraSection::dutyCycle(region), limited ? std::optional<int>(10) : std::nullopt);
        }
    }

    TEST(LoraSectionTest, TheLargestSpreadFactorTravelsAsZero)
    {
        const auto spread = choiceOf(LoraSection::fields(u"2.8.0"_s, 0), u"spreadFactor"_s);

        // Picking the option "12" writes 0, which reads back as that option.
        SettingsForm form(LoraSection::fields(u"2.8.0"_s, 0), LoraSection::read(storedLora()));
        ASSERT_TRUE(form.set(u"spreadFactor"_s, 0.0));
        const Lora written = LoraSection::apply(storedLora(), form.values());
        // The field tracks presence, so a 0 that was written differs from a field never set. The
        // choice has to be stored explicitly.
        EXPECT_TRUE(written.has_spread_factor());
        EXPECT_EQ(written.spread_factor(), 0u);
        // Reading back from bytes shows that the explicit 0 survives serialization.
        const QVariantMap back
            = LoraSection::read(proto::fromBuffer<Lora>(proto::toBuffer(written)));
        EXPECT_EQ(back.value(u"spreadFactor"_s), QVariant(qint64(0)));
        EXPECT_EQ(labelsOf(spread->choices(back)),
            (QStringList { u"7"_s, u"8"_s, u"9"_s, u"10"_s, u"11"_s, u"12"_s }));

        // A radio that stores 12 shows it as one more "12" and keeps it.
        Lora twelve = storedLora();
        twelve.set_spread_factor(12);
        const QVariantMap read = LoraSection::read(twelve);
        // 0 and 12 are different values under the same label. The stored 12 matches none of the
        // offered values, so it is appended as a seventh option.
        EXPECT_EQ(valuesOf(spread->choices(read)), (QList<qint64> { 7, 8, 9, 10, 11, 0, 12 }));
        EXPECT_EQ(spread->choices(read).last().label, u"12"_s);
        // An untouched 12 is written back as 12 and not turned into 0, so saving another field
        // does not alter the spread factor.
        EXPECT_EQ(LoraSection::apply(twelve, read).spread_factor(), 12u);
    }

    TEST(LoraSectionTest, RoundTripKeepsWhatTheFormDoesNotEdit)
    {
        Lora stored = storedLora();
        // The offset, the ignore list, the LNA mode, the HAL flag and the unknown field 999 have
        // no form field. They survive only because apply() starts from the stored message and not
        // from an empty one.
        stored.set_frequency_offset(-1.5f);
        stored.add_ignore_incoming(0x1234abcd);
        stored.add_ignore_incoming(42);
        stored.set_fem_lna_mode(meshtastic::Config_LoRaConfig_FEM_LNA_Mode_NOT_PRESENT);
        stored.set_serial_hal_only(true);
        stored.set_override_frequency(869.525f);
        stored.GetReflection()->MutableUnknownFields(&stored)->AddLengthDelimited(
            999, "from newer firmware");
        // Reparsing gives the message the shape it has when it arrives from a radio, unknown field
        // included.
        stored = proto::fromBuffer<Lora>(proto::toBuffer(stored));
        const Lora before = stored;

        QVariantMap values = LoraSection::read(stored);
        // read() is given no hardware model, so the map has the size of the longer field list, the
        // one with the fan switch.
        EXPECT_EQ(values.size(), 16);
        // As a float, 869.525 is really about 869.525024. read() has to round it, or the form
        // would show the stray digits.
        EXPECT_EQ(values.value(u"overrideFrequency"_s), QVariant(869.525));
        EXPECT_EQ(values.value(u"okToMqtt"_s), QVariant(false));
        values.insert(u"hopLimit"_s, qint64(5));
        values.insert(u"okToMqtt"_s, true);
        values.insert(u"rxBoostedGain"_s, true);

        const Lora edited = LoraSection::apply(stored, values);
        // apply() works on a copy. The stored message has to stay intact, as it is the base for
        // the next edit.
        EXPECT_EQ(proto::toBuffer(stored), proto::toBuffer(before)) << "stored was changed";
        EXPECT_EQ(edited.hop_limit(), 5u);
        EXPECT_TRUE(edited.config_ok_to_mqtt());
        EXPECT_TRUE(edited.sx126x_rx_boosted_gain());
        // The rounded double has to convert back to exactly the float the radio sent, so that an
        // unedited frequency does not change on a save.
        EXPECT_EQ(edited.override_frequency(), 869.525f);
        EXPECT_EQ(edited.frequency_offset(), -1.5f);
        EXPECT_EQ(QList<quint32>(edited.ignore_incoming().begin(), edited.ignore_incoming().end()),
            (QList<quint32> { 0x1234abcd, 42 }));
        EXPECT_EQ(edited.fem_lna_mode(), meshtastic::Config_LoRaConfig_FEM_LNA_Mode_NOT_PRESENT);
        EXPECT_TRUE(edited.serial_hal_only());
        const auto& unknown = edited.GetReflection()->GetUnknownFields(edited);
        // This is an ASSERT because the lines below index the first unknown field.
        ASSERT_EQ(unknown.field_count(), 1);
        EXPECT_EQ(unknown.field(0).number(), 999);
        EXPECT_EQ(unknown.field(0).length_delimited(), "from newer firmware");

        // Unedited, the form reads back what it started from.
        EXPECT_EQ(LoraSection::read(LoraSection::apply(stored, LoraSection::read(stored))),
            LoraSection::read(stored));
        EXPECT_EQ(LoraSection::read(edited).value(u"hopLimit"_s), QVariant(qint64(5)));
    }

    TEST(LoraSectionTest, RegionsAndPresetsTheSchemaLacksAreReadAsSentAndRefusedByApply)
    {
        const Lora stored = withWireEnum(storedLora(), Lora::kRegionFieldNumber, 38);
        QVariantMap values = LoraSection::read(stored);
        EXPECT_EQ(values.value(u"region"_s), QVariant(qint64(38)));

        // The exception is caught by hand because its message is checked too; EXPECT_THROW would
        // test only the type.
        try {
            LoraSection::apply(stored, values);
            // Reached only when apply() accepts the value, which has to count as a failure.
            ADD_FAILURE() << "apply took region 38";
        } catch (const SectionValueError& error) {
            EXPECT_EQ(error.message(),
                u"Значение 38 поля «Регион» неизвестно приложению. Выберите другое значение "
                u"перед сохранением."_s);
        }
        // The modem preset is guarded the same way: 40 is read as sent, and apply() refuses it.
        const Lora preset = withWireEnum(storedLora(), Lora::kModemPresetFieldNumber, 40);
        EXPECT_THROW(LoraSection::apply(preset, LoraSection::read(preset)), SectionValueError);

        // Once the user picks a region, that one travels: the unlisted number kept from the radio
        // would follow it on the wire and win.
        values.insert(u"region"_s, qint64(3));
        // The bytes have to be parsed again to show this: in memory region() would look right even
        // with the old number left over, but for a field sent twice the parser takes the last
        // value.
        const Lora chosen
            = proto::fromBuffer<Lora>(proto::toBuffer(LoraSection::apply(stored, values)));
        EXPECT_EQ(chosen.region(), meshtastic::Config_LoRaConfig_RegionCode_EU_868);
        // An empty set shows that 38 was removed and not merely overridden.
        EXPECT_EQ(chosen.GetReflection()->GetUnknownFields(chosen).field_count(), 0);
        EXPECT_EQ(LoraSection::read(chosen).value(u"region"_s), QVariant(qint64(3)));
    }

} // namespace
} // namespace korvane
