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

// One row of `telemetry_log`: one received telemetry message (`data`, encoded) and the name of its
// variant (`kind`). An immutable value: equal when every field is equal, byte arrays compared by
// content.
class KORVANE_APP_EXPORT TelemetryLogData {
public:
    // The fields in column order; rows are built from them.
    struct Fields {
        qint64 id = 0;
        qint64 nodeNum = 0;
        QDateTime time {};
        QString kind {};
        QByteArray data {};

        bool operator==(const Fields&) const = default;
    };

    TelemetryLogData() = default;
    explicit TelemetryLogData(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    qint64 id() const { return m_fields.id; }
    qint64 nodeNum() const { return m_fields.nodeNum; }
    const QDateTime& time() const { return m_fields.time; }
    const QString& kind() const { return m_fields.kind; }
    const QByteArray& data() const { return m_fields.data; }
    const Fields& fields() const { return m_fields; }

    // Stored values keyed by SQL column name: NOT NULL columns always, nullable ones when set.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    // Diagnostic text: "TelemetryLogData(field: value, ...)".
    QString toString() const;
    // A JSON object keyed by field name, in column order.
    QByteArray toJson() const;

    bool operator==(const TelemetryLogData&) const = default;

private:
    Fields m_fields;
};

KORVANE_APP_EXPORT size_t qHash(const TelemetryLogData& row, size_t seed = 0);

// Partial row of `telemetry_log`. Each slot is absent or given; writing the partial row writes
// exactly its given columns.
struct KORVANE_APP_EXPORT TelemetryLogCompanion {
    ColumnSlot<qint64> id {};
    ColumnSlot<qint64> nodeNum {};
    ColumnSlot<QDateTime> time {};
    ColumnSlot<QString> kind {};
    ColumnSlot<QByteArray> data {};

    // The insert form: the required columns.
    static TelemetryLogCompanion insert(
        qint64 nodeNum, QDateTime time, QString kind, QByteArray data);
    // A copy with the slots given in `changes` replaced; the others keep their state.
    TelemetryLogCompanion copyWith(const TelemetryLogCompanion& changes) const;
    // The given columns in stored form, in column order.
    ColumnWrites toColumns() const;
    QString toString() const;
};

// The `telemetry_log` table: the telemetry history, `id` PRIMARY KEY AUTOINCREMENT. Describes the
// columns, reads rows and checks partial rows before they are written.
class KORVANE_APP_EXPORT TelemetryLogTable {
public:
    using Row = TelemetryLogData;
    using Companion = TelemetryLogCompanion;

    static constexpr ColumnInfo id { .table = "telemetry_log",
        .name = "id",
        .field = "id",
        .kind = ValueKind::Integer,
        .constraint = ColumnConstraint::PrimaryKeyAutoIncrement };
    static constexpr ColumnInfo nodeNum {
        .table = "telemetry_log", .name = "node_num", .field = "nodeNum", .kind = ValueKind::Integer
    };
    static constexpr ColumnInfo time {
        .table = "telemetry_log", .name = "time", .field = "time", .kind = ValueKind::DateTime
    };
    static constexpr ColumnInfo kind {
        .table = "telemetry_log", .name = "kind", .field = "kind", .kind = ValueKind::Text
    };
    static constexpr ColumnInfo data {
        .table = "telemetry_log", .name = "data", .field = "data", .kind = ValueKind::Bytes
    };

    TelemetryLogTable() = default;

    static const TableInfo& info();
    const QString& actualTableName() const { return info().name(); }
    // The name under which queries address the table: its alias, else its SQL name.
    const QString& aliasedName() const { return m_alias.isEmpty() ? info().name() : m_alias; }
    // The same table addressed under another name (for example "excluded").
    TelemetryLogTable createAlias(QString alias) const;

    // Reads one result row by column name ("prefix.column" when a prefix is given); fails
    // with RowReadError when a value cannot be read.
    TelemetryLogData map(const ResultRow& row, QStringView tablePrefix = {}) const;
    // Refuses (RowValidationError) a NULL given to a NOT NULL column and, on insert, a
    // missing required column.
    void validateIntegrity(const TelemetryLogCompanion& row, bool isInserting) const;

private:
    QString m_alias;
};

} // namespace korvane
