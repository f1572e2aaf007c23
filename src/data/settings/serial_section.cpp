/*
 * Describes the serial module's settings as form fields and moves their values between the message
 * and the form. The serialKeys table drives editedFields, read and apply, so one key added there
 * reaches all three, but fields needs its own entry. Values travel unchanged under their json
 * names; apply treats enum fields apart, leaving the stored number in place where the new one is
 * not listed. save delegates to the shared saveSection template.
 */
#include "data/settings/serial_section.h"

#include "core/proto/enum_values.h"
#include "core/proto/message_fields.h"
#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/field_values.h"
#include "data/settings/int_field_spec.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"

#include <google/protobuf/descriptor.h>

#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // The keys in the order read writes them; each is the json name of its field.
    constexpr std::array<const char16_t*, 8> serialKeys { u"enabled", u"echo", u"baud", u"timeout",
        u"mode", u"overrideConsoleSerialPort", u"rxd", u"txd" };
    // The enum number of `value` when the field's enum lists it.
    std::optional<int> listedNumber(
        const google::protobuf::EnumDescriptor* type, const QVariant& value)
    {
        // The int bounds make both casts below lossless. A value that is no integer, or one beyond
        // int, gives no number and is treated like an unlisted one.
        const std::optional<qint64> number = field_values::integer(
            value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (!number || type->FindValueByNumber(int(*number)) == nullptr)
            return std::nullopt;
        return int(*number);
    }

} // namespace

QString SerialSection::key() { return u"serial"_s; }

QStringList SerialSection::editedFields()
{
    QStringList names;
    for (const char16_t* name : serialKeys)
        names << QString::fromUtf16(name);
    return names;
}

// Empty because no field is declared as left out of the form.
QStringList SerialSection::keptFields() { return {}; }

FieldList SerialSection::fields()
{
    const QString parameters = u"Параметры"_s;
    const QString gpio = u"GPIO"_s;
    FieldList list;
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"enabled"_s,
        .label = u"COM-порт включен"_s,
        .help = u"Enable serial module"_s,
        .group = parameters });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"echo"_s,
        .label = u"Эхо"_s,
        .help = u"Если установлено, все отправляемые вами пакеты будут отправлены эхом обратно на "
                u"ваше устройство."_s,
        .group = parameters });
    // The option values are enum numbers, not rates: 11 stands for 115200 baud. They must match
    // the schema, because apply looks the number up in the field's enum.
    list << std::make_shared<ChoiceFieldSpec>(FieldBase { .key = u"baud"_s,
                                                  .label = u"Бод"_s,
                                                  .help = u"Скорость COM-порта"_s,
                                                  .group = parameters },
        ChoiceFieldSpec::Options {
            .options = { { u"По умолчанию"_s, 0 }, { u"110 Baud"_s, 1 }, { u"300 Baud"_s, 2 },
                { u"600 Baud"_s, 3 }, { u"1200 Baud"_s, 4 }, { u"2400 Baud"_s, 5 },
                { u"4800 Baud"_s, 6 }, { u"9600 Baud"_s, 7 }, { u"19200 Baud"_s, 8 },
                { u"38400 Baud"_s, 9 }, { u"57600 Baud"_s, 10 }, { u"115200 Baud"_s, 11 },
                { u"230400 Baud"_s, 12 }, { u"460800 Baud"_s, 13 }, { u"576000 Baud"_s, 14 },
                { u"921600 Baud"_s, 15 } } });
    // Unlike the speed, the option values here are the seconds themselves, so 300 is five minutes.
    list << std::make_shared<ChoiceFieldSpec>(
        FieldBase { .key = u"timeout"_s,
            .label = u"Таймаут"_s,
            .help = u"How long to wait before treating received serial data as a complete packet. "
                    u"0 uses 250 ms."_s,
            .group = parameters },
        ChoiceFieldSpec::Options {
            .options = { { u"Не задан"_s, 0 }, { u"One Second"_s, 1 }, { u"Five Seconds"_s, 5 },
                { u"Ten Seconds"_s, 10 }, { u"Fifteen Seconds"_s, 15 }, { u"Thirty Seconds"_s, 30 },
                { u"Одна минута"_s, 60 }, { u"Пять минут"_s, 300 } },
            .labelOf = [](qint64 value) -> std::optional<QString> {
                // Labels a number by its seconds, so a stored timeout of 45, which has no row
                // above, can still be shown as "45 с".
                return QString::number(value) + u" с"_s;
            } });
    list << std::make_shared<ChoiceFieldSpec>(FieldBase { .key = u"mode"_s,
                                                  .label = u"Режим"_s,
                                                  .help = u"Serial module operation mode"_s,
                                                  .group = parameters },
        ChoiceFieldSpec::Options {
            .options = { { u"По умолчанию"_s, 0 }, { u"Simple"_s, 1 }, { u"Protobufs"_s, 2 },
                { u"Text Message"_s, 3 }, { u"NMEA Positions"_s, 4 }, { u"CALTOPO"_s, 5 },
                { u"WS85"_s, 6 }, { u"VE_DIRECT"_s, 7 }, { u"MS_CONFIG"_s, 8 }, { u"LOG"_s, 9 },
                { u"LOGTEXT"_s, 10 } },
            .labelOf = [](qint64 value) -> std::optional<QString> {
                QString name;
                // Casting a larger number to int could turn it into a different, listed mode and
                // show the wrong name. Out of range, the name simply stays empty.
                if (value >= std::numeric_limits<int>::min()
                    && value <= std::numeric_limits<int>::max()) {
                    name = proto::enumValueName(
                        meshtastic::ModuleConfig_SerialConfig_Serial_Mode_descriptor(), int(value));
                }
                // Falls back to the digits when there is no name, so the label is never blank.
                return name.isEmpty() ? QString::number(value) : name;
            } });
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"overrideConsoleSerialPort"_s,
        .label = u"Переопределить COM-порт консоли"_s,
        .group = parameters });
    // Both pin fields are bounded to 0 to 255.
    list << std::make_shared<IntFieldSpec>(FieldBase { .key = u"rxd"_s,
                                               .label = u"Контакт GPIO приема данных (rxd)"_s,
                                               .help = u"RX pin number"_s,
                                               .group = gpio },
        0, 255);
    list << std::make_shared<IntFieldSpec>(FieldBase { .key = u"txd"_s,
                                               .label = u"Контакт GPIO передачи данных (txd)"_s,
                                               .help = u"TX pin number"_s,
                                               .group = gpio },
        0, 255);
    return list;
}

QVariantMap SerialSection::read(const Message& serial)
{
    QVariantMap values;
    // Every key is inserted, which apply relies on: its take raises for a missing one.
    for (const char16_t* name : serialKeys)
        values.insert(QString::fromUtf16(name), section_fields::read(serial, QStringView(name)));
    return values;
}

SerialSection::Message SerialSection::apply(const Message& stored, const QVariantMap& values)
{
    // Edits a copy, so an error raised midway leaves the caller's message as it was, and a skipped
    // enum field still holds the stored number.
    Message edited = stored;
    for (const char16_t* name : serialKeys) {
        const QString key = QString::fromUtf16(name);
        // Taken before the field's type is looked at, so a missing key raises for enum fields too
        // instead of passing for an unlisted number.
        const QVariant value = section_fields::take(values, key);
        // The result is used without a null check, so each entry in serialKeys must be the json
        // name of a field in this message.
        const google::protobuf::FieldDescriptor* field
            = proto::findField(Message::descriptor(), key);
        if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_ENUM) {
            // Speed and mode: a number the schema does not list stays as the radio has it.
            const std::optional<int> number = listedNumber(field->enum_type(), value);
            // If the radio reported a mode of 42 that the enum lacks, the form hands 42 back,
            // nothing is written and the copy still holds 42. Calling write with it would raise
            // SectionValueError and block the whole save.
            if (number)
                section_fields::write(edited, key, QVariant(*number), key);
        } else {
            // Only enum fields name their label in an error, and these have none.
            section_fields::write(edited, key, value, key);
        }
    }
    return edited;
}

QCoro::Task<bool> SerialSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    // Not a coroutine itself: it returns saveSection's task directly. `database` is passed on by
    // reference, so it has to live until that task finishes.
    return saveSection<SerialSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
