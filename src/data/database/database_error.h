#pragma once

#include "core/common/error.h"
#include "korvane_app_export.h"

namespace korvane {

// A failure of the database layer. Errors that SQLite reports carry its result code, extended
// result code and its own (English) message; the user text in message() is Russian. Errors that
// the layer raises before SQLite is reached (see RowValidationError, RowReadError) have code 0.
class KORVANE_APP_EXPORT DatabaseError : public Error {
public:
    // An error reported by SQLite: `extendedCode` as sqlite3_extended_errcode gives it.
    DatabaseError(int extendedCode, QString sqliteMessage);
    ~DatabaseError() override;

    // Primary SQLite result code (SQLITE_CONSTRAINT, SQLITE_NOTADB, ...); 0 when not from SQLite.
    int code() const noexcept { return m_extendedCode & 0xff; }
    // Extended result code (SQLITE_CONSTRAINT_CHECK, ...); 0 when not from SQLite.
    int extendedCode() const noexcept { return m_extendedCode; }
    // SQLite's own message, or the layer's detail for errors of its own.
    const QString& sqliteMessage() const noexcept { return m_sqliteMessage; }

protected:
    DatabaseError(QString userMessage, int extendedCode, QString detail);

private:
    int m_extendedCode;
    QString m_sqliteMessage;
};

} // namespace korvane
