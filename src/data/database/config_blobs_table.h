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

// One row of `config_blobs`: a cached configuration section (encoded message) or configuration
// text, by key. An immutable value: equal when every field is equal, byte arrays compared by
// content.
class KORVANE_APP_EXPORT ConfigBlob {
public:
    // The fields in column order; rows are built from them.
    struct Fields {
        QString key {};
        QByteArray data {};
        QDateTime updated {};

        bool operator==(const Fields&) const = default;
    };

    ConfigBlob() = default;
    explicit ConfigBlob(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    const QString& key() const { return m_fields.key; }
    const QByteArray& data() const { return m_fields.data; }
    const QDateTime& updated() const { return m_fields.updated; }
    const Fields& fields() const { return m_fields; }

    // Stored values keyed by SQL column name: NOT NULL columns always, nullable ones when set.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    // Diagnostic text: "ConfigBlob(field: value, ...)".
    QString toString() const;
    // A JSON object keyed by field name, in column order.
    QByteArray toJson() const;

    bool operator==(const ConfigBlob&) const = default;

private:
    Fields m_fields;
};

KORVANE_APP_EXPORT size_t qHash(const ConfigBlob& row, size_t seed = 0);

// Partial row of `config_blobs`. Each slot is absent or given; writing the partial row writes
// exactly its given columns.
struct KORVANE_APP_EXPORT ConfigBlobsCompanion {
    ColumnSlot<QString> key {};
    ColumnSlot<QByteArray> data {};
    ColumnSlot<QDateTime> updated {};

    // The insert form: the required columns.
    static ConfigBlobsCompanion insert(QString key, QByteArray data, QDateTime updated);
    // A copy with the slots given in `changes` replaced; the others keep their state.
    ConfigBlobsCompanion copyWith(const ConfigBlobsCompanion& changes) const;
    // The given columns in stored form, in column order.
    ColumnWrites toColumns() const;
    QString toString() const;
};

// The `config_blobs` table: primary key `key`. Describes the columns, reads rows and checks partial
// rows before they are written.
class KORVANE_APP_EXPORT ConfigBlobsTable {
public:
    using Row = ConfigBlob;
    using Companion = ConfigBlobsCompanion;

    static constexpr ColumnInfo key {
        .table = "config_blobs", .name = "key", .field = "key", .kind = ValueKind::Text
    };
    static constexpr ColumnInfo data {
        .table = "config_blobs", .name = "data", .field = "data", .kind = ValueKind::Bytes
    };
    static constexpr ColumnInfo updated {
        .table = "config_blobs", .name = "updated", .field = "updated", .kind = ValueKind::DateTime
    };

    ConfigBlobsTable() = default;

    static const TableInfo& info();
    const QString& actualTableName() const { return info().name(); }
    // The name under which queries address the table: its alias, else its SQL name.
    const QString& aliasedName() const { return m_alias.isEmpty() ? info().name() : m_alias; }
    // The same table addressed under another name (for example "excluded").
    ConfigBlobsTable createAlias(QString alias) const;

    // Reads one result row by column name ("prefix.column" when a prefix is given); fails
    // with RowReadError when a value cannot be read.
    ConfigBlob map(const ResultRow& row, QStringView tablePrefix = {}) const;
    // Refuses (RowValidationError) a NULL given to a NOT NULL column and, on insert, a
    // missing required column.
    void validateIntegrity(const ConfigBlobsCompanion& row, bool isInserting) const;

private:
    QString m_alias;
};

} // namespace korvane
