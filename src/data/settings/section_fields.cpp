/*
 * Moves single field values between protobuf messages and the form's values map by json name,
 * using reflection. read and write handle one field, and readMirrored and writeMirrored run them
 * over a section's table. singularField guards read, write and writeListed against names that are
 * missing, repeated or messages. Enum numbers and floats get special care, so that unlisted
 * numbers can be shown and floats appear in their short decimal form. The lookups differ on a
 * missing key: take raises, while isOn and integerOf fall back.
 */
#include "data/settings/section_fields.h"

#include "core/common/error.h"
#include "core/proto/field_access_error.h"
#include "core/proto/message_fields.h"
#include "core/proto/wire_enum.h"
#include "data/settings/field_values.h"
#include "data/settings/section_value_error.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane::section_fields {

namespace {

    using google::protobuf::FieldDescriptor;

    // Raises instead of returning null, so callers use the result unchecked.
    const FieldDescriptor* singularField(const google::protobuf::Message& message, QStringView name)
    {
        const FieldDescriptor* field = proto::findField(message.GetDescriptor(), name);
        if (field == nullptr || field->is_repeated()
            || field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            throw FieldAccessError(u"в сообщении %1 нет одиночного поля-значения %2"_s.arg(
                QString::fromStdString(message.GetTypeName()), name.toString()));
        }
        return field;
    }

    // The double written by the float's shortest round-trip text.
    double floatAsShown(float value)
    {
        if (!std::isfinite(value))
            return double(value);
        std::array<char, 32> text {};
        // A plain cast turns 0.1f into 0.10000000149011612; its shortest text is "0.1", which
        // reads back as the double 0.1.
        const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
        // from_chars leaves its target alone on failure, so the plain cast remains as the result.
        auto result = double(value);
        std::from_chars(text.data(), written.ptr, result);
        return result;
    }

} // namespace

QVariant read(const google::protobuf::Message& message, QStringView name)
{
    const FieldDescriptor* field = singularField(message, name);
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_ENUM:
        return QVariant::fromValue(qint64(proto::wireEnumNumber(message, field->number())));
    case FieldDescriptor::CPPTYPE_INT32:
    case FieldDescriptor::CPPTYPE_INT64:
    case FieldDescriptor::CPPTYPE_UINT32:
        return QVariant::fromValue(proto::readField(message, field).toLongLong());
    case FieldDescriptor::CPPTYPE_UINT64: {
        // No form holds numbers beyond 2^63; the largest ones stay as the unsigned value.
        const qulonglong number = proto::readField(message, field).toULongLong();
        // 9223372036854775807 still fits qint64; 9223372036854775808 would turn negative in the
        // cast.
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return QVariant::fromValue(number);
        return QVariant::fromValue(qint64(number));
    }
    case FieldDescriptor::CPPTYPE_FLOAT:
        return QVariant::fromValue(floatAsShown(proto::readField(message, field).toFloat()));
    default:
        return proto::readField(message, field);
    }
}

void write(google::protobuf::Message& message, QStringView name, const QVariant& value,
    const QString& label)
{
    const FieldDescriptor* field = singularField(message, name);
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
        // The full qint64 range is allowed, so that a number too large for an enum is reported by
        // unknownValue below and not mistaken for a name.
        const std::optional<qint64> number = field_values::integer(
            value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        if (!number) {
            // Not a number: writeField takes an enum name and refuses everything else.
            proto::writeField(message, field, value);
        } else {
            // The range test has to come before the cast: 4294967297 cut to 32 bits is 1, which
            // could pass as a listed value.
            const bool listed = *number >= std::numeric_limits<int>::min()
                && *number <= std::numeric_limits<int>::max()
                && field->enum_type()->FindValueByNumber(int(*number)) != nullptr;
            if (!listed)
                throw SectionValueError::unknownValue(label, *number);
            proto::writeField(message, field, QVariant(int(*number)));
        }
    } else {
        proto::writeField(message, field, value);
    }
    // Drops leftover unknown data under this field's number, such as an unlisted enum number,
    // which would otherwise be serialized along with the new value. It runs last, so a refused
    // value leaves that data in place.
    message.GetReflection()->MutableUnknownFields(&message)->DeleteByNumber(field->number());
}

QVariant take(const QVariantMap& values, const QString& key)
{
    const auto found = values.constFind(key);
    if (found == values.cend())
        throw Error(u"в значениях формы нет ключа %1"_s.arg(key));
    return *found;
}

bool writeListed(google::protobuf::Message& message, QStringView name, const QVariant& value)
{
    const FieldDescriptor* field = singularField(message, name);
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_ENUM) {
        throw FieldAccessError(u"поле %1 сообщения %2 не перечисление"_s.arg(
            name.toString(), QString::fromStdString(message.GetTypeName())));
    }
    const std::optional<qint64> number = field_values::integer(
        value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    // Unlike write, an enum name is not accepted here.
    if (!number) {
        throw FieldAccessError(
            u"значение поля %1 не число: %2"_s.arg(name.toString(), value.toString()));
    }
    // Returns before any change, so the message keeps its stored value.
    if (*number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()
        || field->enum_type()->FindValueByNumber(int(*number)) == nullptr)
        return false;
    // The label goes unused, because the number is known to be listed by now.
    write(message, name, QVariant(*number), QString());
    return true;
}

void readMirrored(
    QVariantMap& values, const google::protobuf::Message& message, std::span<const Mirrored> fields)
{
    for (const Mirrored& field : fields) {
        const QString name = QString::fromUtf16(field.name);
        values.insert(name, read(message, name));
    }
}

void writeMirrored(
    google::protobuf::Message& message, const QVariantMap& values, std::span<const Mirrored> fields)
{
    // A missing key or refused value raises midway and leaves the earlier fields written, so the
    // sections pass a copy of the stored message.
    for (const Mirrored& field : fields) {
        const QString name = QString::fromUtf16(field.name);
        write(message, name, take(values, name), QString::fromUtf16(field.label));
    }
}

QStringList namesOf(std::span<const Mirrored> fields)
{
    QStringList names;
    for (const Mirrored& field : fields)
        names << QString::fromUtf16(field.name);
    return names;
}

// A missing key gives an invalid QVariant, which toBool turns into false.
bool isOn(const QVariantMap& values, const QString& key) { return values.value(key).toBool(); }

qint64 integerOf(const QVariantMap& values, const QString& key, qint64 fallback)
{
    // The fallback covers both a missing key and a value that is not an integer.
    return field_values::integer(
        values.value(key), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())
        .value_or(fallback);
}

} // namespace korvane::section_fields
