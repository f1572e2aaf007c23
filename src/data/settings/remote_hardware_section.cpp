/*
 * Shows the remote hardware module as two switches and one pin list, and builds the edited message
 * from them. The switches go through the mirrored-field helpers; the repeated pins are converted
 * by hand, into RemotePins in read and back into messages in apply. save hands over to
 * saveSection, which calls apply and writes the result under the section key.
 */
#include "data/settings/remote_hardware_section.h"

#include "core/common/error.h"
#include "core/proto/enum_values.h"
#include "core/proto/wire_enum.h"
#include "data/settings/bool_field_spec.h"
#include "data/settings/pin_list_field_spec.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_fields::Mirrored;

    constexpr std::array<Mirrored, 2> remoteHardwarePlainFields { {
        { u"enabled", u"Удаленное оборудование включено" },
        { u"allowUndefinedPinAccess", u"Разрешить неопределённый контакт" },
    } };

} // namespace

QString RemoteHardwareSection::key() { return u"remoteHardware"_s; }

QStringList RemoteHardwareSection::editedFields()
{
    // The pin list is added by hand because the table's helpers accept single values and raise on
    // a repeated field.
    return section_fields::namesOf(remoteHardwarePlainFields) << u"availablePins"_s;
}

QStringList RemoteHardwareSection::keptFields() { return {}; }

QList<ChoiceOption> RemoteHardwareSection::types()
{
    QList<ChoiceOption> options;
    for (const proto::EnumValueInfo& type : proto::enumValues<meshtastic::RemoteHardwarePinType>())
        options << ChoiceOption { type.name, type.number };
    return options;
}

RemotePins RemoteHardwareSection::pinsOf(const Message& remoteHardware)
{
    QList<RemotePin> pins;
    // The type is taken as a plain number, so one the schema does not list still reaches the form.
    for (const meshtastic::RemoteHardwarePin& pin : remoteHardware.available_pins()) {
        // The GPIO number keeps its 32 bits through int and back, so an odd stored number is
        // written back as it was unless the user edits the list.
        pins << RemotePin { .gpio = int(pin.gpio_pin()),
            .name = QString::fromStdString(pin.name()),
            .type = proto::wireEnumNumber(pin, meshtastic::RemoteHardwarePin::kTypeFieldNumber) };
    }
    return RemotePins(std::move(pins));
}

FieldList RemoteHardwareSection::fields()
{
    const QString group = u"Настройка удаленного оборудования"_s;
    FieldList list;
    list << std::make_shared<BoolFieldSpec>(FieldBase {
        .key = u"enabled"_s, .label = u"Удаленное оборудование включено"_s, .group = group });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"allowUndefinedPinAccess"_s,
        .label = u"Разрешить неопределённый контакт"_s,
        .group = group });
    // The two limits are given to the field spec here; apply does not count pins or measure names
    // itself.
    list << std::make_shared<PinListFieldSpec>(
        FieldBase { .key = u"availablePins"_s, .label = u"Доступные контакты"_s, .group = group },
        maxPins, maxNameBytes, types());
    return list;
}

QVariantMap RemoteHardwareSection::read(const Message& remoteHardware)
{
    QVariantMap values;
    section_fields::readMirrored(values, remoteHardware, remoteHardwarePlainFields);
    values.insert(u"availablePins"_s, QVariant::fromValue(pinsOf(remoteHardware)));
    return values;
}

RemoteHardwareSection::Message RemoteHardwareSection::apply(
    const Message& stored, const QVariantMap& values)
{
    const std::optional<RemotePins> pins
        = RemotePins::fromVariant(section_fields::take(values, u"availablePins"_s));
    // An empty list passes and clears the stored pins; a value that is not a pin list stops apply
    // before anything is copied.
    if (!pins)
        throw Error(u"значение availablePins не список контактов"_s);
    Message edited = stored;
    section_fields::writeMirrored(edited, values, remoteHardwarePlainFields);
    // add_available_pins appends, so without this two stored pins and two edited ones would become
    // four.
    edited.clear_available_pins();
    for (const RemotePin& pin : pins->pins()) {
        meshtastic::RemoteHardwarePin* added = edited.add_available_pins();
        // Undoes the cast in pinsOf: 4294967295 is held as -1 and becomes 4294967295 again.
        added->set_gpio_pin(quint32(pin.gpio));
        added->set_name(pin.name.toStdString());
        // A number without a listed type gives no value and falls back to UNKNOWN instead of
        // failing the save.
        added->set_type(proto::valueOf<meshtastic::RemoteHardwarePinType>(pin.type).value_or(
            meshtastic::RemoteHardwarePinType::UNKNOWN));
    }
    return edited;
}

QCoro::Task<bool> RemoteHardwareSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<RemoteHardwareSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
