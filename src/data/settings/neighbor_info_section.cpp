/*
 * Presents the neighbour info settings as three form values and writes them back onto the stored
 * message. One table of keys serves the field names, read and apply, so a key added there reaches
 * all three, while fields needs its own entry. Stored values pass through unchanged, including an
 * interval of 0, which is handled only in the list of options.
 */
#include "data/settings/neighbor_info_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/intervals.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_fields::Mirrored;

    // The first string is the key in the values map and the second the label also shown in the
    // form.
    constexpr std::array<Mirrored, 3> neighborInfoKeyFields { {
        { u"enabled", u"Информация о соседях включена" },
        { u"updateInterval", u"Интервал обновления" },
        { u"transmitOverLora", u"Передать через LoRa" },
    } };

    // Plain function given to the two dependent fields as their visibility test; it keeps the rule
    // in one place, _on.
    bool neighborInfoOn(const QVariantMap& values) { return NeighborInfoSection::_on(values); }

} // namespace

QString NeighborInfoSection::key() { return u"neighborInfo"_s; }

QStringList NeighborInfoSection::editedFields()
{
    return section_fields::namesOf(neighborInfoKeyFields);
}

QStringList NeighborInfoSection::keptFields() { return {}; }

bool NeighborInfoSection::_on(const QVariantMap& values)
{
    return section_fields::isOn(values, u"enabled"_s);
}

QList<qint64> NeighborInfoSection::intervals()
{
    // Seconds, rising from 4 to 72 hours. The list must contain defaultInterval, as that is the
    // option zeroAsDefault lets stand for 0.
    return { 14400, 18000, 21600, 43200, 64800, 86400, 129600, 172800, 259200 };
}

std::optional<QList<ChoiceOption>> NeighborInfoSection::_intervals(const QVariantMap& values)
{
    // The fallback of -1 keeps a missing or unreadable value apart from a real 0. With 0 in the
    // map the 4 hour option carries 0, so saving leaves the radio's default in force; with 21600
    // that option carries 14400.
    return Intervals::zeroAsDefault(Intervals::choices(intervals()),
        section_fields::integerOf(values, u"updateInterval"_s, -1), defaultInterval);
}

FieldList NeighborInfoSection::fields()
{
    const QString settings = u"Настройки"_s;
    FieldList list;
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"enabled"_s,
        .label = u"Информация о соседях включена"_s,
        .help = u"Enable neighbor info broadcasting. Periodically sends information about "
                u"directly-heard neighbors to help visualize mesh topology."_s,
        .group = u"Параметры"_s });
    // The fixed options are the plain list; optionsFor works them out again from the current
    // values, which is what makes a stored 0 match an option.
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"updateInterval"_s,
            .label = u"Интервал обновления"_s,
            .help = u"How often to broadcast neighbor info."_s,
            .group = settings,
            .visibleIf = neighborInfoOn },
        ChoiceFieldSpec::Options { .options = Intervals::choices(intervals()),
            .optionsFor = _intervals,
            .labelOf
            = [](qint64 seconds) -> std::optional<QString> { return Intervals::label(seconds); } });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"transmitOverLora"_s,
        .label = u"Передать через LoRa"_s,
        .help = u"Whether to transmit neighbor info over LoRa in addition to MQTT and PhoneAPI. "
                u"Not available neighborInfoOn channels with default key and name."_s,
        .group = settings,
        .visibleIf = neighborInfoOn });
    return list;
}

QVariantMap NeighborInfoSection::read(const Message& neighborInfo)
{
    QVariantMap values;
    // No value is corrected here. Replacing 0 by 14400 at this point would make an unedited save
    // change the stored setting.
    section_fields::readMirrored(values, neighborInfo, neighborInfoKeyFields);
    return values;
}

NeighborInfoSection::Message NeighborInfoSection::apply(
    const Message& stored, const QVariantMap& values)
{
    Message edited = stored;
    // Writes all three values even when the module is off, so the hidden interval and LoRa switch
    // keep what the map holds.
    section_fields::writeMirrored(edited, values, neighborInfoKeyFields);
    return edited;
}

QCoro::Task<bool> NeighborInfoSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    // Passes the stored message and the values on separately; nothing is merged in this method.
    return saveSection<NeighborInfoSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
