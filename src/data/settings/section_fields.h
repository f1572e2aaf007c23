#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVariantMap>

#include <google/protobuf/message.h>

#include <span>

// Moving values between a configuration section's message and its form values map by the
// message's field names (json names, "sx126xRxBoostedGain"), in the values' canonical shapes
// (see FieldSpec): what read() gives is what the form keeps, compares and hands back to write().
namespace korvane::section_fields {

// The form value of the singular field `name`: a bool; a qint64 for every integer type and for an
// enum (the number the radio sent, also one the schema does not list, see proto::wireEnumNumber);
// a double for a real number, a float as the double of its shortest decimal text (869.525, not
// 869.5250244140625), which write() turns back into the same float; a QString for a text; a
// QByteArray for bytes. Raises FieldAccessError for a field the message type lacks.
KORVANE_APP_EXPORT QVariant read(const google::protobuf::Message& message, QStringView name);

// Sets the singular field `name` from the form value `value`. An enum number the schema does not
// list raises SectionValueError naming the field's `label`; a value the field cannot hold exactly
// raises FieldAccessError; either way the message stays unchanged. Whatever the message kept as
// unknown data under the field's tag (an unlisted enum number) is dropped: it would travel after
// the new value and the radio would take it instead.
KORVANE_APP_EXPORT void write(google::protobuf::Message& message, QStringView name,
    const QVariant& value, const QString& label);

// The value of `key`. apply needs every key that read wrote; a map without it is a caller's
// mistake and raises Error instead of writing a default to the radio.
KORVANE_APP_EXPORT QVariant take(const QVariantMap& values, const QString& key);

// Sets the singular enum field `name` to the number `value` when the enum lists it, and gives
// true. For a number it does not list the message keeps what it holds, an unlisted number the
// radio sent included, and gives false: for the sections that keep the stored value rather than
// refuse the save. A value that is no number, or a field that is no enum, raises
// FieldAccessError.
KORVANE_APP_EXPORT bool writeListed(
    google::protobuf::Message& message, QStringView name, const QVariant& value);

// A key of a section's values map that is the json name of the message field it edits unchanged;
// the label names the field in the error of a value write() refuses.
struct Mirrored {
    const char16_t* name;
    const char16_t* label;
};

// Puts each field's value (read()) under its name.
KORVANE_APP_EXPORT void readMirrored(QVariantMap& values, const google::protobuf::Message& message,
    std::span<const Mirrored> fields);
// Sets each field from the value under its name (take(), then write()), in the given order.
KORVANE_APP_EXPORT void writeMirrored(google::protobuf::Message& message, const QVariantMap& values,
    std::span<const Mirrored> fields);
KORVANE_APP_EXPORT QStringList namesOf(std::span<const Mirrored> fields);

// For the hooks and predicates, which also see maps built elsewhere than by read(): whether the
// switch `key` is on, and the integer under `key` (`fallback` when it holds none).
KORVANE_APP_EXPORT bool isOn(const QVariantMap& values, const QString& key);
KORVANE_APP_EXPORT qint64 integerOf(
    const QVariantMap& values, const QString& key, qint64 fallback = 0);

} // namespace korvane::section_fields
