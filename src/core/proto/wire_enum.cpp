/*
 * Recovers the number of a singular enum field from three places in turn: the parsed field, the
 * unknown fields and the schema default.
 */
#include "core/proto/wire_enum.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>

#include <QtGlobal>

#include <cstdint>

namespace korvane::proto {

int wireEnumNumber(const google::protobuf::Message& message, int fieldNumber)
{
    const google::protobuf::FieldDescriptor* field
        = message.GetDescriptor()->FindFieldByNumber(fieldNumber);
    Q_ASSERT(field && field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_ENUM
        && !field->is_repeated());
    const google::protobuf::Reflection* reflection = message.GetReflection();
    if (reflection->HasField(message, field))
        return reflection->GetEnumValue(message, field);
    const google::protobuf::UnknownFieldSet& unknown = reflection->GetUnknownFields(message);
    // Runs backwards so that the last unknown entry wins: 70 followed by 90 under this field
    // number gives 90.
    for (int i = unknown.field_count() - 1; i >= 0; --i) {
        const google::protobuf::UnknownField& entry = unknown.field(i);
        // The type is tested before varint() is called, because that accessor is valid only for
        // varint entries.
        if (entry.number() == fieldNumber
            && entry.type() == google::protobuf::UnknownField::TYPE_VARINT)
            // An enum travels as an int32 varint: negative numbers fill all 64 bits.
            return static_cast<std::int32_t>(entry.varint());
    }
    return field->default_value_enum()->number();
}

} // namespace korvane::proto
