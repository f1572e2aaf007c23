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

// One row of `positions`: one received position report of a node, in degrees and metres. An
// immutable value: equal when every field is equal, byte arrays compared by content.
class KORVANE_APP_EXPORT PositionRecord {
public:
    // The fields in column order; rows are built from them.
    struct Fields {
        qint64 id = 0;
        qint64 nodeNum = 0;
        QDateTime time {};
        double latitude = 0.0;
        double longitude = 0.0;
        std::optional<qint64> altitude {};

        bool operator==(const Fields&) const = default;
    };

    PositionRecord() = default;
    explicit PositionRecord(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    qint64 id() const { return m_fields.id; }
    qint64 nodeNum() const { return m_fields.nodeNum; }
    const QDateTime& time() const { return m_fields.time; }
    double latitude() const { return m_fields.latitude; }
    double longitude() const { return m_fields.longitude; }
    const std::optional<qint64>& altitude() const { return m_fields.altitude; }
    const Fields& fields() const { return m_fields; }

    // Stored values keyed by SQL column name: NOT NULL columns always, nullable ones when set.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    // Diagnostic text: "PositionRecord(field: value, ...)".
    QString toString() const;
    // A JSON object keyed by field name, in column order.
    QByteArray toJson() const;

    bool operator==(const PositionRecord&) const = default;

private:
    Fields m_fields;
};

KORVANE_APP_EXPORT size_t qHash(const PositionRecord& row, size_t seed = 0);

// Partial row of `positions`. Each slot is absent or given; writing the partial row writes exactly
// its given columns.
struct KORVANE_APP_EXPORT PositionsCompanion {
    ColumnSlot<qint64> id {};
    ColumnSlot<qint64> nodeNum {};
    ColumnSlot<QDateTime> time {};
    ColumnSlot<double> latitude {};
    ColumnSlot<double> longitude {};
    ColumnSlot<std::optional<qint64>> altitude {};

    // The insert form: the required columns, and optionally others given in `others`.
    static PositionsCompanion insert(
        qint64 nodeNum, QDateTime time, double latitude, double longitude);
    static PositionsCompanion insert(qint64 nodeNum, QDateTime time, double latitude,
        double longitude, PositionsCompanion others);
    // A copy with the slots given in `changes` replaced; the others keep their state.
    PositionsCompanion copyWith(const PositionsCompanion& changes) const;
    // The given columns in stored form, in column order.
    ColumnWrites toColumns() const;
    QString toString() const;
};

// The `positions` table: the position history, `id` PRIMARY KEY AUTOINCREMENT. Describes the
// columns, reads rows and checks partial rows before they are written.
class KORVANE_APP_EXPORT PositionsTable {
public:
    using Row = PositionRecord;
    using Companion = PositionsCompanion;

    static constexpr ColumnInfo id { .table = "positions",
        .name = "id",
        .field = "id",
        .kind = ValueKind::Integer,
        .constraint = ColumnConstraint::PrimaryKeyAutoIncrement };
    static constexpr ColumnInfo nodeNum {
        .table = "positions", .name = "node_num", .field = "nodeNum", .kind = ValueKind::Integer
    };
    static constexpr ColumnInfo time {
        .table = "positions", .name = "time", .field = "time", .kind = ValueKind::DateTime
    };
    static constexpr ColumnInfo latitude {
        .table = "positions", .name = "latitude", .field = "latitude", .kind = ValueKind::Real
    };
    static constexpr ColumnInfo longitude {
        .table = "positions", .name = "longitude", .field = "longitude", .kind = ValueKind::Real
    };
    static constexpr ColumnInfo altitude { .table = "positions",
        .name = "altitude",
        .field = "altitude",
        .kind = ValueKind::Integer,
        .nullable = true };

    PositionsTable() = default;

    static const TableInfo& info();
    const QString& actualTableName() const { return info().name(); }
    // The name under which queries address the table: its alias, else its SQL name.
    const QString& aliasedName() const { return m_alias.isEmpty() ? info().name() : m_alias; }
    // The same table addressed under another name (for example "excluded").
    PositionsTable createAlias(QString alias) const;

    // Reads one result row by column name ("prefix.column" when a prefix is given); fails
    // with RowReadError when a value cannot be read.
    PositionRecord map(const ResultRow& row, QStringView tablePrefix = {}) const;
    // Refuses (RowValidationError) a NULL given to a NOT NULL column and, on insert, a
    // missing required column.
    void validateIntegrity(const PositionsCompanion& row, bool isInserting) const;

private:
    QString m_alias;
};

} // namespace korvane
