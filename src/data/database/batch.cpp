/*
 * Queues each write as a check and a statement closure, then replays them on the connection given
 * to run(), which leaves the queue intact.
 */
#include "data/database/batch.h"

namespace korvane {

void Batch::execute(QString sql, QList<SqlValue> parameters)
{
    add({}, [sql = std::move(sql), parameters = std::move(parameters)](Connection& connection) {
        connection.execute(sql, parameters);
    });
}

void Batch::add(std::function<void()> check, std::function<void(Connection&)> write)
{
    m_steps.append({ std::move(check), std::move(write) });
}

void Batch::run(Connection& connection) const
{
    for (const Step& step : m_steps) {
        // execute() and deleteWhere() queue no check, and calling an empty std::function would
        // throw.
        if (step.check)
            step.check();
    }
    connection.transaction([&] {
        for (const Step& step : m_steps)
            step.write(connection);
    });
}

} // namespace korvane
