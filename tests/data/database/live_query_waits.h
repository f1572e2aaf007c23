#pragma once

#include "data/database/database.h"
#include "data/database/live_query.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace korvane::test {

using namespace Qt::StringLiterals;

// Waits until every change announced for the writes issued so far on `db` has reached its live
// queries: a table of its own is created and dropped, and its announcements come after all
// earlier ones.
inline void settleAnnouncements(Database& db)
{
    int seen = 0;
    const auto connection = QObject::connect(&db, &Database::tablesChanged,
        [&seen](const QSet<QString>& tables) { seen += tables.contains(u"test_marker"_s); });
    db.execute(u"CREATE TABLE IF NOT EXISTS test_marker (x)"_s);
    db.execute(u"DROP TABLE test_marker"_s);
    EXPECT_TRUE(waitUntil([&] { return seen == 2; }));
    QObject::disconnect(connection);
    // The runs those announcements scheduled are queued calls; let them start.
    QCoreApplication::processEvents();
}

// settleAnnouncements(), then waits until the query has delivered its last run.
inline void settle(Database& db, const LiveQueryHandle& query)
{
    settleAnnouncements(db);
    EXPECT_TRUE(waitUntil([&] { return !query.isBusy(); }));
}

// Starts the query when needed and waits until its result satisfies `condition`.
template <class T>
const T& waitForResult(LiveQuery<T>& query, const std::function<bool(const T&)>& condition = {})
{
    query.start();
    const bool met = waitUntil([&] {
        return query.hasResult() && !query.isBusy() && (!condition || condition(query.result()));
    });
    EXPECT_TRUE(met) << "live query result not reached";
    static const T empty {};
    return query.hasResult() ? query.result() : empty;
}

} // namespace korvane::test
