#pragma once

#include "data/database/connection.h"
#include "korvane_app_export.h"

#include <QList>

#include <functional>

namespace korvane {

// A list of writes collected on the caller's thread and run together in one transaction: every
// partial row is checked before the first statement runs, then the statements run in order, and
// a failure rolls all of them back. Live queries hear of the batch once, when it commits.
class KORVANE_APP_EXPORT Batch {
public:
    template <class Table> void insert(const Table& table, typename Table::Companion row)
    {
        add([table, row] { checkWrite(table, row, true); },
            [table, row](Connection& connection) { connection.insert(table, row); });
    }
    template <class Table>
    void upsert(const Table& table, typename Table::Companion row, QList<const ColumnInfo*> target,
        std::optional<typename Table::Companion> onConflict = std::nullopt)
    {
        add(
            [table, row, onConflict] {
                checkWrite(table, row, true);
                if (onConflict)
                    checkWrite(table, *onConflict, false);
            },
            [table, row, target, onConflict](
                Connection& connection) { connection.upsert(table, row, target, onConflict); });
    }
    template <class Table>
    void update(const Table& table, typename Table::Companion row, SqlExpression where)
    {
        add([table, row] { checkWrite(table, row, false); },
            [table, row, where](Connection& connection) { connection.update(table, row, where); });
    }
    template <class Table> void deleteWhere(const Table& table, SqlExpression where)
    {
        add({}, [table, where](Connection& connection) { connection.deleteWhere(table, where); });
    }
    void execute(QString sql, QList<SqlValue> parameters = {});

    bool isEmpty() const { return m_steps.isEmpty(); }
    qsizetype size() const { return m_steps.size(); }

    // Checks every write, then runs them in order in one transaction (a savepoint when one is
    // already open).
    void run(Connection& connection) const;

private:
    struct Step {
        std::function<void()> check;
        std::function<void(Connection&)> write;
    };

    template <class Table>
    static void checkWrite(const Table& table, const typename Table::Companion& row, bool inserting)
    {
        table.validateIntegrity(row, inserting);
        // Encoding the values finds those that have no stored form.
        (void)row.toColumns();
    }

    void add(std::function<void()> check, std::function<void(Connection&)> write);

    QList<Step> m_steps;
};

} // namespace korvane
