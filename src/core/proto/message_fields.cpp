/*
 * Reads, writes, copies and clears the fields of a protobuf message by json name, through
 * descriptors and reflection. A name is first resolved to a descriptor, and an unknown one raises
 * FieldAccessError before the message is touched. On a write, convert turns the QVariant into a
 * Value that matches the field's C++ type and put stores it; on a read, get fetches a Value and
 * toVariant wraps it. copyField joins get to put directly, without a QVariant in between. Nested
 * messages take a separate path, as a Value cannot hold one. Nothing is kept between calls.
 */
#include "core/proto/message_fields.h"

#include "core/proto/field_access_error.h"

#include <QSequentialIterable>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

using namespace Qt::StringLiterals;

namespace korvane::proto {

namespace {

    using google::protobuf::Descriptor;
    using google::protobuf::FieldDescriptor;
    using google::protobuf::Message;
    using google::protobuf::Reflection;

    // One element converted to the field's C++ type (enums as their number in the int32 slot).
    using Value
        = std::variant<bool, int32_t, int64_t, uint32_t, uint64_t, float, double, std::string>;

    // Gives the type name used in FieldInfo and in refusal texts: enums and messages by full name,
    // other types by their schema keyword such as "uint32".
    QString typeText(const FieldDescriptor* field)
    {
        switch (field->type()) {
        case FieldDescriptor::TYPE_ENUM:
            return QString::fromStdString(field->enum_type()->full_name());
        case FieldDescriptor::TYPE_MESSAGE:
        case FieldDescriptor::TYPE_GROUP:
            return QString::fromStdString(field->message_type()->full_name());
        default:
            return QString::fromLatin1(field->type_name());
        }
    }

    // Turns the oneof's schema name into lower camel case: in "payload_variant" the underscore is
    // dropped and raises a flag that makes the next character upper case, giving "payloadVariant".
    QString oneofText(const FieldDescriptor* field)
    {
        // protobuf wraps a proto3 `optional` field in a synthetic oneof; asking for the real one
        // keeps such a field from being reported as a group member.
        const auto* oneof = field->real_containing_oneof();
        if (oneof == nullptr)
            return {};
        QString result;
        bool upperNext = false;
        for (const char c : oneof->name()) {
            if (c == '_') {
                upperNext = true;
            } else {
                result.append(upperNext ? QChar::fromLatin1(c).toUpper() : QChar::fromLatin1(c));
                upperNext = false;
            }
        }
        return result;
    }

    QString typeNameOf(const Message& message)
    {
        return QString::fromStdString(message.GetTypeName());
    }

    QString fieldText(const FieldDescriptor* field)
    {
        return QString::fromStdString(field->json_name());
    }

    // Describes a refused value for an error text. An empty text would leave a gap in the
    // sentence, so the name of its type, such as "QString", stands in for it.
    QString valueText(const QVariant& value)
    {
        if (!value.isValid())
            return u"(пусто)"_s;
        if (value.typeId() == QMetaType::QVariantList)
            return u"(список)"_s;
        const QString text = value.toString();
        return text.isEmpty() ? QString::fromLatin1(value.typeName()) : text;
    }

    [[noreturn]] void refuse(const FieldDescriptor* field, const QVariant& value)
    {
        // One arg call with three texts substitutes them in a single pass, so a "%2" inside the
        // refused value is not taken for a placeholder.
        throw FieldAccessError(u"значение %1 не подходит для поля %2 типа %3"_s.arg(
            valueText(value), fieldText(field), typeText(field)));
    }

    // findField that throws instead of returning nullptr, so callers can use the result without a
    // check.
    const FieldDescriptor* requireField(const Message& message, QStringView name)
    {
        const auto* field = findField(message.GetDescriptor(), name);
        if (field == nullptr) {
            throw FieldAccessError(
                u"в сообщении %1 нет поля %2"_s.arg(typeNameOf(message), name.toString()));
        }
        return field;
    }

    const FieldDescriptor* requireMessageField(const Message& message, QStringView name)
    {
        const auto* field = requireField(message, name);
        // Repeated message fields are turned away as well, because GetMessage and MutableMessage
        // work on singular fields only.
        if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || field->is_repeated()) {
            throw FieldAccessError(u"поле %1 сообщения %2 не является вложенным сообщением"_s.arg(
                fieldText(field), typeNameOf(message)));
        }
        return field;
    }

    // An integer held by `value` exactly: integer types, and floating-point values without a
    // fraction (numbers from QML arrive as double). Booleans and texts are not integers.
    std::optional<__int128> exactInteger(const QVariant& value)
    {
        // The switch goes by the stored type, not by what QVariant could convert, since QVariant
        // would also turn the text "5" or the value true into a number.
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Char:
        case QMetaType::SChar:
            return static_cast<__int128>(value.toLongLong());
        // Unsigned types go through toULongLong so that values from 2^63 up keep their magnitude;
        // the 128-bit result holds both the signed and the unsigned range.
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UChar:
            return static_cast<__int128>(value.toULongLong());
        case QMetaType::Double:
        case QMetaType::Float: {
            const double number = value.toDouble();
            // Infinity equals its own truncation, so it needs the separate finite test. 5.0 passes
            // here, 5.5 does not.
            if (!std::isfinite(number) || std::trunc(number) != number)
                return std::nullopt;
            // Outside [-2^63, 2^64) no 64-bit field can hold it; the cast would be undefined.
            if (number < -9223372036854775808.0 || number >= 18446744073709551616.0)
                return std::nullopt;
            // Neither 64-bit type spans the whole accepted range: negative numbers need the signed
            // cast, and those from 2^63 up the unsigned one.
            return number < 0 ? static_cast<__int128>(static_cast<int64_t>(number))
                              : static_cast<__int128>(static_cast<uint64_t>(number));
        }
        default:
            return std::nullopt;
        }
    }

    // Floating-point values pass as they are, NaN and infinities included; the rest must count as
    // integers for exactInteger, so booleans and texts give nothing.
    std::optional<double> anyNumber(const QVariant& value)
    {
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        default:
            if (const auto integer = exactInteger(value))
                return static_cast<double>(*integer);
            return std::nullopt;
        }
    }

    template <class T> std::optional<Value> integerIn(const QVariant& value)
    {
        const auto integer = exactInteger(value);
        // The comparison runs in 128 bits, so signed and unsigned bounds mix without wrapping: for
        // uint32_t, -1 lies below 0 and 4294967296 above 4294967295, and both give nothing.
        if (!integer || *integer < std::numeric_limits<T>::min()
            || *integer > std::numeric_limits<T>::max())
            return std::nullopt;
        return Value(static_cast<T>(*integer));
    }

    // Converts one value, or one element of a repeated field. A refusal is returned as nothing and
    // raised by writeField, which knows whether to name the whole value or a single element. A
    // result holds the alternative that put expects for the field's C++ type.
    std::optional<Value> convert(const FieldDescriptor* field, const QVariant& value)
    {
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_BOOL:
            // Numbers are not accepted for a boolean field, not even 0 and 1.
            if (value.typeId() != QMetaType::Bool)
                return std::nullopt;
            return Value(value.toBool());
        case FieldDescriptor::CPPTYPE_INT32:
            return integerIn<int32_t>(value);
        case FieldDescriptor::CPPTYPE_INT64:
            return integerIn<int64_t>(value);
        case FieldDescriptor::CPPTYPE_UINT32:
            return integerIn<uint32_t>(value);
        case FieldDescriptor::CPPTYPE_UINT64:
            return integerIn<uint64_t>(value);
        case FieldDescriptor::CPPTYPE_FLOAT: {
            const auto number = anyNumber(value);
            // Only finite numbers are held against FLT_MAX: 1e39 is refused, while infinity and
            // NaN exist as float and pass.
            if (!number || (std::isfinite(*number) && std::fabs(*number) > FLT_MAX))
                return std::nullopt;
            return Value(static_cast<float>(*number));
        }
        case FieldDescriptor::CPPTYPE_DOUBLE: {
            const auto number = anyNumber(value);
            if (!number)
                return std::nullopt;
            return Value(*number);
        }
        case FieldDescriptor::CPPTYPE_STRING:
            // Texts and bytes share one C++ type, so the schema type decides. A QString is stored
            // as UTF-8 and a QByteArray unchanged, and neither is accepted in place of the other.
            if (field->type() == FieldDescriptor::TYPE_BYTES) {
                if (value.typeId() != QMetaType::QByteArray)
                    return std::nullopt;
                return Value(value.toByteArray().toStdString());
            }
            if (value.typeId() != QMetaType::QString)
                return std::nullopt;
            return Value(value.toString().toStdString());
        case FieldDescriptor::CPPTYPE_ENUM: {
            const auto* type = field->enum_type();
            if (value.typeId() == QMetaType::QString) {
                // The name must be spelled exactly as in the schema; a text of digits is not read
                // as a number.
                const auto* named = type->FindValueByName(value.toString().toStdString());
                if (named == nullptr)
                    return std::nullopt;
                return Value(static_cast<int32_t>(named->number()));
            }
            const auto number = integerIn<int32_t>(value);
            // The range test comes first because std::get needs a value to read; the number must
            // then be one the enum lists.
            if (!number || type->FindValueByNumber(std::get<int32_t>(*number)) == nullptr)
                return std::nullopt;
            return number;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
            return std::nullopt;
        }
        return std::nullopt;
    }

    // `index` < 0 reads the singular field, otherwise element `index` of the repeated one.
    Value get(const Message& message, const FieldDescriptor* field, int index)
    {
        const Reflection* r = message.GetReflection();
        const bool one = index < 0;
        switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_BOOL:
            return one ? r->GetBool(message, field) : r->GetRepeatedBool(message, field, index);
        case FieldDescriptor::CPPTYPE_INT32:
            return one ? r->GetInt32(message, field) : r->GetRepeatedInt32(message, field, index);
        case FieldDescriptor::CPPTYPE_INT64:
            return one ? r->GetInt64(message, field) : r->GetRepeatedInt64(message, field, index);
        case FieldDescriptor::CPPTYPE_UINT32:
            return one ? r->GetUInt32(message, field) : r->GetRepeatedUInt32(message, field, index);
        case FieldDescriptor::CPPTYPE_UINT64:
            return one ? r->GetUInt64(message, field) : r->GetRepeatedUInt64(message, field, index);
        case FieldDescriptor::CPPTYPE_FLOAT:
            return one ? r->GetFloat(message, field) : r->GetRepeatedFloat(message, field, index);
        case FieldDescriptor::CPPTYPE_DOUBLE:
            return one ? r->GetDouble(message, field) : r->GetRepeatedDouble(message, field, index);
        case FieldDescriptor::CPPTYPE_STRING:
            return one ? r->GetString(message, field) : r->GetRepeatedString(message, field, index);
        case FieldDescriptor::CPPTYPE_ENUM:
            // The plain number is read, since decoded data may hold one that the enum does not
            // list and that has no value descriptor.
            return static_cast<int32_t>(one ? r->GetEnumValue(message, field)
                                            : r->GetRepeatedEnumValue(message, field, index));
        // Message fields must be handled before calling, as readField and copyField do; running
        // past the switch is undefined behaviour.
        case FieldDescriptor::CPPTYPE_MESSAGE:
            break;
        }
        Q_UNREACHABLE();
    }

    // Sets the singular field, or appends to the repeated one.
    void put(Message& message, const FieldDescriptor* field, const Value& value)
    {
        const Reflection* r = message.GetReflection();
        const bool add = field->is_repeated();
        // The alternative held by `value` picks the setter, so it must fit the field's C++ type;
        // reflection treats a mismatch as a fatal error, not as one a caller can catch.
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, bool>) {
                    add ? r->AddBool(&message, field, v) : r->SetBool(&message, field, v);
                } else if constexpr (std::is_same_v<T, int32_t>) {
                    // int32_t carries both plain integers and enum numbers, so only the field can
                    // tell which setter applies.
                    if (field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM)
                        add ? r->AddEnumValue(&message, field, v)
                            : r->SetEnumValue(&message, field, v);
                    else
                        add ? r->AddInt32(&message, field, v) : r->SetInt32(&message, field, v);
                } else if constexpr (std::is_same_v<T, int64_t>) {
                    add ? r->AddInt64(&message, field, v) : r->SetInt64(&message, field, v);
                } else if constexpr (std::is_same_v<T, uint32_t>) {
                    add ? r->AddUInt32(&message, field, v) : r->SetUInt32(&message, field, v);
                } else if constexpr (std::is_same_v<T, uint64_t>) {
                    add ? r->AddUInt64(&message, field, v) : r->SetUInt64(&message, field, v);
                } else if constexpr (std::is_same_v<T, float>) {
                    add ? r->AddFloat(&message, field, v) : r->SetFloat(&message, field, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    add ? r->AddDouble(&message, field, v) : r->SetDouble(&message, field, v);
                } else {
                    add ? r->AddString(&message, field, v) : r->SetString(&message, field, v);
                }
            },
            value);
    }

    // The casts pin the QVariant types whatever the platform's typedefs are: int64_t is `long` on
    // some platforms and would otherwise arrive as Long instead of LongLong. In a text field,
    // bytes that are not valid UTF-8 become replacement characters.
    QVariant toVariant(const FieldDescriptor* field, const Value& value)
    {
        return std::visit(
            [&](const auto& v) -> QVariant {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, int32_t>)
                    return QVariant(int(v));
                else if constexpr (std::is_same_v<T, int64_t>)
                    return QVariant(qlonglong(v));
                else if constexpr (std::is_same_v<T, uint32_t>)
                    return QVariant(uint(v));
                else if constexpr (std::is_same_v<T, uint64_t>)
                    return QVariant(qulonglong(v));
                else if constexpr (std::is_same_v<T, std::string>)
                    return field->type() == FieldDescriptor::TYPE_BYTES
                        ? QVariant(QByteArray::fromStdString(v))
                        : QVariant(QString::fromStdString(v));
                else
                    return QVariant(v);
            },
            value);
    }

    // QString and QByteArray are ruled out first, so that a text never counts as a list of its
    // characters. Other types that can be viewed as a sequence, such as QVariantList or
    // QStringList, are accepted.
    bool isList(const QVariant& value)
    {
        const QMetaType type = value.metaType();
        if (type == QMetaType::fromType<QString>() || type == QMetaType::fromType<QByteArray>())
            return false;
        return QMetaType::canView(type, QMetaType::fromType<QSequentialIterable>());
    }

} // namespace

const google::protobuf::Descriptor* messageType(QStringView fullName)
{
    // The match is on the full name with its package and outer messages; "LoRaConfig" alone finds
    // nothing.
    return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
        fullName.toString().toStdString());
}

// `type` must not be null. Descriptors list fields in declaration order, which need not follow the
// tags, hence the sort: tags declared as 1, 5, 3 come out as 1, 3, 5. Each entry keeps its
// descriptor, which can go straight to readField or writeField without another name search.
QList<FieldInfo> fieldsOf(const google::protobuf::Descriptor* type)
{
    QList<FieldInfo> fields;
    fields.reserve(type->field_count());
    for (int i = 0; i < type->field_count(); ++i) {
        const auto* field = type->field(i);
        fields.append({ fieldText(field), field->number(), field->type(), typeText(field),
            field->is_repeated(), field->is_packed(), oneofText(field), field });
    }
    std::sort(fields.begin(), fields.end(),
        [](const FieldInfo& a, const FieldInfo& b) { return a.tag < b.tag; });
    return fields;
}

// Scans the fields one by one for an exact, case-sensitive match, so "ignore_incoming" does not
// find a field whose json name is "ignoreIncoming".
const google::protobuf::FieldDescriptor* findField(
    const google::protobuf::Descriptor* type, QStringView name)
{
    for (int i = 0; i < type->field_count(); ++i) {
        const auto* field = type->field(i);
        if (name == QLatin1StringView(field->json_name()))
            return field;
    }
    return nullptr;
}

bool hasField(const google::protobuf::Message& message, QStringView name)
{
    const auto* field = requireField(message, name);
    const Reflection* r = message.GetReflection();
    // Reflection's HasField is valid for singular fields only. A singular field without presence
    // tracking counts as set only when its value differs from zero or empty.
    return field->is_repeated() ? r->FieldSize(message, field) > 0 : r->HasField(message, field);
}

// Works for every kind of field, nested messages and lists included. The name is resolved before
// ClearField is entered, so an unknown one changes nothing.
void clearField(google::protobuf::Message& message, QStringView name)
{
    message.GetReflection()->ClearField(&message, requireField(message, name));
}

QVariant readField(const google::protobuf::Message& message, QStringView name)
{
    return readField(message, requireField(message, name));
}

// `field` must belong to the type of `message`. Message fields, singular or repeated, are refused
// up front, which keeps get away from its unreachable end.
QVariant readField(
    const google::protobuf::Message& message, const google::protobuf::FieldDescriptor* field)
{
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
        throw FieldAccessError(u"поле %1 сообщения %2 — вложенное сообщение, а не значение"_s.arg(
            fieldText(field), typeNameOf(message)));
    }
    if (!field->is_repeated())
        return toVariant(field, get(message, field, -1));
    // An empty repeated field gives an empty list, not an invalid QVariant.
    const int count = message.GetReflection()->FieldSize(message, field);
    QVariantList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(toVariant(field, get(message, field, i)));
    return list;
}

void writeField(google::protobuf::Message& message, QStringView name, const QVariant& value)
{
    writeField(message, requireField(message, name), value);
}

// `field` must belong to the type of `message`. An invalid QVariant is refused and does not clear
// the field; clearField is there for that.
void writeField(google::protobuf::Message& message, const google::protobuf::FieldDescriptor* field,
    const QVariant& value)
{
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
        refuse(field, value);
    // Conversion comes before put, so a refusal leaves the old value in place. A list given to a
    // singular field ends here too, as convert accepts none.
    if (!field->is_repeated()) {
        const auto converted = convert(field, value);
        if (!converted)
            refuse(field, value);
        put(message, field, *converted);
        return;
    }
    // A single value is not wrapped into a list: a repeated uint32 field refuses 5 but takes a
    // list holding 5.
    if (!isList(value))
        refuse(field, value);
    // Every element is checked before the list is touched, so a refusal changes nothing.
    std::vector<Value> elements;
    // The error names the offending element, not the list. Writing 1, -1, 3 to a repeated uint32
    // field stops at -1 with the old elements still in place.
    for (const QVariant& element : value.value<QSequentialIterable>()) {
        auto converted = convert(field, element);
        if (!converted)
            refuse(field, element);
        elements.push_back(std::move(*converted));
    }
    // put appends to a repeated field, so the old elements have to go first. An empty list simply
    // leaves the field empty.
    message.GetReflection()->ClearField(&message, field);
    for (const Value& element : elements)
        put(message, field, element);
}

const google::protobuf::Message& messageField(
    const google::protobuf::Message& message, QStringView name)
{
    // The reference points into `message`, or to the type's shared default instance when the field
    // is not set, so it must not be used after `message` is destroyed or the field is replaced.
    return message.GetReflection()->GetMessage(message, requireMessageField(message, name));
}

google::protobuf::Message& mutableMessageField(google::protobuf::Message& message, QStringView name)
{
    // The nested message stays owned by `message`. Switching a oneof to this member destroys the
    // one set before, so references taken to that one are no longer valid.
    return *message.GetReflection()->MutableMessage(&message, requireMessageField(message, name));
}

void setMessageField(
    google::protobuf::Message& message, QStringView name, const google::protobuf::Message& value)
{
    const auto* field = requireMessageField(message, name);
    // Checked before MutableMessage, which would already set the field and drop another member of
    // its oneof. CopyFrom then replaces the old content and does not merge into it.
    if (field->message_type() != value.GetDescriptor()) {
        throw FieldAccessError(u"поле %1 ждёт сообщение %2, а не %3"_s.arg(
            fieldText(field), typeText(field), typeNameOf(value)));
    }
    message.GetReflection()->MutableMessage(&message, field)->CopyFrom(value);
}

// Values travel as Value, not as QVariant, so a text with invalid UTF-8 is copied byte for byte,
// and so is an enum number that writeField would refuse as unlisted.
void copyField(
    const google::protobuf::Message& from, google::protobuf::Message& to, QStringView name)
{
    // One descriptor serves both messages below, which is valid only when they share a type.
    if (from.GetDescriptor() != to.GetDescriptor()) {
        throw FieldAccessError(
            u"сообщения разных типов: %1 и %2"_s.arg(typeNameOf(from), typeNameOf(to)));
    }
    // Resolved ahead of the self-copy test, so a wrong name raises even when both messages are the
    // same object.
    const auto* field = requireField(from, name);
    // A field copied onto itself stays as it is; the list path below would clear it first.
    if (&from == &to)
        return;
    const Reflection* r = from.GetReflection();
    if (field->is_repeated()) {
        // The loop appends, so the target is emptied first: copying 1, 2 over 7 gives 1, 2 and not
        // 7, 1, 2.
        r->ClearField(&to, field);
        const int count = r->FieldSize(from, field);
        for (int i = 0; i < count; ++i) {
            if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
                r->AddMessage(&to, field)->CopyFrom(r->GetRepeatedMessage(from, field, i));
            else
                put(to, field, get(from, field, i));
        }
        return;
    }
    // Reading an unset field yields its default, and putting that default would mark a field with
    // presence tracking as set; hence the separate branch.
    if (!r->HasField(from, field)) {
        // Clearing a oneof member that is not the set one leaves the other member alone.
        r->ClearField(&to, field);
        return;
    }
    if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE)
        r->MutableMessage(&to, field)->CopyFrom(r->GetMessage(from, field));
    else
        put(to, field, get(from, field, -1));
}

} // namespace korvane::proto
