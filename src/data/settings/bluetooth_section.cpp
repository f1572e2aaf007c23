/*
 * Describes the Bluetooth form and converts between its protobuf message and the form's values.
 * The switch and the mode are copied through a key table, whereas the PIN changes type on the way:
 * a number in the message, text in the form. The mode decides both whether the PIN field is
 * visible and whether apply writes it. A PIN is checked twice, by the field's validator for its
 * six-digit shape and by apply for being a number that can be stored.
 */
#include "data/settings/bluetooth_section.h"

#include "data/settings/bool_field_spec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/section_entry.h"
#include "data/settings/section_fields.h"
#include "data/settings/section_keys.h"
#include "data/settings/section_value_error.h"
#include "data/settings/text_field_spec.h"

#include <algorithm>
#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    using section_keys::KeyField;

    // The PIN is not listed because it needs a conversion, which read and apply do themselves.
    constexpr std::array<KeyField, 2> bluetoothPlainKeys { {
        { u"enabled", u"enabled", u"Bluetooth включен" },
        { u"mode", u"mode", u"Режим сопряжения" },
    } };

    const QString fixedPinKey = u"fixedPin"_s;
    // Has to stay equal to the number of the fixed PIN option in pairingModes, or _fixed would
    // react to another mode.
    constexpr qint64 fixedPinMode = 1;
    constexpr int pinLength = 6;

    const QString pinError = u"Длина пин-кода BLE должна быть 6 цифр."_s;

    // QChar::isDigit would also accept digits of other scripts, for which subtracting u'0' does
    // not give the digit's value.
    bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    // The decimal number the text spells with ASCII digits only; none for anything else or a
    // number beyond the field's range.
    std::optional<quint32> decimal(QStringView text)
    {
        // Without this an empty text would skip the loop and come out as the number 0.
        if (text.isEmpty())
            return std::nullopt;
        quint64 number = 0;
        for (const QChar c : text) {
            if (!isAsciiDigit(c))
                return std::nullopt;
            // For "120" the number goes 1, 12, 120.
            number = number * 10 + quint64(c.unicode() - u'0');
            // Checked after each digit, so the 64-bit number cannot overflow however long the text
            // is: "4294967295" passes and "4294967296" yields none.
            if (number > std::numeric_limits<quint32>::max())
                return std::nullopt;
        }
        return quint32(number);
    }

} // namespace

QString BluetoothSection::key() { return u"bluetooth"_s; }

QStringList BluetoothSection::editedFields()
{
    return section_keys::fieldNames(bluetoothPlainKeys) + QStringList { fixedPinKey };
}

QStringList BluetoothSection::keptFields() { return {}; }

QList<ChoiceOption> BluetoothSection::pairingModes()
{
    return { { u"Random Pin"_s, 0 }, { u"Фиксированный PIN"_s, 1 },
        { u"No PIN (Just Works)"_s, 2 } };
}

bool BluetoothSection::_fixed(const QVariantMap& values)
{
    return section_keys::integer(values, u"mode"_s) == fixedPinMode;
}

bool BluetoothSection::isValidPin(QStringView text)
{
    // The length test comes first because front() must not be called on an empty view. A leading
    // zero is refused since the PIN is stored as a number: "012345" would become 12345 and read
    // back with five digits.
    return text.size() == pinLength && text.front() != u'0'
        && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

FieldList BluetoothSection::fields()
{
    const QString group = u"Параметры"_s;
    FieldList list;
    list << std::make_shared<BoolFieldSpec>(FieldBase { .key = u"enabled"_s,
        .label = u"Bluetooth включен"_s,
        .help = u"Включить Bluetooth на устройстве"_s,
        .group = group });
    list << std::make_shared<ChoiceFieldSpec>(FieldBase { .key = u"mode"_s,
                                                  .label = u"Режим сопряжения"_s,
                                                  .help = u"Стратегия подключения Bluetooth"_s,
                                                  .group = group },
        ChoiceFieldSpec::Options { .options = pairingModes() });
    list << std::make_shared<TextFieldSpec>(
        FieldBase { .key = fixedPinKey,
            .label = u"Фиксированный PIN"_s,
            .help = u"Фиксированный PIN-код для подключения к Bluetooth. Используется при "
                    u"соединении с фиксированным PIN-кодом"_s,
            .group = group,
            .visibleIf = [](const QVariantMap& values) { return _fixed(values); } },
        pinLength, false, [](const QString& text) -> std::optional<QString> {
            // The validator answers with an error text, or with nothing when the PIN is good.
            if (isValidPin(text))
                return std::nullopt;
            return pinError;
        });
    return list;
}

QVariantMap BluetoothSection::read(const Message& bluetooth)
{
    QVariantMap values;
    section_keys::readInto(values, bluetooth, bluetoothPlainKeys);
    const quint32 pin = bluetooth.fixed_pin();
    // A stored 0 means no PIN and is shown as empty text rather than as "0".
    values.insert(fixedPinKey, pin == 0 ? QString() : QString::number(pin));
    return values;
}

BluetoothSection::Message BluetoothSection::apply(const Message& stored, const QVariantMap& values)
{
    Message edited = stored;
    section_keys::writeFrom(edited, values, bluetoothPlainKeys);
    // The mode is taken from the submitted values, not the stored message, so switching to a fixed
    // PIN and entering it can be done in one edit.
    if (_fixed(values)) {
        const std::optional<quint32> pin
            = decimal(section_fields::take(values, fixedPinKey).toString());
        // Throwing here drops the half-edited copy; the stored message has not been changed.
        if (!pin)
            throw SectionValueError(pinError);
        edited.set_fixed_pin(*pin);
    }
    return edited;
}

QCoro::Task<bool> BluetoothSection::save(
    AdminSettings settings, AppDatabase& database, Message stored, QVariantMap values)
{
    return saveSection<BluetoothSection>(
        std::move(settings), database, std::move(stored), std::move(values));
}

} // namespace korvane
