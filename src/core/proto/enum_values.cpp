/*
 * Does the descriptor work behind the enum templates, which supply the descriptor of their type
 * and share this code. Each function dereferences the descriptor directly, so it must not be null.
 */
#include "core/proto/enum_values.h"

namespace korvane::proto {

QString enumValueName(const google::protobuf::EnumDescriptor* type, int number)
{
    // Where several names share a number, protobuf returns the one defined first.
    const auto* value = type->FindValueByNumber(number);
    return value ? QString::fromStdString(value->name()) : QString();
}

std::optional<int> enumValueNumber(const google::protobuf::EnumDescriptor* type, QStringView name)
{
    const auto* value = type->FindValueByName(name.toString().toStdString());
    if (value == nullptr)
        return std::nullopt;
    return value->number();
}

QList<EnumValueInfo> enumValues(const google::protobuf::EnumDescriptor* type)
{
    QList<EnumValueInfo> values;
    values.reserve(type->value_count());
    // Walks by index, since value numbers may have gaps or repeat; aliases each get an entry.
    for (int i = 0; i < type->value_count(); ++i) {
        const auto* value = type->value(i);
        values.append({ QString::fromStdString(value->name()), value->number() });
    }
    return values;
}

} // namespace korvane::proto
