#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/generated_enum_reflection.h>

#include <optional>

// Lookup of protocol enum values by number and by name text, for any generated enum type
// (`valueOf<meshtastic::Config_DeviceConfig_Role>(3)`, `nameOf(meshtastic::TELEMETRY_APP)`).
// The names are the contract: the journal, the node list and the stored settings show them.
namespace korvane::proto {

struct EnumValueInfo {
    QString name;
    int number = 0;

    friend bool operator==(const EnumValueInfo&, const EnumValueInfo&) = default;
};

// The name text of the value numbered `number`; empty when the enum lists no such value.
KORVANE_APP_EXPORT QString enumValueName(const google::protobuf::EnumDescriptor* type, int number);
// The number of the value named `name` (exact, case-sensitive); nothing when there is none.
KORVANE_APP_EXPORT std::optional<int> enumValueNumber(
    const google::protobuf::EnumDescriptor* type, QStringView name);
// Every value in declaration order.
KORVANE_APP_EXPORT QList<EnumValueInfo> enumValues(const google::protobuf::EnumDescriptor* type);

// The value numbered `number`, or nothing when the enum lists no value with that number.
template <class E> std::optional<E> valueOf(int number)
{
    if (google::protobuf::GetEnumDescriptor<E>()->FindValueByNumber(number) == nullptr)
        return std::nullopt;
    return static_cast<E>(number);
}

// The name text of `value` exactly as listed ("ROUTER_LATE"); empty for an unlisted number.
template <class E> QString nameOf(E value)
{
    return enumValueName(google::protobuf::GetEnumDescriptor<E>(), static_cast<int>(value));
}

// The value whose name text is `name`, or nothing.
template <class E> std::optional<E> valueFromName(QStringView name)
{
    const auto number = enumValueNumber(google::protobuf::GetEnumDescriptor<E>(), name);
    if (!number)
        return std::nullopt;
    return static_cast<E>(*number);
}

template <class E> QList<EnumValueInfo> enumValues()
{
    return enumValues(google::protobuf::GetEnumDescriptor<E>());
}

} // namespace korvane::proto
