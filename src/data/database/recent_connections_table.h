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

// One row of `recent_connections`: a radio connected to recently (endpoint kind by name, address,
// display name). An immutable value: equal when every field is equal, byte arrays compared by
// content.
class KORVANE_APP_EXPORT RecentConnection {
public:
    // The fields in column order; rows are built from them.
    struct Fields {
        QString kind {};
        QString address {};
        QString name {};
        std::optional<qint64> nodeNum {};
        QDateTime lastUsed {};

        bool operator==(const Fields&) const = default;
    };

    RecentConnection() = default;
    explicit RecentConnection(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    const QString& kind() const { return m_fields.kind; }
    const QString& address() const { return m_fields.address; }
    const QString& name() const { return m_fields.name; }
    const std::optional<qint64>& nodeNum() const { return m_fields.nodeNum; }
    const QDateTime& lastUsed() const { return m_fields.lastUsed; }
    const Fields& fields() const { return m_fields; }

    // Stored values keyed by SQL column name: NOT NULL columns always, nullable ones when set.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    // Diagnostic text: "RecentConnection(field: value, ...)".
    QString toString() const;
    // A JSON object keyed by field name, in column order.
    QByteArray toJson() const;

    bool operator==(const RecentConnection&) const = default;

private:
    Fields m_fields;
};

KORVANE_APP_EXPORT size_t qHash(const RecentConnection& row, size_t seed = 0);

// Partial row of `recent_connections`. Each slot is absent or given; writing the partial row writes
// exactly its given columns.
struct KORVANE_APP_EXPORT RecentConnectionsCompanion {
    ColumnSlot<QString> kind {};
    ColumnSlot<QString> address {};
    ColumnSlot<QString> name {};
    ColumnSlot<std::optional<qint64>> nodeNum {};
    ColumnSlot<QDateTime> lastUsed {};

    // The insert form: the required columns, and optionally others given in `others`.
    static RecentConnectionsCompanion insert(QString kind, QString address, QDateTime lastUsed);
    static RecentConnectionsCompanion insert(
        QString kind, QString address, QDateTime lastUsed, RecentConnectionsCompanion others);
    // A copy with the slots given in `changes` replaced; the others keep their state.
    RecentConnectionsCompanion copyWith(const RecentConnectionsCompanion& changes) const;
    // The given columns in stored form, in column order.
    ColumnWrites toColumns() const;
    QString toString() const;
};

// The `recent_connections` table: primary key (`kind`, `address`). Describes the columns, reads
// rows and checks partial rows before they are written.
class KORVANE_APP_EXPORT RecentConnectionsTable {
public:
    using Row = RecentConnection;
    using Companion = RecentConnectionsCompanion;

    static constexpr ColumnInfo kind {
        .table = "recent_connections", .name = "kind", .field = "kind", .kind = ValueKind::Text
    };
    static constexpr ColumnInfo address { .table = "recent_connections",
        .name = "address",
        .field = "address",
        .kind = ValueKind::Text };
    static constexpr ColumnInfo name { .table = "recent_connections",
        .name = "name",
        .field = "name",
        .kind = ValueKind::Text,
        .defaultValue = SqlDefault::ofText("") };
    static constexpr ColumnInfo nodeNum { .table = "recent_connections",
        .name = "node_num",
        .field = "nodeNum",
        .kind = ValueKind::Integer,
        .nullable = true };
    static constexpr ColumnInfo lastUsed { .table = "recent_connections",
        .name = "last_used",
        .field = "lastUsed",
        .kind = ValueKind::DateTime };

    RecentConnectionsTable() = default;

    static const TableInfo& info();
    const QString& actualTableName() const { return info().name(); }
    // The name under which queries address the table: its alias, else its SQL name.
    const QString& aliasedName() const { return m_alias.isEmpty() ? info().name() : m_alias; }
    // The same table addressed under another name (for example "excluded").
    RecentConnectionsTable createAlias(QString alias) const;

    // Reads one result row by column name ("prefix.column" when a prefix is given); fails
    // with RowReadError when a value cannot be read.
    RecentConnection map(const ResultRow& row, QStringView tablePrefix = {}) const;
    // Refuses (RowValidationError) a NULL given to a NOT NULL column and, on insert, a
    // missing required column.
    void validateIntegrity(const RecentConnectionsCompanion& row, bool isInserting) const;

private:
    QString m_alias;
};

} // namespace korvane
