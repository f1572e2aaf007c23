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

// One row of `neighbors`: one neighbour of a node as its latest neighbour report listed it. An
// immutable value: equal when every field is equal, byte arrays compared by content.
class KORVANE_APP_EXPORT NeighborRecord {
public:
    // The fields in column order; rows are built from them.
    struct Fields {
        qint64 nodeNum = 0;
        qint64 neighborNum = 0;
        double snr = 0.0;
        QDateTime time {};

        bool operator==(const Fields&) const = default;
    };

    NeighborRecord() = default;
    explicit NeighborRecord(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    qint64 nodeNum() const { return m_fields.nodeNum; }
    qint64 neighborNum() const { return m_fields.neighborNum; }
    double snr() const { return m_fields.snr; }
    const QDateTime& time() const { return m_fields.time; }
    const Fields& fields() const { return m_fields; }

    // Stored values keyed by SQL column name: NOT NULL columns always, nullable ones when set.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    // Diagnostic text: "NeighborRecord(field: value, ...)".
    QString toString() const;
    // A JSON object keyed by field name, in column order.
    QByteArray toJson() const;

    bool operator==(const NeighborRecord&) const = default;

private:
    Fields m_fields;
};

KORVANE_APP_EXPORT size_t qHash(const NeighborRecord& row, size_t seed = 0);

// Partial row of `neighbors` (no insert form: every row gives all four columns). Each slot is
// absent or given; writing the partial row writes exactly its given columns.
struct KORVANE_APP_EXPORT NeighborsCompanion {
    ColumnSlot<qint64> nodeNum {};
    ColumnSlot<qint64> neighborNum {};
    ColumnSlot<double> snr {};
    ColumnSlot<QDateTime> time {};

    // A copy with the slots given in `changes` replaced; the others keep their state.
    NeighborsCompanion copyWith(const NeighborsCompanion& changes) const;
    // The given columns in stored form, in column order.
    ColumnWrites toColumns() const;
    QString toString() const;
};

// The `neighbors` table: primary key (`node_num`, `neighbor_num`). Describes the columns, reads
// rows and checks partial rows before they are written.
class KORVANE_APP_EXPORT NeighborsTable {
public:
    using Row = NeighborRecord;
    using Companion = NeighborsCompanion;

    static constexpr ColumnInfo nodeNum {
        .table = "neighbors", .name = "node_num", .field = "nodeNum", .kind = ValueKind::Integer
    };
    static constexpr ColumnInfo neighborNum { .table = "neighbors",
        .name = "neighbor_num",
        .field = "neighborNum",
        .kind = ValueKind::Integer };
    static constexpr ColumnInfo snr {
        .table = "neighbors", .name = "snr", .field = "snr", .kind = ValueKind::Real
    };
    static constexpr ColumnInfo time {
        .table = "neighbors", .name = "time", .field = "time", .kind = ValueKind::DateTime
    };

    NeighborsTable() = default;

    static const TableInfo& info();
    const QString& actualTableName() const { return info().name(); }
    // The name under which queries address the table: its alias, else its SQL name.
    const QString& aliasedName() const { return m_alias.isEmpty() ? info().name() : m_alias; }
    // The same table addressed under another name (for example "excluded").
    NeighborsTable createAlias(QString alias) const;

    // Reads one result row by column name ("prefix.column" when a prefix is given); fails
    // with RowReadError when a value cannot be read.
    NeighborRecord map(const ResultRow& row, QStringView tablePrefix = {}) const;
    // Refuses (RowValidationError) a NULL given to a NOT NULL column and, on insert, a
    // missing required column.
    void validateIntegrity(const NeighborsCompanion& row, bool isInserting) const;

private:
    QString m_alias;
};

} // namespace korvane
