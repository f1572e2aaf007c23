#pragma once

#include "data/settings/choice_option.h"
#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <google/protobuf/message.h>

#include <optional>
#include <span>

// The plain keys of a section's values map: a key that edits one message field unchanged, read
// and written in the order of the section's table. Sections spell out only their special rules
// (derived switches, packed addresses, bit sets) and leave the rest to these helpers.
namespace korvane::section_keys {

// One key of the values map and the message field (json name) it edits.
struct KeyField {
    const char16_t* key;
    const char16_t* field;
    const char16_t* label; // named in the error of a value apply cannot write
};

// Each field's value under its key (see section_fields::read).
KORVANE_APP_EXPORT void readInto(
    QVariantMap& values, const google::protobuf::Message& message, std::span<const KeyField> keys);

// Each field set from its key, in table order; a missing key or a value the field cannot take
// raises (see section_fields::take and write).
KORVANE_APP_EXPORT void writeFrom(
    google::protobuf::Message& message, const QVariantMap& values, std::span<const KeyField> keys);

// The fields' json names, for a section's editedFields().
KORVANE_APP_EXPORT QStringList fieldNames(std::span<const KeyField> keys);

// The integer under `key`, `fallback` when there is none. Values are canonical in a form, but the
// hooks (visibility, options, check) also see maps built elsewhere.
KORVANE_APP_EXPORT qint64 integer(
    const QVariantMap& values, const QString& key, qint64 fallback = 0);
// The switch under `key`; false when there is none.
KORVANE_APP_EXPORT bool boolean(const QVariantMap& values, const QString& key);
// The text under `key`; empty when there is none.
KORVANE_APP_EXPORT QString text(const QVariantMap& values, const QString& key);

// The label of `value` in `table`, none when no row has it.
KORVANE_APP_EXPORT std::optional<QString> labelIn(const QList<ChoiceOption>& table, qint64 value);

} // namespace korvane::section_keys
