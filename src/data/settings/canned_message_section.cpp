/*
 * Describes the canned message input form, converts it to and from the protobuf message and
 * applies board presets. Six plain fields go through a name table; the three key events are
 * handled in loops of their own because apply maps each through _ev first. The preset exists only
 * in the value map: read sets it to 0, adjust expands a chosen one into switches, pins and events,
 * and _manual locks those controls while it is not 0. apply then sees just the expanded values, so
 * a preset's effect is saved without its number.
 */
#include "data/settings/canned_message_section.h"

#include "core/common/error.h"
#include "core/proto/enum_values.h"
#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/field_values.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"

#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_fields::Mirrored;

    // The preset must stay out of this table, since the message has no such field to read or
    // write.
    constexpr std::array<Mirrored, 6> cannedMessagePlainFields { {
        { u"sendBell", u"Отправить колокол" },
        { u"rotary1Enabled", u"Поворотный 1" },
        { u"updown1Enabled", u"Вверх вниз 1" },
        { u"inputbrokerPinA", u"Pin A" },
        { u"inputbrokerPinB", u"Pin B" },
        { u"inputbrokerPinPress", u"Контакт нажатия" },
    } };

    // The order is fixed: clockwise, counter-clockwise, press. adjust pairs each name with the
    // event at the same index in a Preset.
    constexpr std::array<const char16_t*, 3> eventFields {
        u"inputbrokerEventCw",
        u"inputbrokerEventCcw",
        u"inputbrokerEventPress",
    };

    // What picking a preset writes: up/down, rotary, pins A, B, press, events cw, ccw, press.
    struct Preset {
        // Matches the option number of the "preset" choice in fields; adjust looks the row up by
        // it.
        qint64 number;
        bool updown;
        bool rotary;
        std::array<qint64, 3> pins;
        std::array<qint64, 3> events;
    };

    // Row 1 turns up/down on and rotary off, sets pins A, B and press to 4, 10 and 9, and assigns
    // Down (18), Up (17) and Select (10). Row 2 turns both switches off and sets pins and events
    // to 0. Manual configuration has no row, which is why choosing it overwrites nothing.
    constexpr std::array<Preset, 2> presetTable { {
        { 1, true, false, { 4, 10, 9 }, { 18, 17, 10 } },
        { 2, false, false, { 0, 0, 0 }, { 0, 0, 0 } },
    } };

    // Same order as Preset::pins, and the same length as eventFields, because adjust walks all of
    // them with one index.
    constexpr std::array<const char16_t*, 3> cannedMessagePinKeys {
        u"inputbrokerPinA",
        u"inputbrokerPinB",
        u"inputbrokerPinPress",
    };

    // Shared by the pins, the events and both switches, so a preset locks them all at once.
    bool manual(const QVariantMap& values) { return CannedMessageSection::_manual(values); }

} // namespace

QString CannedMessageSection::key() { return u"cannedMessage"_s; }

QStringList CannedMessageSection::editedFields()
{
    QStringList names = section_fields::namesOf(cannedMessagePlainFields);
    for (const char16_t* name : eventFields)
        names << QString::fromUtf16(name);
    return names;
}

QStringList CannedMessageSection::keptFields() { return { u"enabled"_s, u"allowInputSource"_s }; }

QList<ChoiceOption> CannedMessageSection::events()
{
    // The numbers are the schema's event values and have gaps, so they must not be renumbered by
    // position.
    return { { u"None"_s, 0 }, { u"Select"_s, 10 }, { u"Up"_s, 17 }, { u"Down"_s, 18 },
        { u"Left"_s, 19 }, { u"Right"_s, 20 }, { u"Cancel"_s, 24 }, { u"Back"_s, 27 } };
}

bool CannedMessageSection::_manual(const QVariantMap& values)
{
    return section_fields::integerOf(values, u"preset"_s) == 0;
}

std::shared_ptr<const FieldSpec> CannedMessageSection::_pin(
    const QString& key, const QString& label)
{
    // The field is disabled rather than hidden under a preset, so the pins it filled in can still
    // be seen.
    return std::make_shared<IntFieldSpec>(
        FieldBase { .key = key, .label = label, .group = u"Входы"_s, .enabledIf = manual }, 0, 255);
}

std::shared_ptr<const FieldSpec> CannedMessageSection::_event(
    const QString& key, const QString& label)
{
    return std::make_shared<ChoiceFieldSpec>(
        FieldBase {
            .key = key, .label = label, .group = u"Назначение клавиш"_s, .enabledIf = manual },
        ChoiceFieldSpec::Options { .options = events() });
}

CannedMessageSection::InputEvent CannedMessageSection::_ev(qint64 value)
{
    // The range is tested before the cast to int, which would otherwise cut off the upper bits:
    // 4294967306 would turn into 10 and pass as Select.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return meshtastic::ModuleConfig_CannedMessageConfig_InputEventChar_NONE;
    // Looks the number up among the enum's values instead of casting it, so an unlisted one ends
    // as NONE.
    return proto::valueOf<InputEvent>(int(value))
        .value_or(meshtastic::ModuleConfig_CannedMessageConfig_InputEventChar_NONE);
}

FieldList CannedMessageSection::fields()
{
    const QString controls = u"Тип управления"_s;
    FieldList list;
    list << std::make_shared<BoolFieldSpec>(FieldBase {
        .key = u"sendBell"_s, .label = u"Отправить колокол"_s, .group = u"Параметры"_s });
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase {
            .key = u"preset"_s, .label = u"Преднастройки конфигурации"_s, .group = u"Пресеты"_s },
        ChoiceFieldSpec::Options {
            .options = { { u"Manual Configuration"_s, 0 }, { u"RAK Rotary Encoder"_s, 1 },
                { u"M5 Stack Card KB / RAK Keypad"_s, 2 } } });
    // The encoder and the up/down keys exclude each other: each is closed while the other is on.
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"rotary1Enabled"_s,
        .label = u"Поворотный 1"_s,
        .group = controls,
        .enabledIf = [](const QVariantMap& values) {
            // With the preset at 0 and both switches off, either can be turned on; turning on
            // up/down closes this one until it is off again.
            return manual(values) && !section_fields::isOn(values, u"updown1Enabled"_s);
        } });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"updown1Enabled"_s,
        .label = u"Вверх вниз 1"_s,
        .group = controls,
        .enabledIf = [](const QVariantMap& values) {
            return manual(values) && !section_fields::isOn(values, u"rotary1Enabled"_s);
        } });
    list << _pin(u"inputbrokerPinA"_s, u"Pin A"_s);
    list << _pin(u"inputbrokerPinB"_s, u"Pin B"_s);
    list << _pin(u"inputbrokerPinPress"_s, u"Контакт нажатия"_s);
    list << _event(u"inputbrokerEventCw"_s, u"Вращение по часовой стрелке"_s);
    list << _event(u"inputbrokerEventCcw"_s, u"Вращение энкодера против часовой стрелки"_s);
    list << _event(u"inputbrokerEventPress"_s, u"Событие нажатия энкодера"_s);
    return list;
}

QVariantMap CannedMessageSection::read(const Message& canned)
{
    QVariantMap values;
    section_fields::readMirrored(values, canned, cannedMessagePlainFields);
    for (const char16_t* name : eventFields)
        values.insert(QString::fromUtf16(name), section_fields::read(canned, name));
    // The message does not record which preset was used, so the form opens in manual mode even
    // when the stored pins and events equal a preset's row.
    values.insert(u"preset"_s, qint64(0));
    return values;
}

CannedMessageSection::Message CannedMessageSection::apply(
    const Message& stored, const QVariantMap& values)
{
    Message edited = stored;
    section_fields::writeMirrored(edited, values, cannedMessagePlainFields);
    for (const char16_t* name : eventFields) {
        const QString key = QString::fromUtf16(name);
        // The full 64-bit range is allowed so that only a value that is no integer fails here; a
        // number outside the schema goes on to _ev and becomes NONE.
        const std::optional<qint64> number
            = field_values::integer(section_fields::take(values, key),
                std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        // The exception leaves before anything is returned, so a map with one bad event changes no
        // setting.
        if (!number)
            throw Error(u"значение %1 не число"_s.arg(key));
        section_fields::write(edited, key, qint64(_ev(*number)), key);
    }
    return edited;
}

QCoro::Task<bool> CannedMessageSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<CannedMessageSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

// Works on the map in place and has to run after the preset changes and before apply, which does
// not look at the preset at all.
void CannedMessageSection::adjust(QVariantMap& values)
{
    const qint64 chosen = section_fields::integerOf(values, u"preset"_s);
    for (const Preset& preset : presetTable) {
        if (preset.number != chosen)
            continue;
        // Earlier manual values are overwritten and not kept, so going back to preset 0 unlocks
        // the fields with the preset's values still in them.
        values.insert(u"updown1Enabled"_s, preset.updown);
        values.insert(u"rotary1Enabled"_s, preset.rotary);
        // For preset 1, index 0 writes pin A = 4 and the clockwise event = 18, index 1 pin B = 10
        // and 17, index 2 press = 9 and 10.
        for (std::size_t i = 0; i < cannedMessagePinKeys.size(); ++i) {
            values.insert(QString::fromUtf16(cannedMessagePinKeys[i]), preset.pins[i]);
            values.insert(QString::fromUtf16(eventFields[i]), preset.events[i]);
        }
    }
}

} // namespace korvane
