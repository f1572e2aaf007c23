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

// One row of `traceroutes`: a traceroute request and, once `answered`, its encoded route answer in
// `data`. An immutable value: equal when every field is equal, byte arrays compared by content.
class KORVANE_APP_EXPORT TracerouteRecord {
public:
    // The fields in column order; rows are built from them.
    struct Fields {
        qint64 id = 0;
        qint64 requestId = 0;
        qint64 targetNum = 0;
        QDateTime time {};
        QByteArray data {};
        bool answered = false;

        bool operator==(const Fields&) const = default;
    };

    TracerouteRecord() = default;
    explicit TracerouteRecord(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    qint64 id() const { return m_fields.id; }
    qint64 requestId() const { return m_fields.requestId; }
    qint64 targetNum() const { return m_fields.targetNum; }
    const QDateTime& time() const { return m_fields.time; }
    const QByteArray& data() const { return m_fields.data; }
    bool answered() const { return m_fields.answered; }
    const Fields& fields() const { return m_fields; }

    // Stored values keyed by SQL column name: NOT NULL columns always, nullable ones when set.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    // Diagnostic text: "TracerouteRecord(field: value, ...)".
    QString toString() const;
    // A JSON object keyed by field name, in column order.
    QByteArray toJson() const;

    bool operator==(const TracerouteRecord&) const = default;

private:
    Fields m_fields;
};

KORVANE_APP_EXPORT size_t qHash(const TracerouteRecord& row, size_t seed = 0);

// Partial row of `traceroutes`; `answered` left absent takes its default, true. Each slot is absent
// or given; writing the partial row writes exactly its given columns.
struct KORVANE_APP_EXPORT TraceroutesCompanion {
    ColumnSlot<qint64> id {};
    ColumnSlot<qint64> requestId {};
    ColumnSlot<qint64> targetNum {};
    ColumnSlot<QDateTime> time {};
    ColumnSlot<QByteArray> data {};
    ColumnSlot<bool> answered {};

    // The insert form: the required columns, and optionally others given in `others`.
    static TraceroutesCompanion insert(
        qint64 requestId, qint64 targetNum, QDateTime time, QByteArray data);
    static TraceroutesCompanion insert(qint64 requestId, qint64 targetNum, QDateTime time,
        QByteArray data, TraceroutesCompanion others);
    // A copy with the slots given in `changes` replaced; the others keep their state.
    TraceroutesCompanion copyWith(const TraceroutesCompanion& changes) const;
    // The given columns in stored form, in column order.
    ColumnWrites toColumns() const;
    QString toString() const;
};

// The `traceroutes` table: `id` PRIMARY KEY AUTOINCREMENT. Describes the columns, reads rows and
// checks partial rows before they are written.
class KORVANE_APP_EXPORT TraceroutesTable {
public:
    using Row = TracerouteRecord;
    using Companion = TraceroutesCompanion;

    static constexpr ColumnInfo id { .table = "traceroutes",
        .name = "id",
        .field = "id",
        .kind = ValueKind::Integer,
        .constraint = ColumnConstraint::PrimaryKeyAutoIncrement };
    static constexpr ColumnInfo requestId { .table = "traceroutes",
        .name = "request_id",
        .field = "requestId",
        .kind = ValueKind::Integer };
    static constexpr ColumnInfo targetNum { .table = "traceroutes",
        .name = "target_num",
        .field = "targetNum",
        .kind = ValueKind::Integer };
    static constexpr ColumnInfo time {
        .table = "traceroutes", .name = "time", .field = "time", .kind = ValueKind::DateTime
    };
    static constexpr ColumnInfo data {
        .table = "traceroutes", .name = "data", .field = "data", .kind = ValueKind::Bytes
    };
    static constexpr ColumnInfo answered { .table = "traceroutes",
        .name = "answered",
        .field = "answered",
        .kind = ValueKind::Boolean,
        .defaultValue = SqlDefault::ofInteger(1),
        .sinceVersion = 11 };

    TraceroutesTable() = default;

    static const TableInfo& info();
    const QString& actualTableName() const { return info().name(); }
    // The name under which queries address the table: its alias, else its SQL name.
    const QString& aliasedName() const { return m_alias.isEmpty() ? info().name() : m_alias; }
    // The same table addressed under another name (for example "excluded").
    TraceroutesTable createAlias(QString alias) const;

    // Reads one result row by column name ("prefix.column" when a prefix is given); fails
    // with RowReadError when a value cannot be read.
    TracerouteRecord map(const ResultRow& row, QStringView tablePrefix = {}) const;
    // Refuses (RowValidationError) a NULL given to a NOT NULL column and, on insert, a
    // missing required column.
    void validateIntegrity(const TraceroutesCompanion& row, bool isInserting) const;

private:
    QString m_alias;
};

} // namespace korvane
