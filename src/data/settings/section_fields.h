#pragma once

#include "korvane_app_export.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantMap>

#include <google/protobuf/message.h>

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

} // namespace korvane::section_fields
