#pragma once

#include "data/database/column_info.h"
#include "data/database/column_slot.h"
#include "data/database/column_write.h"
#include "data/database/result_row.h"
#include "data/database/sql_value.h"
#include "data/database/table_info.h"
#include "korvane_app_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace korvane {

// One row of `app_settings`: a setting's dotted key and its value text. An immutable value: equal
// when every field is equal, byte arrays compared by content.
class KORVANE_APP_EXPORT AppSetting {
public:
    // The fields in column order; rows are built from them.
    struct Fields {
        QString key {};
        QString value {};

        bool operator==(const Fields&) const = default;
    };

    AppSetting() = default;
    explicit AppSetting(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    const QString& key() const { return m_fields.key; }
    const QString& value() const { return m_fields.value; }
    const Fields& fields() const { return m_fields; }

    // Stored values keyed by SQL column name: NOT NULL columns always, nullable ones when set.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    // Diagnostic text: "AppSetting(field: value, ...)".
    QString toString() const;
    // A JSON object keyed by field name, in column order.
    QByteArray toJson() const;

    bool operator==(const AppSetting&) const = default;

private:
    Fields m_fields;
};

KORVANE_APP_EXPORT size_t qHash(const AppSetting& row, size_t seed = 0);

// Partial row of `app_settings`. Each slot is absent or given; writing the partial row writes
// exactly its given columns.
struct KORVANE_APP_EXPORT AppSettingsCompanion {
    ColumnSlot<QString> key {};
    ColumnSlot<QString> value {};

    // The insert form: the required columns.
    static AppSettingsCompanion insert(QString key, QString value);
    // A copy with the slots given in `changes` replaced; the others keep their state.
    AppSettingsCompanion copyWith(const AppSettingsCompanion& changes) const;
    // The given columns in stored form, in column order.
    ColumnWrites toColumns() const;
    QString toString() const;
};

// The `app_settings` table: primary key `key`. Describes the columns, reads rows and checks partial
// rows before they are written.
class KORVANE_APP_EXPORT AppSettingsTable {
public:
    using Row = AppSetting;
    using Companion = AppSettingsCompanion;

    static constexpr ColumnInfo key {
        .table = "app_settings", .name = "key", .field = "key", .kind = ValueKind::Text
    };
    static constexpr ColumnInfo value {
        .table = "app_settings", .name = "value", .field = "value", .kind = ValueKind::Text
    };

    AppSettingsTable() = default;

    static const TableInfo& info();
    const QString& actualTableName() const { return info().name(); }
    // The name under which queries address the table: its alias, else its SQL name.
    const QString& aliasedName() const { return m_alias.isEmpty() ? info().name() : m_alias; }
    // The same table addressed under another name (for example "excluded").
    AppSettingsTable createAlias(QString alias) const;

    // Reads one result row by column name ("prefix.column" when a prefix is given); fails
    // with RowReadError when a value cannot be read.
    AppSetting map(const ResultRow& row, QStringView tablePrefix = {}) const;
    // Refuses (RowValidationError) a NULL given to a NOT NULL column and, on insert, a
    // missing required column.
    void validateIntegrity(const AppSettingsCompanion& row, bool isInserting) const;

private:
    QString m_alias;
};

} // namespace korvane
