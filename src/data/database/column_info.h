#pragma once

#include "korvane_app_export.h"

#include <QString>

#include <string_view>

namespace korvane {

// How a column's values are stored (SQL type and conversion of its field).
enum class ValueKind {
    Integer, // INTEGER, a 64-bit signed integer (node numbers are non-negative)
    Text, // TEXT, UTF-8
    Real, // REAL
    Bytes, // BLOB; an empty array is a zero-length BLOB, not NULL
    Boolean, // INTEGER 0 or 1 with a CHECK constraint; any non-zero number reads as true
    DateTime, // TEXT in the form of DateTimeCodec
};

// The SQL default written into a column definition.
struct SqlDefault {
    enum class Kind { None, Integer, Text };
    Kind kind = Kind::None;
    qint64 integer = 0;
    std::string_view text;

    static constexpr SqlDefault ofInteger(qint64 value) { return { Kind::Integer, value, {} }; }
    static constexpr SqlDefault ofText(std::string_view value) { return { Kind::Text, 0, value }; }

    // The SQL literal: a number in decimal, a text in single quotes with inner quotes doubled.
    QString toSql() const;
};

// The column constraint besides NULL/NOT NULL and the default. Boolean columns always carry their
// CHECK constraint; it follows from the kind and is not listed here.
enum class ColumnConstraint { None, PrimaryKeyAutoIncrement, Unique };

// The description of one column of the schema. All names are plain ASCII fixed in code.
struct KORVANE_APP_EXPORT ColumnInfo {
    std::string_view table; // SQL name of the owning table
    std::string_view name; // SQL column name
    std::string_view field; // field name in rows and partial rows
    ValueKind kind = ValueKind::Integer;
    bool nullable = false;
    SqlDefault defaultValue {};
    ColumnConstraint constraint = ColumnConstraint::None;
    int sinceVersion = 5; // schema version that added the column

    QString tableName() const { return QString::fromLatin1(table.data(), qsizetype(table.size())); }
    QString sqlName() const { return QString::fromLatin1(name.data(), qsizetype(name.size())); }
    QString fieldName() const { return QString::fromLatin1(field.data(), qsizetype(field.size())); }
    bool hasDefault() const { return defaultValue.kind != SqlDefault::Kind::None; }

    // "INTEGER", "TEXT", "REAL" or "BLOB".
    QString sqlType() const;
    // The column definition of the table statement: "\"answered\" INTEGER NOT NULL DEFAULT 1
    // CHECK (\"answered\" IN (0, 1))".
    QString definition() const;
};

// An SQL identifier in double quotes, inner quotes doubled.
KORVANE_APP_EXPORT QString quoteIdentifier(QStringView name);

} // namespace korvane
