#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

// By-name access to the fields of any protocol message through reflection. Names are the json
// names of the schema ("ignoreIncoming", "sx126xRxBoostedGain", "hasPKC"). Values travel as
// QVariant: bool; int (int32, sint32, sfixed32); uint (uint32, fixed32); qlonglong (64-bit
// signed); qulonglong (64-bit unsigned); float; double; QString (string); QByteArray (bytes);
// int for an enum (its number; a name text is also accepted when writing); QVariantList for a
// repeated field of these. Message-typed fields go through messageField, mutableMessageField,
// setMessageField and copyField.
//
// Writing never narrows: a value the field cannot hold exactly as that type (2^32 into uint32, a
// fraction into an integer, an enum number the enum does not list, a text into a number, a
// finite number beyond the float range) is refused with FieldAccessError and the message stays
// unchanged, also for a list in which one element is refused.
namespace korvane::proto {

struct FieldInfo {
    QString name; // json name
    int tag = 0;
    google::protobuf::FieldDescriptor::Type type = google::protobuf::FieldDescriptor::TYPE_INT32;
    QString typeName; // "uint32", "float", ... or the full name of the enum or message type
    bool repeated = false;
    bool packed = false;
    QString oneof; // lower-camel name of the oneof holding the field; empty when none
    const google::protobuf::FieldDescriptor* descriptor = nullptr;
};

// The message type with the full name `fullName` ("meshtastic.Config.LoRaConfig"); nullptr when
// no compiled schema file declares it.
KORVANE_APP_EXPORT const google::protobuf::Descriptor* messageType(QStringView fullName);

// Every field of `type` in tag order.
KORVANE_APP_EXPORT QList<FieldInfo> fieldsOf(const google::protobuf::Descriptor* type);
template <class M> QList<FieldInfo> fieldsOf() { return fieldsOf(M::descriptor()); }

// The field whose json name is `name`; nullptr when the type has none.
KORVANE_APP_EXPORT const google::protobuf::FieldDescriptor* findField(
    const google::protobuf::Descriptor* type, QStringView name);

// Each of the following raises FieldAccessError when the message type has no field `name`.

// Set (singular) or non-empty (repeated).
KORVANE_APP_EXPORT bool hasField(const google::protobuf::Message& message, QStringView name);
KORVANE_APP_EXPORT void clearField(google::protobuf::Message& message, QStringView name);

// The value, or the field's default when it is not set (reading does not set it).
KORVANE_APP_EXPORT QVariant readField(const google::protobuf::Message& message, QStringView name);
KORVANE_APP_EXPORT QVariant readField(
    const google::protobuf::Message& message, const google::protobuf::FieldDescriptor* field);

// Sets the field (a repeated field takes a list and replaces its elements).
KORVANE_APP_EXPORT void writeField(
    google::protobuf::Message& message, QStringView name, const QVariant& value);
KORVANE_APP_EXPORT void writeField(google::protobuf::Message& message,
    const google::protobuf::FieldDescriptor* field, const QVariant& value);

// A singular message-typed field: its value, an empty message of its type when it is not set.
KORVANE_APP_EXPORT const google::protobuf::Message& messageField(
    const google::protobuf::Message& message, QStringView name);
// Sets the field (clearing the other members of its oneof) and returns it for editing.
KORVANE_APP_EXPORT google::protobuf::Message& mutableMessageField(
    google::protobuf::Message& message, QStringView name);
// Sets the field to a copy of `value`, which must be of the field's message type.
KORVANE_APP_EXPORT void setMessageField(
    google::protobuf::Message& message, QStringView name, const google::protobuf::Message& value);

// Makes field `name` of `to` what it is in `from` (same message type): copied when set there,
// cleared when not. Works for every kind of field, messages and lists included.
KORVANE_APP_EXPORT void copyField(
    const google::protobuf::Message& from, google::protobuf::Message& to, QStringView name);

} // namespace korvane::proto
