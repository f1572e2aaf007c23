/*
 * Describes the LoRa radio settings as an editable form and carries their values between the
 * stored message and a QVariantMap. read() fills the map, fields() describes how each key is shown
 * and limited, adjust() repairs a coding rate that no longer fits, check() names a reason not to
 * save, and apply() writes the map onto a copy of the message. Region, preset, firmware and
 * hardware numbers decide what is offered, through small number sets and the full tables in
 * regions() and presets(). The functions are static and share no mutable state.
 */
#include "data/settings/lora_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/double_field_spec.h"
#include "data/settings/field_values.h"
#include "data/settings/firmware_version.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_keys.h"

#include <algorithm>
#include <array>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_keys::KeyField;
    using section_keys::labelIn;

    // The keys in the order read writes them and apply sets them.
    constexpr std::array<KeyField, 16> loraKeyFields { {
        { u"region", u"region", u"Регион" },
        { u"usePreset", u"usePreset", u"Использовать пресет" },
        { u"modemPreset", u"modemPreset", u"Пресеты" },
        { u"ignoreMqtt", u"ignoreMqtt", u"Игнорировать MQTT" },
        { u"okToMqtt", u"configOkToMqtt", u"ОК для MQTT" },
        { u"txEnabled", u"txEnabled", u"Передача включена" },
        { u"bandwidth", u"bandwidth", u"Пропускная способность" },
        { u"spreadFactor", u"spreadFactor", u"Коэф. распространения" },
        { u"codingRate", u"codingRate", u"Скорость кодирования" },
        { u"hopLimit", u"hopLimit", u"Количество прыжков" },
        { u"channelNum", u"channelNum", u"Частотный слот" },
        { u"rxBoostedGain", u"sx126xRxBoostedGain", u"Усиление приема" },
        { u"overrideDutyCycle", u"overrideDutyCycle", u"Переопределить рабочий цикл" },
        { u"paFanDisabled", u"paFanDisabled", u"PA вентилятор выключен" },
        { u"overrideFrequency", u"overrideFrequency", u"Переопределение частоты" },
        { u"txPower", u"txPower", u"Мощность передатчика" },
    } };

    // The number of the "2.4 GHz" row in regions(); bandwidthChoices() gives this region its own
    // list.
    constexpr qint64 region24GHz = 13;

    bool isIn(qint64 value, std::initializer_list<qint64> set)
    {
        return std::find(set.begin(), set.end(), value) != set.end();
    }

    // The number sets that decide what is offered where.
    bool isDutyCycleRegion(qint64 r) { return isIn(r, { 2, 3, 14, 29, 30, 31, 32 }); }
    // Compared with the hardware model given to fields(), where it decides whether the fan switch
    // exists at all.
    bool isPaFanHardware(qint64 hw) { return isIn(hw, { 45, 64, 74, 122 }); }
    // The "European Union" rows of regions(). The duty-cycle set above holds the same numbers plus
    // 14, so the two must be kept apart.
    bool isEuropeWithoutTurbo(qint64 r) { return isIn(r, { 2, 3, 29, 30, 31, 32 }); }
    // The three "Turbo" rows of presets(): short, long and medium range.
    bool isTurboPreset(qint64 p) { return isIn(p, { 8, 9, 16 }); }
    // Regions where the Lite, Narrow and Tiny presets are offered. Of the European rows, 3, 29 and
    // 32 are in, while 2, 30 and 31 are not.
    bool isNarrowBandRegion(qint64 r) { return isIn(r, { 3, 29, 32, 27, 28, 33, 34, 35, 36, 37 }); }
    bool isNarrowBandPreset(qint64 p) { return p >= 10 && p <= 15; }
    // One number wider than the narrow-band presets: 16, Medium Range - Turbo, also needs the
    // newer firmware but is not tied to narrow-band regions.
    bool presetNeeds28(qint64 p) { return p >= 10 && p <= 16; }
    // These stay in regions(), so a node already set to one of them still gets its name and passes
    // knownRegion().
    bool regionNeverOffered(qint64 r) { return isIn(r, { 30, 31 }); }
    // The amateur numbers plus 29 and 32. As regionChoices() drops amateur regions on any
    // firmware, the firmware check changes the outcome there just for 29 and 32.
    bool regionNeeds28(qint64 r) { return isIn(r, { 29, 32, 27, 28, 33, 34, 35, 36, 37 }); }
    bool isAmateurRegion(qint64 r) { return isIn(r, { 27, 28, 33, 34, 35, 36, 37 }); }

    bool hasValue(const QList<ChoiceOption>& options, qint64 value)
    {
        return labelIn(options, value).has_value();
    }

    qint64 loraIntValue(const QVariantMap& values, const QString& key)
    {
        return section_keys::integer(values, key);
    }

    bool boolValue(const QVariantMap& values, const QString& key)
    {
        return section_keys::boolean(values, key);
    }

    // The number stored is the denominator alone: rate(5) is labelled "4/5" and has the value 5.
    ChoiceOption rate(int n) { return { u"4/"_s + QString::number(n), n }; }

} // namespace

QString LoraSection::key() { return u"lora"_s; }

// Taken from the same table that read() and apply() use, so a new row there reaches all three.
QStringList LoraSection::editedFields() { return section_keys::fieldNames(loraKeyFields); }

// Message fields that the form does not edit. They are absent from loraKeyFields, and apply()
// starts from the stored message, so their values survive an edit.
QStringList LoraSection::keptFields()
{
    return { u"frequencyOffset"_s, u"ignoreIncoming"_s, u"femLnaMode"_s, u"serialHalOnly"_s };
}

// The complete table, used for names and for knownRegion(); regionChoices() filters it for the
// user. Rows stand in display order, not in number order: 22 follows 6, and 13 comes after 32.
QList<ChoiceOption> LoraSection::regions()
{
    return {
        { u"Пожалуйста, выберите регион"_s, 0 },
        { u"Соединенные Штаты Америки"_s, 1 },
        { u"European Union 433MHz"_s, 2 },
        { u"European Union 868MHz"_s, 3 },
        { u"China"_s, 4 },
        { u"Япония"_s, 5 },
        { u"Australia / New Zealand"_s, 6 },
        { u"Australia / New Zealand 433MHz"_s, 22 },
        { u"Корея"_s, 7 },
        { u"Тайвань"_s, 8 },
        { u"Россия"_s, 9 },
        { u"India"_s, 10 },
        { u"Новая Зеландия 865 МГц"_s, 11 },
        { u"Таиланд"_s, 12 },
        { u"Украина 433 Мгц"_s, 14 },
        { u"Малайзия 433 МГц"_s, 16 },
        { u"Малайзия 919 МГц"_s, 17 },
        { u"Сингапур 923 МГц"_s, 18 },
        { u"Филиппины 433 МГц"_s, 19 },
        { u"Филиппины 868 МГц"_s, 20 },
        { u"Филиппины 915 МГц"_s, 21 },
        { u"Казахстан 433 МГц"_s, 23 },
        { u"Казахстан 863 МГц"_s, 24 },
        { u"Непал 865 МГц"_s, 25 },
        { u"Brazil 902MHz"_s, 26 },
        { u"ITU Region 1 / Amateur 2m"_s, 27 },
        { u"ITU Region 2 / Amateur 2m"_s, 28 },
        { u"European Union 866MHz"_s, 29 },
        { u"European Union 874MHz"_s, 30 },
        { u"European Union 917MHz"_s, 31 },
        { u"European Union 868MHz (Narrow)"_s, 32 },
        { u"2.4 GHz"_s, 13 },
        { u"Регион МСЭ 3 / Любительский 2 м"_s, 33 },
        { u"ITU Region 1 / Amateur 70cm"_s, 34 },
        { u"ITU Region 2 / Amateur 70cm"_s, 35 },
        { u"Регион МСЭ 3 / Любительский 70 см"_s, 36 },
        { u"ITU Region 2 / Amateur 1.25m"_s, 37 },
    };
}

// The complete table, from which presetChoices() filters and labels are looked up. Rows are in
// display order, and the numbers have a gap: 2 has no row and therefore no label.
QList<ChoiceOption> LoraSection::presets()
{
    return {
        { u"Long Range - Fast"_s, 0 },
        { u"Long Range - Slow"_s, 1 },
        { u"Long Range - Moderate"_s, 7 },
        { u"Long Range - Turbo"_s, 9 },
        { u"Medium Range - Slow"_s, 3 },
        { u"Medium Range - Fast"_s, 4 },
        { u"Short Range - Slow"_s, 5 },
        { u"Short Range - Fast"_s, 6 },
        { u"Short Range - Turbo"_s, 8 },
        { u"Lite - Fast"_s, 10 },
        { u"Lite - Slow"_s, 11 },
        { u"Narrow - Fast"_s, 12 },
        { u"Narrow - Slow"_s, 13 },
        { u"Tiny - Fast"_s, 14 },
        { u"Tiny - Slow"_s, 15 },
        { u"Medium Range - Turbo"_s, 16 },
    };
}

// No value means that the region is outside the duty-cycle set. The same set decides whether the
// overrideDutyCycle field is visible, so the two agree.
std::optional<int> LoraSection::dutyCycle(qint64 region)
{
    if (isDutyCycleRegion(region))
        return 10;
    return std::nullopt;
}

// Looks in the full table, not in the offered choices: region 30 is known although regionChoices()
// leaves it out.
bool LoraSection::knownRegion(qint64 region) { return hasValue(regions(), region); }

// Keeps the table's order and drops what the user may not pick. Region 29 appears with new
// firmware only, region 3 with either, and regions 27 and 30 with neither.
QList<ChoiceOption> LoraSection::regionChoices(bool newFirmware)
{
    QList<ChoiceOption> offered;
    for (const ChoiceOption& row : regions()) {
        if (regionNeverOffered(row.value) || (!newFirmware && regionNeeds28(row.value))
            || isAmateurRegion(row.value))
            continue;
        offered << row;
    }
    return offered;
}

// Region and firmware both narrow the list. With new firmware, region 1 gets 0, 7, 9, 3, 4, 5, 6,
// 8 and 16; region 3 loses the Turbo presets 9, 8 and 16 but gains 10 to 15. With older firmware
// region 3 is left with 0, 7, 3, 4, 5 and 6.
QList<ChoiceOption> LoraSection::presetChoices(qint64 region, bool newFirmware)
{
    QList<ChoiceOption> offered;
    for (const ChoiceOption& row : presets()) {
        const qint64 preset = row.value;
        // Preset 1 is withheld in every region, yet its row in presets() still gives a stored 1
        // its label.
        if (preset == 1 || (!newFirmware && presetNeeds28(preset))
            || (isEuropeWithoutTurbo(region) && isTurboPreset(preset))
            || (!isNarrowBandRegion(region) && isNarrowBandPreset(preset)))
            continue;
        offered << row;
    }
    return offered;
}

// The values are rounded codes and the labels show the exact width: 203.125 kHz is stored as 200
// and 812.5 kHz as 800. 0 is in both lists but stands for a different default width in each. A
// code from one list is not valid in the other, which check() relies on after a region change.
QList<ChoiceOption> LoraSection::bandwidthChoices(qint64 region)
{
    if (region == region24GHz) {
        return { { u"По умолчанию (812.5 кГц)"_s, 0 }, { u"203.125 кГц"_s, 200 },
            { u"406.25 кГц"_s, 400 }, { u"812.5 кГц"_s, 800 } };
    }
    return { { u"По умолчанию (250 кГц)"_s, 0 }, { u"31 кГц"_s, 31 }, { u"62 кГц"_s, 62 },
        { u"125 кГц"_s, 125 }, { u"500 кГц"_s, 500 } };
}

// The denominator of the preset's own rate: 4/8 for presets 1, 7 and 9, 4/6 for 12 and 13, and 4/5
// for the rest, including numbers that presets() does not list.
int LoraSection::presetCodingRate(qint64 preset)
{
    if (isIn(preset, { 1, 7, 9 }))
        return 8;
    if (isIn(preset, { 12, 13 }))
        return 6;
    return 5;
}

// Without a preset the rate is explicit, 5 to 8, and 0 is not a choice. With a preset, 0 means the
// preset's own rate, and allowHigher adds just the rates above it. Preset 0 (4/5) gives 0, 6, 7,
// 8; preset 12 (4/6) gives 0, 7, 8; preset 7 (4/8) leaves 0 alone, since the loop from 9 to 8 does
// not run.
QList<ChoiceOption> LoraSection::codingRateChoices(bool usePreset, qint64 preset, bool allowHigher)
{
    QList<ChoiceOption> options;
    if (!usePreset) {
        for (int n = 5; n <= 8; ++n)
            options << rate(n);
        return options;
    }
    const int own = presetCodingRate(preset);
    options << ChoiceOption { u"Пресет по умолчанию (4/%1)"_s.arg(own), 0 };
    if (allowHigher) {
        for (int n = own + 1; n <= 8; ++n)
            options << rate(n);
    }
    return options;
}

// Decides whether a rate above the preset's own may be offered. Passing the check for 8 is enough;
// passing just the one for 7 also takes a third test, part 2 of the version being 18 or more.
bool LoraSection::_codingOverride(const QString& firmware)
{
    if (firmwareAtLeast(firmware, 8))
        return true;
    return firmwareAtLeast(firmware, 7) && firmwareVersionPart(firmware, 2) >= 18;
}

bool LoraSection::_custom(const QVariantMap& values) { return !boolValue(values, u"usePreset"_s); }

// Firmware and hardware model are the only capabilities the form depends on.
FieldList LoraSection::fields(const DeviceCaps& caps)
{
    return fields(caps.firmware, caps.hwModel);
}

// Firmware and hardware are settled once, at this call. Whatever depends on other fields is a
// lambda over the value map, so it can be evaluated again as the user edits without building the
// list anew. The lambdas capture by value because the specs outlive this call.
FieldList LoraSection::fields(const QString& firmware, qint64 hwModel)
{
    const bool newFirmware = firmwareAtLeast(firmware, 8);
    const bool codingOverride = _codingOverride(firmware);
    const FieldPredicate custom = [](const QVariantMap& values) { return _custom(values); };
    const QString parameters = u"Параметры"_s;
    const QString advanced = u"Дополнительно"_s;

    FieldList list;
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"region"_s,
            .label = u"Регион"_s,
            .help = u"Регион, в котором вы будете использовать ваше устройство"_s,
            .group = parameters },
        ChoiceFieldSpec::Options { .options = regionChoices(newFirmware),
            .labelOf = [](qint64 value) -> std::optional<QString> {
                // Searches the full table, so a region that is not offered still gets its name; a
                // number outside the table, such as 99, becomes "Неизвестный (99)".
                return labelIn(regions(), value)
                    .value_or(u"Неизвестный ("_s + QString::number(value) + u")"_s);
            } });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"usePreset"_s,
        .label = u"Использовать пресет"_s,
        .help = u"Использовать настройки пресета модема вместо ручного указания полосы "
                u"пропускания, коэффициента расширения и скорости кодирования"_s,
        .group = parameters });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"modemPreset"_s,
            .label = u"Пресеты"_s,
            .help = u"Доступные пресеты модема, по умолчанию - Long Fast."_s,
            .group = parameters,
            .visibleIf = [](const QVariantMap& values) { return !_custom(values); } },
        ChoiceFieldSpec::Options { .optionsFor
            = [newFirmware](const QVariantMap& values) -> std::optional<QList<ChoiceOption>> {
                                      // Follows the region in the map: moving from region 1 to 3
                                      // takes the Turbo presets out of the list.
                                      return presetChoices(
                                          loraIntValue(values, u"region"_s), newFirmware);
                                  },
            .labelOf = [](qint64 value) { return labelIn(presets(), value); } });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"ignoreMqtt"_s,
        .label = u"Игнорировать MQTT"_s,
        .help = u"Ignore packets received over LoRa that travelled via MQTT anywhere on their "
                u"path."_s,
        .group = advanced });
    list << std::make_shared<BoolFieldSpec>(
        FieldBase { .key = u"okToMqtt"_s, .label = u"ОК для MQTT"_s, .group = advanced });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"txEnabled"_s,
        .label = u"Передача включена"_s,
        .help = u"Разрешить передачу по LoRa-радио. Отключай при горячей замене антенн или "
                u"стендовых испытаниях."_s,
        .group = advanced });
    // Shown only without a preset, like the spreading factor below; the coding rate stays visible
    // in both modes because it can be raised on top of a preset.
    list << std::make_shared<ChoiceFieldSpec>(FieldBase { .key = u"bandwidth"_s,
                                                  .label = u"Пропускная способность"_s,
                                                  .group = advanced,
                                                  .visibleIf = custom },
        ChoiceFieldSpec::Options {
            .optionsFor = [](const QVariantMap& values) -> std::optional<QList<ChoiceOption>> {
                return bandwidthChoices(loraIntValue(values, u"region"_s));
            },
            .labelOf = [](qint64 value) -> std::optional<QString> {
                // Does not look into the options itself: any number passed in is called
                // unsupported, so 250 reads "Неподдерживаемый (250 кГц)".
                return u"Неподдерживаемый ("_s + QString::number(value) + u" кГц)"_s;
            } });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"spreadFactor"_s,
            .label = u"Коэф. распространения"_s,
            .help = u"Количество чирпов на символ — 2 в степени этого значения."_s,
            .group = advanced,
            .visibleIf = custom },
        // The radio takes 0 as its largest spreading factor, 12; the option "12" writes 0.
        ChoiceFieldSpec::Options { .options = { { u"7"_s, 7 }, { u"8"_s, 8 }, { u"9"_s, 9 },
                                       { u"10"_s, 10 }, { u"11"_s, 11 }, { u"12"_s, 0 } } });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"codingRate"_s,
            .label = u"Скорость кодирования"_s,
            .help = u"Добавляет коррекцию ошибок поверх пресета. Более высокая скорость "
                    u"кодирования увеличивает длительность передачи каждого пакета и расходует "
                    u"больше рабочего цикла и ресурсов канала."_s,
            .group = advanced },
        ChoiceFieldSpec::Options { .optionsFor
            = [codingOverride](const QVariantMap& values) -> std::optional<QList<ChoiceOption>> {
            // Depends on two other fields, so changing either can leave the current rate outside
            // the list; adjust() then replaces it.
            return codingRateChoices(boolValue(values, u"usePreset"_s),
                loraIntValue(values, u"modemPreset"_s), codingOverride);
        } });
    // Offers 1 to 7; 0 is not a choice.
    QList<ChoiceOption> hops;
    for (int n = 1; n <= 7; ++n)
        hops << ChoiceOption { QString::number(n), n };
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"hopLimit"_s,
            .label = u"Количество прыжков"_s,
            .help = u"Задает максимальное количество прыжков, по умолчанию - 3. Увеличение "
                    u"количества также увеличивает перегрузку и должно использоваться с "
                    u"осторожностью. Сообщения с 0 прыжков не будут получать подтверждения."_s,
            .group = advanced },
        ChoiceFieldSpec::Options { .options = hops });
    list << std::make_shared<IntFieldSpec>(
        FieldBase { .key = u"channelNum"_s,
            .label = u"Частотный слот"_s,
            .help = u"Рабочая частота вашей ноды рассчитывается на основе региона, настроек "
                    u"модема и этого поля. При значении 0 интервал автоматически "
                    u"рассчитывается на основе названия основного канала."_s,
            .group = advanced,
            // A fixed frequency makes the slot meaningless.
            .enabledIf =
                [](const QVariantMap& values) {
                    // A frequency that is missing or not a number counts as 0.0 and leaves the
                    // slot editable. Zero is the "not set" value, so an exact comparison is
                    // enough: 915.0 disables the slot.
                    return field_values::number(values.value(u"overrideFrequency"_s)).value_or(0.0)
                        == 0.0;
                } },
        0, 1000);
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"rxBoostedGain"_s,
        .label = u"Усиление приема"_s,
        .help = u"Enable RX boosted gain mode on SX126X based radios"_s,
        .group = advanced });
    // Visible only for regions that dutyCycle() has a value for.
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"overrideDutyCycle"_s,
        .label = u"Переопределить рабочий цикл"_s,
        .group = advanced,
        .visibleIf = [](const QVariantMap& values) {
            return isDutyCycleRegion(loraIntValue(values, u"region"_s));
        } });
    // Left out of the list instead of hidden by a predicate, because the hardware does not change
    // while values are edited. The key stays in loraKeyFields on any hardware.
    if (isPaFanHardware(hwModel)) {
        list << std::make_shared<BoolFieldSpec>(FieldBase {
            .key = u"paFanDisabled"_s, .label = u"PA вентилятор выключен"_s, .group = advanced });
    }
    // 0 means no fixed frequency and keeps channelNum enabled.
    list << std::make_shared<DoubleFieldSpec>(FieldBase { .key = u"overrideFrequency"_s,
                                                  .label = u"Переопределение частоты"_s,
                                                  .group = advanced },
        0.0, 3000.0, u"МГц"_s);
    list << std::make_shared<IntFieldSpec>(
        FieldBase { .key = u"txPower"_s,
            .label = u"Мощность передатчика"_s,
            .help = u"Мощность передачи радио. Оставь ноль, чтобы использовать максимально "
                    u"допустимый уровень для региона — именно так следует поступать большинству "
                    u"радиоустройств."_s,
            .group = advanced },
        0, 30, u"dBm"_s);
    return list;
}

// Goes by loraKeyFields and not by fields(), so keys of hidden fields are covered too.
QVariantMap LoraSection::read(const Message& lora)
{
    QVariantMap values;
    section_keys::readInto(values, lora, loraKeyFields);
    return values;
}

// Edits a copy: `stored` stays as it was, and what loraKeyFields does not name is carried over
// unchanged.
LoraSection::Message LoraSection::apply(const Message& stored, const QVariantMap& values)
{
    Message edited = stored;
    section_keys::writeFrom(edited, values, loraKeyFields);
    return edited;
}

// Not a coroutine itself: it moves its arguments on and returns the task of saveSection(). The
// database goes by reference, so it has to live until that task is done.
QCoro::Task<bool> LoraSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<LoraSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

// Repairs the coding rate after usePreset or modemPreset changes. Turning on preset 0 with rate 5
// gives 0, as 5 is not among 0, 6, 7, 8; turning the preset off with rate 0 gives 5. A rate that
// fits both, such as 7, is kept.
void LoraSection::adjust(QVariantMap& values)
{
    const bool usePreset = boolValue(values, u"usePreset"_s);
    const qint64 codingRate = loraIntValue(values, u"codingRate"_s);
    // The full range, whatever the firmware: the rule only pulls a rate the preset choice
    // cannot take back into range, it never narrows what the user may pick.
    const QList<ChoiceOption> allowed
        = codingRateChoices(usePreset, loraIntValue(values, u"modemPreset"_s), true);
    if (!hasValue(allowed, codingRate))
        values.insert(u"codingRate"_s, qint64(usePreset ? 0 : 5));
}

// Returns the text to show when the values must not be saved, or nothing when they may. The region
// comes first because the bandwidth list depends on it.
std::optional<QString> LoraSection::check(const QVariantMap& values)
{
    const qint64 region = loraIntValue(values, u"region"_s);
    if (!knownRegion(region)) {
        return u"Нода использует регион, который приложение не поддерживает. Выберите "
               u"поддерживаемый регион перед сохранением."_s;
    }
    // With a preset the bandwidth field is hidden, so its value is not held against the user.
    // Without one, 800 left over from region 13 fails in region 1, while 0 passes in every known
    // region.
    if (_custom(values)
        && !hasValue(bandwidthChoices(region), loraIntValue(values, u"bandwidth"_s))) {
        return u"Эта полоса пропускания не поддерживается подключённым радио в выбранном регионе. "
               u"Выберите поддерживаемое значение перед сохранением."_s;
    }
    return std::nullopt;
}

} // namespace korvane
