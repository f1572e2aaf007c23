/*
 * Turns the current SQLite row into SqlValue objects, located by position or by result column
 * name. Names are looked up in the list behind m_names while values are read straight from the
 * statement, so both must still be alive and belong to the same query. The lookups answer -1 for a
 * missing name, which value(name) turns into an exception.
 */
#include "data/database/result_row.h"

#include "data/database/database_error.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace korvane {

int ResultRow::indexOf(QStringView name, int hint) const
{
    // A hint is checked before it is used, so a stale one costs a single comparison, and the
    // default -1 goes straight to the search.
    if (hint >= 0 && hint < m_names->size() && m_names->at(hint) == name)
        return hint;
    return int(m_names->indexOf(name));
}

int ResultRow::indexOf(QStringView prefix, QLatin1StringView name, int hint) const
{
    auto matches = [&](const QString& candidate) {
        if (prefix.isEmpty())
            return candidate == name;
        // The length test comes first so that at() and sliced() stay in range: "excluded" and
        // "kind" need 8 + 1 + 4 = 13 characters.
        return candidate.size() == prefix.size() + 1 + name.size() && candidate.startsWith(prefix)
            && candidate.at(prefix.size()) == u'.'
            && QStringView(candidate).sliced(prefix.size() + 1) == name;
    };
    if (hint >= 0 && hint < m_names->size() && matches(m_names->at(hint)))
        return hint;
    for (int i = 0; i < m_names->size(); ++i) {
        if (matches(m_names->at(i)))
            return i;
    }
    return -1;
}

SqlValue ResultRow::value(int index) const
{
    switch (sqlite3_column_type(m_statement, index)) {
    case SQLITE_INTEGER:
        return SqlValue(qint64(sqlite3_column_int64(m_statement, index)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(m_statement, index));
    case SQLITE_TEXT: {
        // The text is fetched before its length, because fetching may convert the value and change
        // the byte count.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
        return SqlValue(QString::fromUtf8(text, sqlite3_column_bytes(m_statement, index)));
    }
    case SQLITE_BLOB: {
        // A zero-length BLOB has a null data pointer; it is still an (empty) BLOB.
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, index));
        const int size = sqlite3_column_bytes(m_statement, index);
        return SqlValue(size > 0 ? QByteArray(data, size) : QByteArray(""));
    }
    default:
        return SqlValue();
    }
}

SqlValue ResultRow::value(QStringView name) const
{
    const int index = indexOf(name);
    if (index < 0)
        throw DatabaseError(SQLITE_RANGE, u"no result column named "_s + name.toString());
    return value(index);
}

} // namespace korvane
