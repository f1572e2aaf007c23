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

// The single row of `my_node` (`id` 0): the connected radio's own node and its encoded device
// metadata. An immutable value: equal when every field is equal, byte arrays compared by content.
class KORVANE_APP_EXPORT MyNodeRecord {
public:
    // The fields in column order; rows are built from them.
    struct Fields {
        qint64 id = 0;
        qint64 myNodeNum = 0;
        qint64 rebootCount = 0;
        QString firmwareVersion {};
        std::optional<QByteArray> metadata {};

        bool operator==(const Fields&) const = default;
    };

    MyNodeRecord() = default;
    explicit MyNodeRecord(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    qint64 id() const { return m_fields.id; }
    qint64 myNodeNum() const { return m_fields.myNodeNum; }
    qint64 rebootCount() const { return m_fields.rebootCount; }
    const QString& firmwareVersion() const { return m_fields.firmwareVersion; }
    const std::optional<QByteArray>& metadata() const { return m_fields.metadata; }
    const Fields& fields() const { return m_fields; }

    // Stored values keyed by SQL column name: NOT NULL columns always, nullable ones when set.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    // Diagnostic text: "MyNodeRecord(field: value, ...)".
    QString toString() const;
    // A JSON object keyed by field name, in column order.
    QByteArray toJson() const;

    bool operator==(const MyNodeRecord&) const = default;

private:
    Fields m_fields;
};

KORVANE_APP_EXPORT size_t qHash(const MyNodeRecord& row, size_t seed = 0);

// Partial row of `my_node`; writers always give `id` 0. Each slot is absent or given; writing the
// partial row writes exactly its given columns.
struct KORVANE_APP_EXPORT MyNodeCompanion {
    ColumnSlot<qint64> id {};
    ColumnSlot<qint64> myNodeNum {};
    ColumnSlot<qint64> rebootCount {};
    ColumnSlot<QString> firmwareVersion {};
    ColumnSlot<std::optional<QByteArray>> metadata {};

    // The insert form: the required columns, and optionally others given in `others`.
    static MyNodeCompanion insert(qint64 myNodeNum);
    static MyNodeCompanion insert(qint64 myNodeNum, MyNodeCompanion others);
    // A copy with the slots given in `changes` replaced; the others keep their state.
    MyNodeCompanion copyWith(const MyNodeCompanion& changes) const;
    // The given columns in stored form, in column order.
    ColumnWrites toColumns() const;
    QString toString() const;
};

// The `my_node` table: primary key `id` (the row id). Describes the columns, reads rows and checks
// partial rows before they are written.
class KORVANE_APP_EXPORT MyNodeTable {
public:
    using Row = MyNodeRecord;
    using Companion = MyNodeCompanion;

    static constexpr ColumnInfo id { .table = "my_node",
        .name = "id",
        .field = "id",
        .kind = ValueKind::Integer,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo myNodeNum {
        .table = "my_node", .name = "my_node_num", .field = "myNodeNum", .kind = ValueKind::Integer
    };
    static constexpr ColumnInfo rebootCount { .table = "my_node",
        .name = "reboot_count",
        .field = "rebootCount",
        .kind = ValueKind::Integer,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo firmwareVersion { .table = "my_node",
        .name = "firmware_version",
        .field = "firmwareVersion",
        .kind = ValueKind::Text,
        .defaultValue = SqlDefault::ofText("") };
    static constexpr ColumnInfo metadata { .table = "my_node",
        .name = "metadata",
        .field = "metadata",
        .kind = ValueKind::Bytes,
        .nullable = true };

    MyNodeTable() = default;

    static const TableInfo& info();
    const QString& actualTableName() const { return info().name(); }
    // The name under which queries address the table: its alias, else its SQL name.
    const QString& aliasedName() const { return m_alias.isEmpty() ? info().name() : m_alias; }
    // The same table addressed under another name (for example "excluded").
    MyNodeTable createAlias(QString alias) const;

    // Reads one result row by column name ("prefix.column" when a prefix is given); fails
    // with RowReadError when a value cannot be read.
    MyNodeRecord map(const ResultRow& row, QStringView tablePrefix = {}) const;
    // Refuses (RowValidationError) a NULL given to a NOT NULL column and, on insert, a
    // missing required column.
    void validateIntegrity(const MyNodeCompanion& row, bool isInserting) const;

private:
    QString m_alias;
};

} // namespace korvane
