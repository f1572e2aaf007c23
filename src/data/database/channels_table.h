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

// One row of `channels`: a channel slot of the radio (role by protocol number; `settings` holds the
// encoded channel settings message). An immutable value: equal when every field is equal, byte
// arrays compared by content.
class KORVANE_APP_EXPORT MeshChannel {
public:
    // The fields in column order; rows are built from them.
    struct Fields {
        qint64 index = 0;
        QString name {};
        qint64 role = 0;
        std::optional<QByteArray> psk {};
        std::optional<QByteArray> settings {};

        bool operator==(const Fields&) const = default;
    };

    MeshChannel() = default;
    explicit MeshChannel(Fields fields)
        : m_fields(std::move(fields))
    {
    }

    qint64 index() const { return m_fields.index; }
    const QString& name() const { return m_fields.name; }
    qint64 role() const { return m_fields.role; }
    const std::optional<QByteArray>& psk() const { return m_fields.psk; }
    const std::optional<QByteArray>& settings() const { return m_fields.settings; }
    const Fields& fields() const { return m_fields; }

    // Stored values keyed by SQL column name: NOT NULL columns always, nullable ones when set.
    QList<std::pair<QString, SqlValue>> toColumns() const;
    // Diagnostic text: "MeshChannel(field: value, ...)".
    QString toString() const;
    // A JSON object keyed by field name, in column order.
    QByteArray toJson() const;

    bool operator==(const MeshChannel&) const = default;

private:
    Fields m_fields;
};

KORVANE_APP_EXPORT size_t qHash(const MeshChannel& row, size_t seed = 0);

// Partial row of `channels` (no insert form: every write gives all five columns). Each slot is
// absent or given; writing the partial row writes exactly its given columns.
struct KORVANE_APP_EXPORT ChannelsCompanion {
    ColumnSlot<qint64> index {};
    ColumnSlot<QString> name {};
    ColumnSlot<qint64> role {};
    ColumnSlot<std::optional<QByteArray>> psk {};
    ColumnSlot<std::optional<QByteArray>> settings {};

    // A copy with the slots given in `changes` replaced; the others keep their state.
    ChannelsCompanion copyWith(const ChannelsCompanion& changes) const;
    // The given columns in stored form, in column order.
    ColumnWrites toColumns() const;
    QString toString() const;
};

// The `channels` table: primary key `index` (the row id). Describes the columns, reads rows and
// checks partial rows before they are written.
class KORVANE_APP_EXPORT ChannelsTable {
public:
    using Row = MeshChannel;
    using Companion = ChannelsCompanion;

    static constexpr ColumnInfo index {
        .table = "channels", .name = "index", .field = "index", .kind = ValueKind::Integer
    };
    static constexpr ColumnInfo name { .table = "channels",
        .name = "name",
        .field = "name",
        .kind = ValueKind::Text,
        .defaultValue = SqlDefault::ofText("") };
    static constexpr ColumnInfo role { .table = "channels",
        .name = "role",
        .field = "role",
        .kind = ValueKind::Integer,
        .defaultValue = SqlDefault::ofInteger(0) };
    static constexpr ColumnInfo psk { .table = "channels",
        .name = "psk",
        .field = "psk",
        .kind = ValueKind::Bytes,
        .nullable = true };
    static constexpr ColumnInfo settings { .table = "channels",
        .name = "settings",
        .field = "settings",
        .kind = ValueKind::Bytes,
        .nullable = true,
        .sinceVersion = 7 };

    ChannelsTable() = default;

    static const TableInfo& info();
    const QString& actualTableName() const { return info().name(); }
    // The name under which queries address the table: its alias, else its SQL name.
    const QString& aliasedName() const { return m_alias.isEmpty() ? info().name() : m_alias; }
    // The same table addressed under another name (for example "excluded").
    ChannelsTable createAlias(QString alias) const;

    // Reads one result row by column name ("prefix.column" when a prefix is given); fails
    // with RowReadError when a value cannot be read.
    MeshChannel map(const ResultRow& row, QStringView tablePrefix = {}) const;
    // Refuses (RowValidationError) a NULL given to a NOT NULL column and, on insert, a
    // missing required column.
    void validateIntegrity(const ChannelsCompanion& row, bool isInserting) const;

private:
    QString m_alias;
};

} // namespace korvane
