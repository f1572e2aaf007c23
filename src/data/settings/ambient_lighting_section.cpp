/*
 * Describes the ambient lighting form and moves its five values between the protobuf message and a
 * QVariantMap. One name table drives the edited-field list, read and apply, so these agree on the
 * keys, while fields builds the controls separately. save hands the whole edit to the shared
 * saveSection. argb stands apart from that path and only computes a colour from the map it is
 * given.
 */
#include "data/settings/ambient_lighting_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_fields::Mirrored;

    // The names have to match the keys in fields and argb: a control whose key is absent here
    // would be neither filled by read nor written by apply.
    constexpr std::array<Mirrored, 5> ambientLightingKeyFields { {
        { u"ledState", u"Состояние LED" },
        { u"current", u"Ток" },
        { u"red", u"Красный" },
        { u"green", u"Зеленый" },
        { u"blue", u"Синий" },
    } };

    // Reads one colour level in a form that can be shifted into its byte without touching the
    // neighbouring channels.
    quint32 level(const QVariantMap& values, const QString& key)
    {
        // The clamp runs in 64 bits before the narrowing: -1 becomes 0 and 300 becomes 255,
        // whereas casting -1 straight to quint32 would give 4294967295 and flood every channel.
        return quint32(std::clamp<qint64>(section_fields::integerOf(values, key), 0, 255));
    }

} // namespace

QString AmbientLightingSection::key() { return u"ambientLighting"_s; }

QStringList AmbientLightingSection::editedFields()
{
    return section_fields::namesOf(ambientLightingKeyFields);
}

QStringList AmbientLightingSection::keptFields() { return {}; }

quint32 AmbientLightingSection::argb(const QVariantMap& values)
{
    // Red 255, green 128 and blue 0 give 0xFFFF8000; the parts can be joined with OR because each
    // fills at most its own eight bits.
    return 0xFF000000u | (level(values, u"red"_s) << 16) | (level(values, u"green"_s) << 8)
        | level(values, u"blue"_s);
}

std::shared_ptr<const FieldSpec> AmbientLightingSection::_channel(
    const QString& key, const QString& label, const QString& help)
{
    // The range is the same as the clamp in level, so a value within it reaches argb unchanged.
    return std::make_shared<IntFieldSpec>(
        FieldBase { .key = key, .label = label, .help = help, .group = u"Цвет"_s }, 0, 255);
}

FieldList AmbientLightingSection::fields()
{
    const QString parameters = u"Параметры"_s;
    FieldList list;
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"ledState"_s,
        .label = u"Состояние LED"_s,
        .help = u"Состояние LED (вкл/выкл)"_s,
        .group = parameters });
    list << std::make_shared<IntFieldSpec>(FieldBase { .key = u"current"_s,
                                               .label = u"Ток"_s,
                                               .help = u"Ток управления для выхода светодиода."_s,
                                               .group = parameters },
        0, 31);
    list << _channel(u"red"_s, u"Красный"_s, u"Уровень красного канала светодиода подсветки."_s);
    list << _channel(u"green"_s, u"Зеленый"_s, u"Уровень зелёного канала светодиода подсветки."_s);
    list << _channel(u"blue"_s, u"Синий"_s, u"Уровень синего светодиода фоновой подсветки."_s);
    return list;
}

QVariantMap AmbientLightingSection::read(const Message& ambientLighting)
{
    QVariantMap values;
    section_fields::readMirrored(values, ambientLighting, ambientLightingKeyFields);
    return values;
}

AmbientLightingSection::Message AmbientLightingSection::apply(
    const Message& stored, const QVariantMap& values)
{
    // Editing a copy keeps whatever the table does not name at its stored value and leaves the
    // caller's message untouched.
    Message edited = stored;
    section_fields::writeMirrored(edited, values, ambientLightingKeyFields);
    return edited;
}

QCoro::Task<bool> AmbientLightingSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<AmbientLightingSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
