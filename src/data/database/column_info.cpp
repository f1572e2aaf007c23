/*
 * Builds the SQL text for column descriptions: definition() joins the quoted name, the type, the
 * nullability, the default and at most one constraint clause, in that order.
 */
#include "data/database/column_info.h"

using namespace Qt::StringLiterals;

namespace korvane {

QString SqlDefault::toSql() const
{
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::Integer:
        return QString::number(integer);
    case Kind::Text: {
        // The size is passed along because a string_view need not end in a zero byte.
        QString value = QString::fromLatin1(text.data(), qsizetype(text.size()));
        // Doubling keeps an inner quote from ending the literal: it's becomes 'it''s'.
        value.replace(u"'"_s, u"''"_s);
        return u"'"_s + value + u"'"_s;
    }
    }
    return {};
}

QString ColumnInfo::sqlType() const
{
    switch (kind) {
    case ValueKind::Integer:
    case ValueKind::Boolean:
        return u"INTEGER"_s;
    case ValueKind::Text:
    case ValueKind::DateTime:
        return u"TEXT"_s;
    case ValueKind::Real:
        return u"REAL"_s;
    case ValueKind::Bytes:
        return u"BLOB"_s;
    }
    return {};
}

// The role column of channels gives "role" INTEGER NOT NULL DEFAULT 0; psk, nullable and without a
// default, gives "psk" BLOB NULL.
QString ColumnInfo::definition() const
{
    const QString quoted = quoteIdentifier(sqlName());
    QString text = quoted + u' ' + sqlType() + (nullable ? u" NULL"_s : u" NOT NULL"_s);
    if (hasDefault())
        text += u" DEFAULT "_s + defaultValue.toSql();
    if (constraint == ColumnConstraint::PrimaryKeyAutoIncrement)
        text += u" PRIMARY KEY AUTOINCREMENT"_s;
    else if (constraint == ColumnConstraint::Unique)
        text += u" UNIQUE"_s;
    else if (kind == ValueKind::Boolean)
        text += u" CHECK ("_s + quoted + u" IN (0, 1))"_s;
    return text;
}

QString quoteIdentifier(QStringView name)
{
    QString text;
    text.reserve(name.size() + 2);
    text.append(u'"');
    for (const QChar c : name) {
        // An inner quote is written twice, so a"b comes out as "a""b".
        if (c == u'"')
            text.append(u'"');
        text.append(c);
    }
    text.append(u'"');
    return text;
}

} // namespace korvane
