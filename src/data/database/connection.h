#pragma once

#include "data/database/column_write.h"
#include "data/database/result_row.h"
#include "data/database/sql_expression.h"
#include "data/database/sql_value.h"
#include "data/database/table_info.h"
#include "korvane_app_export.h"

#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace korvane {

// One open SQLite connection, used synchronously by one thread at a time (a Database's worker, or
// the calling thread of a temporary database). Every statement is prepared once, cached by its
// text and run with bound parameters only. Every failure raises DatabaseError (or one of its
// subclasses).
//
// Change tracking: when a statement is prepared, SQLite's authorizer tells which tables it
// inserts into, updates, deletes from, creates, drops or alters. After a statement that changed
// rows (or changed a table's definition) those tables join the open transaction's pending set;
// the commit hook and the autocommit state decide when the transaction has committed, and only
// then is the set handed to the change observer, once per transaction. A rolled-back transaction
// or savepoint, or a failed statement, drops its tables. This sees writes that SQLite's update
// hook misses (WITHOUT ROWID tables, DELETE without WHERE, DROP and ALTER TABLE), but, like the
// update hook, not writes of other connections to the same file.
class KORVANE_APP_EXPORT Connection {
public:
    // How long a statement waits for another connection's lock on the same file before it
    // fails with "database is locked".
    static constexpr std::chrono::milliseconds busyTimeout { 5000 };

    // Opens the database file at `path`, creating it when missing; ":memory:" opens a private
    // in-memory database. A missing folder is created readable by the owner only (0700), the
    // file likewise (0600); SQLite gives its -journal, -wal and -shm files the file's mode.
    static std::unique_ptr<Connection> open(const QString& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const QString& path() const;

    // Treats the open file as coming from outside: SQLite's defensive mode, no trust in the
    // functions its schema names (defaults, CHECKs, generated columns, index expressions),
    // triggers and views switched off, and page cells checked for overlaps as they are read.
    // Call it before the first statement on such a file.
    void treatAsUntrusted();

    // Runs one statement to its end; returns the number of rows it changed.
    qint64 execute(const QString& sql, const QList<SqlValue>& parameters = {});
    // Runs one query, handing each result row to `onRow` (which may throw to abort it).
    void query(const QString& sql, const QList<SqlValue>& parameters,
        const std::function<void(const ResultRow&)>& onRow);
    // Runs one query and returns `read` of each result row.
    template <class Read>
    auto select(const QString& sql, const QList<SqlValue>& parameters, Read&& read)
        -> QList<std::invoke_result_t<Read&, const ResultRow&>>
    {
        QList<std::invoke_result_t<Read&, const ResultRow&>> rows;
        query(sql, parameters, [&](const ResultRow& row) { rows.append(read(row)); });
        return rows;
    }
    // The first column of the first result row; none when the query yields no row.
    std::optional<SqlValue> selectValue(const QString& sql, const QList<SqlValue>& parameters = {});
    qint64 lastInsertRowId() const;

    // Typed writes of partial rows. Each checks the partial row against its table first
    // (RowValidationError, before any statement runs), then writes exactly its given columns.

    // INSERT; returns the new row id.
    template <class Table> qint64 insert(const Table& table, const typename Table::Companion& row)
    {
        table.validateIntegrity(row, true);
        return insertColumns(Table::info(), row.toColumns());
    }
    // INSERT ... ON CONFLICT (target) DO UPDATE SET ...: on a conflict the row's given columns
    // are set from the proposed row, or, when `onConflict` is given, its given columns are set
    // to its values and expressions. Returns the id of the row inserted or updated, 0 when the
    // conflict branch did nothing.
    template <class Table>
    qint64 upsert(const Table& table, const typename Table::Companion& row,
        const QList<const ColumnInfo*>& target,
        const std::optional<typename Table::Companion>& onConflict = std::nullopt)
    {
        table.validateIntegrity(row, true);
        if (!onConflict)
            return upsertColumns(Table::info(), row.toColumns(), target, nullptr);
        table.validateIntegrity(*onConflict, false);
        const ColumnWrites update = onConflict->toColumns();
        return upsertColumns(Table::info(), row.toColumns(), target, &update);
    }
    // The same, without reading back the row id: SQLite gathers what a statement returns in a
    // temporary table of its own, which is the larger part of a small upsert's cost. For writes
    // that never look at the id (a radio's node records, thousands in a row).
    template <class Table>
    void upsertWithoutRowId(const Table& table, const typename Table::Companion& row,
        const QList<const ColumnInfo*>& target,
        const std::optional<typename Table::Companion>& onConflict = std::nullopt)
    {
        table.validateIntegrity(row, true);
        if (!onConflict) {
            upsertColumns(Table::info(), row.toColumns(), target, nullptr, false);
            return;
        }
        table.validateIntegrity(*onConflict, false);
        const ColumnWrites update = onConflict->toColumns();
        upsertColumns(Table::info(), row.toColumns(), target, &update, false);
    }
    // upsertWithoutRowId() whose conflict branch sets the row's given columns from the proposed
    // row, except the columns `overrides` gives, which it sets to their values and expressions
    // (a column kept unless it is empty, say), without listing the whole row twice.
    template <class Table>
    void upsertWithoutRowIdOverriding(const Table& table, const typename Table::Companion& row,
        const QList<const ColumnInfo*>& target, const typename Table::Companion& overrides)
    {
        table.validateIntegrity(row, true);
        table.validateIntegrity(overrides, false);
        const ColumnWrites update = overrides.toColumns();
        upsertColumns(Table::info(), row.toColumns(), target, &update, false, true);
    }
    // UPDATE of the rows matching `where`; absent columns keep their values. Returns the number
    // of rows changed.
    template <class Table>
    qint64 update(
        const Table& table, const typename Table::Companion& row, const SqlExpression& where)
    {
        table.validateIntegrity(row, false);
        return updateColumns(Table::info(), row.toColumns(), where);
    }
    // DELETE of the rows matching `where`; returns the number of rows deleted.
    template <class Table> qint64 deleteWhere(const Table&, const SqlExpression& where)
    {
        return deleteRows(Table::info(), where);
    }

    // Runs `body` in a transaction (a savepoint when one is already open): committed when it
    // returns, rolled back when it throws (the exception passes on). When SQLite ends the whole
    // transaction by itself (disk full, I/O error, OR ROLLBACK), it is lost as a whole: every
    // later statement, begin and commit fails with that error until the outermost level unwinds,
    // also when the body catches the failure of an inner level and goes on.
    template <class F> auto transaction(F&& body) -> std::invoke_result_t<F&>
    {
        beginTransaction();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
                body();
                commitTransaction();
            } else {
                auto result = body();
                commitTransaction();
                return result;
            }
        } catch (...) {
            rollbackTransaction();
            throw;
        }
    }
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();
    // Open transactions and savepoints of this layer.
    int transactionDepth() const;
    // SQLite has ended the open transaction by itself (see transaction()); what is left is to
    // unwind its levels.
    bool transactionLost() const;

    // Declares `table` changed by the current write, for changes the layer cannot see itself;
    // outside a transaction it is announced at once.
    void markChanged(const QString& table);
    // Receives the set of tables of each committed write, on the connection's thread.
    void setChangeObserver(std::function<void(const QSet<QString>&)> observer);

    // The untyped forms behind the typed writes; `writes` must already be validated.
    qint64 insertColumns(const TableInfo& table, const ColumnWrites& writes);
    // Without `rowId` the result is 0. With `overriding`, the conflict branch sets the given
    // columns from the proposed row except those `update` gives (see
    // upsertWithoutRowIdOverriding()).
    qint64 upsertColumns(const TableInfo& table, const ColumnWrites& writes,
        const QList<const ColumnInfo*>& target, const ColumnWrites* update, bool rowId = true,
        bool overriding = false);
    qint64 updateColumns(
        const TableInfo& table, const ColumnWrites& writes, const SqlExpression& where);
    qint64 deleteRows(const TableInfo& table, const SqlExpression& where);

private:
    Connection();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace korvane
