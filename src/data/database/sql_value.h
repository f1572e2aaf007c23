#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QString>

#include <concepts>
#include <variant>

namespace korvane {

// One value as SQLite stores it: NULL, a 64-bit integer, a real, UTF-8 text or a BLOB. An empty
// byte array is a zero-length BLOB, never NULL; only `SqlValue()` is NULL.
class KORVANE_APP_EXPORT SqlValue {
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    SqlValue() = default;
    // Any integer; a bool is stored as 1 or 0.
    template <std::integral I>
    SqlValue(I value)
        : m_value(static_cast<qint64>(value))
    {
    }
    SqlValue(double value)
        : m_value(value)
    {
    }
    SqlValue(QString value)
        : m_value(std::move(value))
    {
    }
    SqlValue(QByteArray value)
        : m_value(std::move(value))
    {
    }
    // Plain C strings are neither text nor bytes until the caller says which.
    SqlValue(const char*) = delete;

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }

    // The stored value; callers check type() first.
    qint64 integer() const { return std::get<qint64>(m_value); }
    double real() const { return std::get<double>(m_value); }
    const QString& text() const { return std::get<QString>(m_value); }
    const QByteArray& blob() const { return std::get<QByteArray>(m_value); }

    // Short readable form for diagnostics ("NULL", "42", "'text'", "x'0a1b'").
    QString toDebugString() const;

    bool operator==(const SqlValue&) const = default;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_value;
};

} // namespace korvane
