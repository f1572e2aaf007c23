#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <optional>

// Which member of a oneof is set, as a case enumeration: one value per member, named as the
// member field (its json name), ordered by tag, followed by "notSet". The generic form works on
// any message through reflection; the typed form maps a C++ enum class onto one oneof:
//
//     enum class Config_PayloadVariant { device, position, ..., deviceUi, notSet };
//     template<> struct OneofCaseTraits<Config_PayloadVariant> {
//         using Message = meshtastic::Config;
//         static constexpr const char* oneof = "payload_variant";
//     };
//
// after which whichCase<Config_PayloadVariant>(config), caseName(value) and
// caseFromName<Config_PayloadVariant>(u"lora") work. The enumerators must list the members in
// tag order with notSet last; the tests of each case enumeration check that against the schema.
namespace korvane::proto {

struct OneofCase {
    QString name; // the member's field name, or "notSet"
    int position = 0; // rank of the member by tag from 0; the member count for notSet
    int tag = 0; // the member's tag; 0 for notSet

    friend bool operator==(const OneofCase&, const OneofCase&) = default;
};

// The oneof named `name`, by its lower-camel name ("payloadVariant") or its schema name
// ("payload_variant"); nullptr when the type has none.
KORVANE_APP_EXPORT const google::protobuf::OneofDescriptor* findOneof(
    const google::protobuf::Descriptor* type, QStringView name);

// The set member of `oneof` in `message` (whose type must contain it).
KORVANE_APP_EXPORT OneofCase oneofCase(
    const google::protobuf::Message& message, const google::protobuf::OneofDescriptor* oneof);
// Same, by oneof name; raises FieldAccessError when the message type has no such oneof.
KORVANE_APP_EXPORT OneofCase oneofCase(
    const google::protobuf::Message& message, QStringView oneofName);
// Only the position, without building texts (the fast path of whichCase).
KORVANE_APP_EXPORT int oneofCasePosition(
    const google::protobuf::Message& message, const google::protobuf::OneofDescriptor* oneof);
// The member names in tag order followed by "notSet".
KORVANE_APP_EXPORT QStringList oneofCaseNames(const google::protobuf::OneofDescriptor* oneof);

// Specialised for each typed case enumeration: `Message` and the schema name of the oneof.
template <class E> struct OneofCaseTraits;

namespace detail {
    template <class E> const google::protobuf::OneofDescriptor* oneofOf()
    {
        static const auto* const oneof
            = OneofCaseTraits<E>::Message::descriptor()->FindOneofByName(OneofCaseTraits<E>::oneof);
        return oneof;
    }
} // namespace detail

template <class E> E whichCase(const typename OneofCaseTraits<E>::Message& message)
{
    return static_cast<E>(oneofCasePosition(message, detail::oneofOf<E>()));
}

// The member name of a case value ("lora", "notSet").
template <class E> QString caseName(E value)
{
    static const QStringList names = oneofCaseNames(detail::oneofOf<E>());
    return names.value(static_cast<int>(value));
}

// The case value whose name is `name`, or nothing.
template <class E> std::optional<E> caseFromName(QStringView name)
{
    static const QStringList names = oneofCaseNames(detail::oneofOf<E>());
    const auto index = names.indexOf(name);
    if (index < 0)
        return std::nullopt;
    return static_cast<E>(index);
}

} // namespace korvane::proto
