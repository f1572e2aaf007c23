/*
 * Carries values between C++ row structs, partial rows, SQL values and text by walking a tuple of
 * compile-time bindings. forEachField() visits the tuple in order, so that order fixes the column
 * order of the table description, the rows, the writes and the JSON. For each field the C++ type
 * picks the conversion: Codec for storage, and the displayText(), jsonValue() and hashValue()
 * overloads for the other forms. Positions counted during a walk match a TableInfo only if it was
 * built from the same tuple. Unreadable stored data ends in RowReadError, and values that may not
 * be written end in RowValidationError.
 */
#pragma once

// Machinery shared by the table files: each table lists its columns once as field bindings
// (column description, row field, partial-row slot), and the templates here derive the table
// description, the row reader, the partial-row check, the stored forms, the text and JSON forms
// and the hash from that list. Included by the table sources only.

#include "data/database/ack_state.h"
#include "data/database/column_info.h"
#include "data/database/column_slot.h"
#include "data/database/column_write.h"
#include "data/database/date_time_codec.h"
#include "data/database/result_row.h"
#include "data/database/row_read_error.h"
#include "data/database/row_validation_error.h"
#include "data/database/table_info.h"

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <tuple>

namespace korvane::mapping {

using namespace Qt::StringLiterals;

// Ties a C++ field type to the column kind it may be bound to. The primary template has no
// definition, so binding a type without a specialization fails to compile in field().
template <class T> struct FieldTraits;
template <> struct FieldTraits<qint64> {
    static constexpr ValueKind kind = ValueKind::Integer;
};
template <> struct FieldTraits<bool> {
    static constexpr ValueKind kind = ValueKind::Boolean;
};
template <> struct FieldTraits<double> {
    static constexpr ValueKind kind = ValueKind::Real;
};
template <> struct FieldTraits<QString> {
    static constexpr ValueKind kind = ValueKind::Text;
};
template <> struct FieldTraits<QByteArray> {
    static constexpr ValueKind kind = ValueKind::Bytes;
};
template <> struct FieldTraits<QDateTime> {
    static constexpr ValueKind kind = ValueKind::DateTime;
};
// Stored by position, in an INTEGER column.
template <> struct FieldTraits<AckState> {
    static constexpr ValueKind kind = ValueKind::Integer;
};

// Separates a field type into its base type and whether it may be NULL: std::optional<qint64>
// gives Base qint64 and value true, while plain qint64 gives value false.
template <class T> struct Nullable {
    using Base = T;
    static constexpr bool value = false;
};
template <class T> struct Nullable<std::optional<T>> {
    using Base = T;
    static constexpr bool value = true;
};

// Being [[noreturn]] lets the readers below end a branch with this call and return nothing after
// it.
[[noreturn]] inline void readFailure(const ColumnInfo& column, const QString& detail)
{
    throw RowReadError(column.tableName(), column.sqlName(), detail);
}

inline QString storedTypeName(const SqlValue& value)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        return u"NULL"_s;
    case SqlValue::Type::Integer:
        return u"целое число"_s;
    case SqlValue::Type::Real:
        return u"дробное число"_s;
    case SqlValue::Type::Text:
        return u"текст"_s;
    case SqlValue::Type::Blob:
        return u"двоичные данные"_s;
    }
    // Reached only if the type is none of the enumerators above; the message then has an empty
    // type name.
    return {};
}

[[noreturn]] inline void wrongType(const ColumnInfo& column, const SqlValue& value)
{
    readFailure(column, u"хранится %1"_s.arg(storedTypeName(value)));
}

// Stored form and reading of one field type. `read` is only called with non-NULL values.
template <class T> struct Codec;

// Integers are read strictly: a stored 3.0 has type Real and is refused, not truncated.
template <> struct Codec<qint64> {
    static SqlValue write(qint64 value, const ColumnInfo&) { return SqlValue(value); }
    static qint64 read(const SqlValue& value, const ColumnInfo& column)
    {
        if (value.type() != SqlValue::Type::Integer)
            wrongType(column, value);
        return value.integer();
    }
};

// Writes only 1 or 0, but reads more loosely, so a stored 2 reads as true and would be written
// back as 1.
template <> struct Codec<bool> {
    static SqlValue write(bool value, const ColumnInfo&) { return SqlValue(value ? 1 : 0); }
    static bool read(const SqlValue& value, const ColumnInfo& column)
    {
        // 0 is false; any other stored number is true.
        if (value.type() == SqlValue::Type::Integer)
            return value.integer() != 0;
        if (value.type() == SqlValue::Type::Real)
            return value.real() != 0.0;
        wrongType(column, value);
    }
};

template <> struct Codec<double> {
    static SqlValue write(double value, const ColumnInfo&) { return SqlValue(value); }
    static double read(const SqlValue& value, const ColumnInfo& column)
    {
        if (value.type() == SqlValue::Type::Real)
            return value.real();
        // A whole number can be stored as an integer, so 5 reads as 5.0. Integers beyond 2^53 in
        // magnitude may be rounded by the conversion.
        if (value.type() == SqlValue::Type::Integer)
            return double(value.integer());
        wrongType(column, value);
    }
};

template <> struct Codec<QString> {
    static SqlValue write(const QString& value, const ColumnInfo&) { return SqlValue(value); }
    static QString read(const SqlValue& value, const ColumnInfo& column)
    {
        if (value.type() != SqlValue::Type::Text)
            wrongType(column, value);
        return value.text();
    }
};

template <> struct Codec<QByteArray> {
    static SqlValue write(const QByteArray& value, const ColumnInfo&) { return SqlValue(value); }
    static QByteArray read(const SqlValue& value, const ColumnInfo& column)
    {
        if (value.type() != SqlValue::Type::Blob)
            wrongType(column, value);
        return value.blob();
    }
};

template <> struct Codec<QDateTime> {
    static SqlValue write(const QDateTime& value, const ColumnInfo& column)
    {
        // Encoding can fail, and the failure is raised here with the column's name, before any SQL
        // value exists for the field.
        auto text = DateTimeCodec::encode(value);
        if (!text) {
            throw RowValidationError(RowValidationError::Reason::InvalidValue, column.tableName(),
                column.sqlName(),
                u"время нельзя сохранить (смещение пояса не в целых минутах или вне диапазона)"_s);
        }
        return SqlValue(*text);
    }
    static QDateTime read(const SqlValue& value, const ColumnInfo& column)
    {
        if (value.type() != SqlValue::Type::Text)
            wrongType(column, value);
        // The decoder reports bad text as an empty result, which becomes a RowReadError quoting
        // the stored text.
        auto decoded = DateTimeCodec::decode(value.text());
        if (!decoded)
            readFailure(column, u"«%1» — не время в формате ISO 8601"_s.arg(value.text()));
        return *decoded;
    }
};

// Stores the enumerator's number, so renumbering the enumerators would change the meaning of rows
// already stored.
template <> struct Codec<AckState> {
    static SqlValue write(AckState value, const ColumnInfo&) { return SqlValue(int(value)); }
    static AckState read(const SqlValue& value, const ColumnInfo& column)
    {
        if (value.type() != SqlValue::Type::Integer)
            wrongType(column, value);
        // Checked before the cast, so that no number outside 0 to ackStateCount - 1 becomes an
        // AckState; -1 and ackStateCount itself are both refused.
        if (value.integer() < 0 || value.integer() >= ackStateCount)
            readFailure(column, u"значение %1 вне допустимого диапазона"_s.arg(value.integer()));
        return AckState(value.integer());
    }
};

// Has no read(), because readValue() handles NULL itself and then calls the codec of the base
// type.
template <class T> struct Codec<std::optional<T>> {
    static SqlValue write(const std::optional<T>& value, const ColumnInfo& column)
    {
        return value ? Codec<T>::write(*value, column) : SqlValue();
    }
};

template <class T> SqlValue writeValue(const T& value, const ColumnInfo& column)
{
    return Codec<T>::write(value, column);
}

// The one place where NULL is decided on reading: an optional field becomes empty, any other field
// raises RowReadError. The codecs rely on this and do not test for NULL themselves.
template <class T> T readValue(const SqlValue& value, const ColumnInfo& column)
{
    if constexpr (Nullable<T>::value) {
        if (value.isNull())
            return std::nullopt;
        return Codec<typename Nullable<T>::Base>::read(value, column);
    } else {
        if (value.isNull())
            readFailure(column, u"NULL в поле, где он недопустим"_s);
        return Codec<T>::read(value, column);
    }
}

// For a type that is not optional the answer is false at compile time, so callers can ask it of
// every field alike.
template <class T> bool isNullValue(const T& value)
{
    if constexpr (Nullable<T>::value)
        return !value.has_value();
    else
        return false;
}

// Text of one field value, for the diagnostic text forms.
inline QString displayText(qint64 value) { return QString::number(value); }
inline QString displayText(bool value) { return value ? u"true"_s : u"false"_s; }
// Seventeen significant digits are enough to restore any double exactly, at the price of longer
// text: 0.1 shows as 0.10000000000000001.
inline QString displayText(double value) { return QString::number(value, 'g', 17); }
inline QString displayText(const QString& value) { return value; }
// Bytes appear as spaced hex pairs, so the two bytes 0x01 0xFF give "[01 ff]".
inline QString displayText(const QByteArray& value)
{
    return u"["_s + QString::fromLatin1(value.toHex(' ')) + u"]"_s;
}
inline QString displayText(const QDateTime& value)
{
    // A time the codec cannot encode falls back to Qt's ISO text, so printing a row does not fail
    // where writing it would.
    return DateTimeCodec::encode(value).value_or(value.toString(Qt::ISODateWithMs));
}
inline QString displayText(AckState value) { return ackStateName(value); }
// The overloads for plain types must stay declared above this template. Built-in and Qt types do
// not bring this namespace into argument-dependent lookup, so an overload added below would not be
// found here. The same holds for jsonValue() and hashValue().
template <class T> QString displayText(const std::optional<T>& value)
{
    return value ? displayText(*value) : u"null"_s;
}

inline QJsonValue jsonValue(qint64 value) { return QJsonValue(value); }
inline QJsonValue jsonValue(bool value) { return QJsonValue(value); }
inline QJsonValue jsonValue(double value) { return QJsonValue(value); }
inline QJsonValue jsonValue(const QString& value) { return QJsonValue(value); }
// JSON has no byte type, so bytes go out as Base64 text; the bytes 0x01 0xFF become "Af8=".
inline QJsonValue jsonValue(const QByteArray& value)
{
    return QJsonValue(QString::fromLatin1(value.toBase64()));
}
inline QJsonValue jsonValue(const QDateTime& value) { return QJsonValue(displayText(value)); }
// Goes out as the same number that the codec stores, while displayText() gives the name.
inline QJsonValue jsonValue(AckState value) { return QJsonValue(int(value)); }
template <class T> QJsonValue jsonValue(const std::optional<T>& value)
{
    return value ? jsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Qualified: the row types' own qHash overloads in this namespace hide Qt's for built-in types.
inline size_t hashValue(qint64 value, size_t seed) { return ::qHash(value, seed); }
inline size_t hashValue(bool value, size_t seed) { return ::qHash(int(value), seed); }
inline size_t hashValue(double value, size_t seed) { return ::qHash(value, seed); }
inline size_t hashValue(const QString& value, size_t seed) { return ::qHash(value, seed); }
inline size_t hashValue(const QByteArray& value, size_t seed) { return ::qHash(value, seed); }
inline size_t hashValue(const QDateTime& value, size_t seed) { return ::qHash(value, seed); }
inline size_t hashValue(AckState value, size_t seed) { return ::qHash(int(value), seed); }
template <class T> size_t hashValue(const std::optional<T>& value, size_t seed)
{
    // Every empty optional hashes the same constant, so equal rows with empty fields get equal
    // hashes.
    return value ? hashValue(*value, seed) : ::qHash(quintptr(0x6e756c6c), seed);
}

// One column of a table: its description, the row field and the partial-row slot.
template <const ColumnInfo* Column, class Fields, class Companion, class T> struct Field {
    static constexpr const ColumnInfo& column = *Column;
    T Fields::*rowField;
    ColumnSlot<T> Companion::*slot;
};

// Only the column is named by the caller; the other types are deduced from the two member
// pointers. Both must agree on T, so a qint64 field cannot be paired with a ColumnSlot<QString>.
template <const ColumnInfo* Column, class Fields, class Companion, class T>
constexpr auto field(T Fields::*rowField, ColumnSlot<T> Companion::*slot)
{
    // The kind is compared after removing std::optional, and nullability is checked separately: a
    // nullable Integer column needs std::optional<qint64>, and plain qint64 is rejected by the
    // second check.
    static_assert(Column->kind == FieldTraits<typename Nullable<T>::Base>::kind,
        "field type does not match the column's kind");
    static_assert(
        Column->nullable == Nullable<T>::value, "field nullability does not match the column");
    return Field<Column, Fields, Companion, T> { rowField, slot };
}

template <class Fields, class F> void forEachField(const Fields& fields, F&& f)
{
    // A fold over the comma operator runs strictly left to right. The callers that count positions
    // or join text depend on that order.
    std::apply([&](const auto&... each) { (f(each), ...); }, fields);
}

template <class Bindings>
TableInfo tableInfo(const Bindings& bindings, QString name, QStringList primaryKey,
    QList<QStringList> uniqueKeys = {})
{
    QList<const ColumnInfo*> columns;
    // Takes the address of the static column description, not of part of the tuple, so the
    // pointers stay valid after the bindings go out of scope.
    forEachField(bindings, [&](const auto& binding) { columns.append(&binding.column); });
    return TableInfo(
        std::move(name), std::move(columns), std::move(primaryKey), std::move(uniqueKeys));
}

// Builds a default Fields and overwrites each bound member. The first missing column or unreadable
// value throws, so a half-filled row is not returned.
template <class Fields, class Bindings>
Fields readFields(const Bindings& bindings, const ResultRow& row, QStringView prefix)
{
    Fields fields;
    int position = 0;
    forEachField(bindings, [&](const auto& binding) {
        const ColumnInfo& column = binding.column;
        const QLatin1StringView name(column.name.data(), qsizetype(column.name.size()));
        // The position goes along with the name; it matches the order in which
        // TableInfo::selectStatement() lists the columns. It advances for every binding, found or
        // not.
        const int index = row.indexOf(prefix, name, position++);
        if (index < 0)
            readFailure(column, u"нет такого столбца в результате запроса"_s);
        using T = std::remove_cvref_t<decltype(fields.*(binding.rowField))>;
        // T is the member's own type with the reference removed, std::optional included, so
        // readValue() can tell whether NULL is allowed.
        fields.*(binding.rowField) = readValue<T>(row.value(index), column);
    });
    return fields;
}

// The row's values keyed by SQL column name: NOT NULL columns always, nullable ones when set.
template <class Bindings, class Fields>
QList<std::pair<QString, SqlValue>> rowColumns(const Bindings& bindings, const Fields& fields)
{
    QList<std::pair<QString, SqlValue>> columns;
    forEachField(bindings, [&](const auto& binding) {
        const auto& value = fields.*(binding.rowField);
        // Empty optionals are left out of the list instead of being written as NULL, so a missing
        // key means an empty field.
        if (!isNullValue(value))
            columns.append({ binding.column.sqlName(), writeValue(value, binding.column) });
    });
    return columns;
}

template <class Bindings, class Fields>
QString rowText(const QString& className, const Bindings& bindings, const Fields& fields)
{
    QStringList parts;
    forEachField(bindings, [&](const auto& binding) {
        parts.append(
            binding.column.fieldName() + u": "_s + displayText(fields.*(binding.rowField)));
    });
    return className + u'(' + parts.join(u", "_s) + u')';
}

// A JSON object keyed by field name, fields in column order.
template <class Bindings, class Fields>
QByteArray rowJson(const Bindings& bindings, const Fields& fields)
{
    // Assembled by hand because QJsonObject keeps its keys sorted, which would lose the column
    // order. An id of 5 followed by a kind of "a" gives {"id":5,"kind":"a"}; the array step below
    // takes care of escaping.
    QByteArray json = "{";
    bool first = true;
    forEachField(bindings, [&](const auto& binding) {
        if (!first)
            json += ',';
        first = false;
        // A one-element array gives the encoded value between its brackets.
        const QByteArray key = QJsonDocument(QJsonArray { binding.column.fieldName() })
                                   .toJson(QJsonDocument::Compact);
        const QByteArray value = QJsonDocument(QJsonArray { jsonValue(fields.*(binding.rowField)) })
                                     .toJson(QJsonDocument::Compact);
        json += key.mid(1, key.size() - 2) + ':' + value.mid(1, value.size() - 2);
    });
    return json + '}';
}

template <class Bindings, class Fields>
size_t hashFields(const Bindings& bindings, const Fields& fields, size_t seed)
{
    QtPrivate::QHashCombine combine;
    forEachField(bindings, [&](const auto& binding) {
        // Each field is hashed with seed 0 and then mixed into the running seed, so the result
        // depends on field order as well as on the values.
        seed = combine(seed, hashValue(fields.*(binding.rowField), 0));
    });
    return seed;
}

// Turns the given slots into writes, each carrying either a stored value or an expression. An
// empty companion gives an empty list.
template <class Bindings, class Companion>
ColumnWrites slotWrites(const Bindings& bindings, const Companion& companion)
{
    ColumnWrites writes;
    writes.reserve(qsizetype(std::tuple_size_v<Bindings>));
    int position = 0;
    forEachField(bindings, [&](const auto& binding) {
        const auto& slot = companion.*(binding.slot);
        if (slot.hasValue()) {
            writes.append({ &binding.column, position, writeValue(slot.value(), binding.column),
                std::nullopt });
        } else if (slot.hasExpression()) {
            writes.append({ &binding.column, position, SqlValue(), slot.expression() });
        }
        // Advances for absent slots too, so a position is the index in the whole table and not in
        // the list of writes. With five columns where only the third and fifth are given, the
        // writes carry positions 2 and 4.
        ++position;
    });
    return writes;
}

template <class Bindings, class Companion>
QString companionText(
    const QString& className, const Bindings& bindings, const Companion& companion)
{
    QStringList parts;
    forEachField(bindings, [&](const auto& binding) {
        const auto& slot = companion.*(binding.slot);
        // Keeps the three slot states apart in the text: an absent slot shows "absent", an empty
        // optional shows "null", and an expression shows only a marker.
        QString text = u"absent"_s;
        if (slot.hasValue())
            text = displayText(slot.value());
        else if (slot.hasExpression())
            text = u"<expression>"_s;
        parts.append(binding.column.fieldName() + u": "_s + text);
    });
    return className + u'(' + parts.join(u", "_s) + u')';
}

// Throws at the first offending column in column order and changes nothing, so it can run before
// any write. The table must come from the same bindings, because required columns are looked up by
// position.
template <class Bindings, class Companion>
void validateSlots(
    const Bindings& bindings, const TableInfo& table, const Companion& companion, bool isInserting)
{
    int position = 0;
    forEachField(bindings, [&](const auto& binding) {
        const int index = position++;
        const ColumnInfo& column = binding.column;
        const auto& slot = companion.*(binding.slot);
        if (slot.hasValue() && !column.nullable && isNullValue(slot.value())) {
            throw RowValidationError(
                RowValidationError::Reason::NullValue, column.tableName(), column.sqlName());
        }
        // An absent slot matters only on insert, since an update may name just some of the
        // columns. An expression counts as given here, although its result is not known at this
        // point.
        if (isInserting && slot.isAbsent() && table.isRequired(index)) {
            throw RowValidationError(
                RowValidationError::Reason::MissingColumn, column.tableName(), column.sqlName());
        }
    });
}

template <class Bindings, class Companion>
Companion copySlots(const Bindings& bindings, const Companion& base, const Companion& changes)
{
    // Works on a copy, so neither argument changes. Where both sides give a slot, the one from
    // changes wins.
    Companion copy = base;
    forEachField(bindings, [&](const auto& binding) {
        if ((changes.*(binding.slot)).isGiven())
            copy.*(binding.slot) = changes.*(binding.slot);
    });
    return copy;
}

// Custom partial rows carry expressions only; a plain value there is a programming error.
template <class Bindings, class Companion>
void requireExpressions(const Bindings& bindings, const Companion& companion)
{
    forEachField(bindings, [&](const auto& binding) {
        // Q_ASSERT_X is compiled out when QT_NO_DEBUG is defined, so this check acts in debug
        // builds only.
        Q_ASSERT_X(!(companion.*(binding.slot)).hasValue(), "custom",
            "custom partial rows take expressions only");
    });
}

} // namespace korvane::mapping
