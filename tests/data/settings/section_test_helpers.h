#pragma once

#include "core/proto/message_codec.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/field_spec.h"

#include <QList>
#include <QStringList>

#include <google/protobuf/unknown_field_set.h>

#include <memory>
#include <stdexcept>

// Reading a section's field list and building stored messages as a radio sends them.
namespace korvane::test {

inline QStringList keysOf(const FieldList& fields)
{
    QStringList keys;
    for (const auto& field : fields)
        keys << field->key();
    return keys;
}

inline QList<qint64> valuesOf(const QList<ChoiceOption>& options)
{
    QList<qint64> values;
    for (const ChoiceOption& option : options)
        values << option.value;
    return values;
}

inline QStringList labelsOf(const QList<ChoiceOption>& options)
{
    QStringList labels;
    for (const ChoiceOption& option : options)
        labels << option.label;
    return labels;
}

// The label of the option with `value`; empty when none has it.
inline QString labelFor(const QList<ChoiceOption>& options, qint64 value)
{
    for (const ChoiceOption& option : options) {
        if (option.value == value)
            return option.label;
    }
    return {};
}

// Shared with the list, so that a field of a list built in place outlives the list.
inline std::shared_ptr<const FieldSpec> fieldOf(const FieldList& fields, const QString& key)
{
    for (const auto& field : fields) {
        if (field->key() == key)
            return field;
    }
    throw std::logic_error("no such field: " + key.toStdString());
}

inline std::shared_ptr<const ChoiceFieldSpec> choiceOf(const FieldList& fields, const QString& key)
{
    auto choice = std::dynamic_pointer_cast<const ChoiceFieldSpec>(fieldOf(fields, key));
    if (!choice)
        throw std::logic_error("not a choice: " + key.toStdString());
    return choice;
}

// `message` after a trip over the wire, as the configuration cache holds it.
template <class M> M reencoded(const M& message)
{
    return proto::fromBuffer<M>(proto::toBuffer(message));
}

// `message` whose enum field `tag` carries `number`, as a radio with newer firmware sends a value
// the schema does not list.
template <class M> M withWireEnum(M message, int tag, quint64 number)
{
    message.GetReflection()->ClearField(&message, M::descriptor()->FindFieldByNumber(tag));
    message.GetReflection()->MutableUnknownFields(&message)->AddVarint(tag, number);
    return reencoded(message);
}

// `message` with a field of a newer schema at tag 999.
template <class M> M withNewerField(M message)
{
    message.GetReflection()->MutableUnknownFields(&message)->AddLengthDelimited(
        999, "from newer firmware");
    return reencoded(message);
}

// The unknown field that withNewerField added is still there, alone.
template <class M> bool keepsNewerField(const M& message)
{
    const auto& unknown = message.GetReflection()->GetUnknownFields(message);
    return unknown.field_count() == 1 && unknown.field(0).number() == 999
        && unknown.field(0).length_delimited() == "from newer firmware";
}

} // namespace korvane::test
