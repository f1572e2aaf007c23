/*
 * Copies table-listed fields between a protobuf message and a section's values map, and offers
 * tolerant lookups for the hooks. readInto and writeFrom walk a KeyField table alike, so with the
 * same table each key the first one fills is the key the second one demands.
 */
#include "data/settings/section_keys.h"

#include "data/settings/field_values.h"
#include "data/settings/section_fields.h"

#include <limits>

namespace korvane::section_keys {

void readInto(
    QVariantMap& values, const google::protobuf::Message& message, std::span<const KeyField> keys)
{
    for (const KeyField& entry : keys) {
        values.insert(
            QString::fromUtf16(entry.key), section_fields::read(message, QStringView(entry.field)));
    }
}

void writeFrom(
    google::protobuf::Message& message, const QVariantMap& values, std::span<const KeyField> keys)
{
    // An entry that raises ends the loop with the earlier entries already set in `message`, so a
    // caller that needs all or nothing passes a copy.
    for (const KeyField& entry : keys) {
        section_fields::write(message, QStringView(entry.field),
            section_fields::take(values, QString::fromUtf16(entry.key)),
            QString::fromUtf16(entry.label));
    }
}

QStringList fieldNames(std::span<const KeyField> keys)
{
    QStringList names;
    for (const KeyField& entry : keys)
        names << QString::fromUtf16(entry.field);
    return names;
}

qint64 integer(const QVariantMap& values, const QString& key, qint64 fallback)
{
    // The bounds span the whole qint64 range, so no integer is turned into `fallback` because of
    // its size.
    return field_values::integer(
        values.value(key), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())
        .value_or(fallback);
}

bool boolean(const QVariantMap& values, const QString& key) { return values.value(key).toBool(); }

QString text(const QVariantMap& values, const QString& key) { return values.value(key).toString(); }

std::optional<QString> labelIn(const QList<ChoiceOption>& table, qint64 value)
{
    for (const ChoiceOption& row : table) {
        if (row.value == value)
            return row.label;
    }
    return std::nullopt;
}

} // namespace korvane::section_keys
