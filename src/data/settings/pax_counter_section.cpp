/*
 * Describes the pax counter form and converts between its values map and the protobuf message. One
 * key table drives the list of edited fields, reading and writing, so the three agree on the same
 * fields. The two kinds of zero are treated differently: read replaces a zero threshold in the
 * map, while a zero interval stays in the map and the option list is adapted to it instead.
 */
#include "data/settings/pax_counter_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/intervals.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_fields::Mirrored;

    // A row added here reaches editedFields, read and apply together, but its control has to be
    // added to fields() separately.
    constexpr std::array<Mirrored, 4> paxCounterKeyFields { {
        { u"enabled", u"PAX Counter Enabled" },
        { u"paxcounterUpdateInterval", u"Интервал обновления" },
        { u"wifiThreshold", u"WiFi Threshold" },
        { u"bleThreshold", u"BLE Threshold" },
    } };

    bool paxCounterOn(const QVariantMap& values) { return PaxCounterSection::_on(values); }

} // namespace

QString PaxCounterSection::key() { return u"paxcounter"_s; }

QStringList PaxCounterSection::editedFields()
{
    return section_fields::namesOf(paxCounterKeyFields);
}

QStringList PaxCounterSection::keptFields() { return {}; }

bool PaxCounterSection::_on(const QVariantMap& values)
{
    return section_fields::isOn(values, u"enabled"_s);
}

QList<qint64> PaxCounterSection::intervals()
{
    // Seconds, from 900 (15 minutes) to 259200 (72 hours). 3600 has to stay in the list, because
    // it is the option that stands for a stored 0.
    return { 900, 1800, 3600, 7200, 10800, 14400, 18000, 21600, 43200, 64800, 86400, 129600, 172800,
        259200 };
}

std::optional<QList<ChoiceOption>> PaxCounterSection::_intervals(const QVariantMap& values)
{
    // The fallback of -1 keeps a missing interval from being taken for a stored 0.
    return Intervals::zeroAsDefault(Intervals::choices(intervals()),
        section_fields::integerOf(values, u"paxcounterUpdateInterval"_s, -1), defaultInterval);
}

std::shared_ptr<const FieldSpec> PaxCounterSection::_threshold(
    const QString& key, const QString& label, const QString& help)
{
    // The range ends at -1 because 0 means "not set" and never comes out of read.
    return std::make_shared<IntFieldSpec>(
        FieldBase { .key = key, .label = label, .help = help, .visibleIf = paxCounterOn }, -120, -1,
        u"dBm"_s);
}

FieldList PaxCounterSection::fields()
{
    FieldList list;
    // The switch has no visibility condition, as it is what brings the other fields into view.
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"enabled"_s,
        .label = u"PAX Counter Enabled"_s,
        .help = u"При включении модуль прохожих подсчитывает количество людей, проходящих мимо, "
                u"используя Wi-Fi и Bluetooth. Для работы счетчика количества человек как Wi-Fi, "
                u"так и Bluetooth должны быть отключены."_s });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"paxcounterUpdateInterval"_s,
            .label = u"Интервал обновления"_s,
            .help = u"How often we can send a message to the mesh when people are detected."_s,
            .visibleIf = paxCounterOn },
        ChoiceFieldSpec::Options { .options = Intervals::choices(intervals()),
            .optionsFor = _intervals,
            .labelOf
            = [](qint64 seconds) -> std::optional<QString> { return Intervals::label(seconds); } });
    list << _threshold(
        u"wifiThreshold"_s, u"WiFi Threshold"_s, u"RSSI threshold for counting WiFi devices."_s);
    list << _threshold(
        u"bleThreshold"_s, u"BLE Threshold"_s, u"RSSI threshold for counting BLE devices."_s);
    return list;
}

QVariantMap PaxCounterSection::read(const Message& paxcounter)
{
    QVariantMap values;
    section_fields::readMirrored(values, paxcounter, paxCounterKeyFields);
    // Has to follow readMirrored, which puts the raw numbers into the map. Stored thresholds of 0
    // and -95 come out as -80 and -95.
    for (const QString& key : { u"wifiThreshold"_s, u"bleThreshold"_s }) {
        if (section_fields::integerOf(values, key) == 0)
            values.insert(key, defaultThreshold);
    }
    return values;
}

PaxCounterSection::Message PaxCounterSection::apply(
    const Message& stored, const QVariantMap& values)
{
    // Starting from a copy leaves message fields outside the key table as they were stored.
    Message edited = stored;
    section_fields::writeMirrored(edited, values, paxCounterKeyFields);
    return edited;
}

QCoro::Task<bool> PaxCounterSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<PaxCounterSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
