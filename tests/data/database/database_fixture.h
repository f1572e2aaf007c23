#pragma once

#include "data/database/database.h"
#include "data/database/database_error.h"
#include "data/database/database_schema.h"
#include "data/database/row_read_error.h"
#include "data/database/row_validation_error.h"
#include "support/test_support.h"

#include <QFuture>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

using namespace Qt::StringLiterals;

// Blocks until the future is finished and returns its result; a stored error is rethrown.
template <class T> T await(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// A database on a real file in a private temporary folder, with every change announcement
// recorded.
class DatabaseFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString filePath(const QString& name = u"test.sqlite"_s) const { return m_dir.filePath(name); }

    Database& open(Database::Options options)
    {
        m_db = std::make_unique<Database>(std::move(options));
        QObject::connect(m_db.get(), &Database::tablesChanged,
            [this](const QSet<QString>& tables) { m_changes.append(tables); });
        return *m_db;
    }

    // A database on test.sqlite, on its own thread, with the whole schema created.
    Database& openWithSchema()
    {
        Database& db = open({ filePath(), Database::Threading::OwnThread,
            [](Connection& connection) { DatabaseSchema().createAll(connection); } });
        return db;
    }

    // Waits for every announcement of writes issued so far: a write to a table of its own is
    // announced after all of them, in order. Returns the announcements before it and forgets them.
    QList<QSet<QString>> settle()
    {
        const QString marker = u"test_marker"_s;
        await(m_db->execute(u"CREATE TABLE IF NOT EXISTS test_marker (x)"_s));
        waitUntil([&] { return !m_changes.isEmpty() && m_changes.last().contains(marker); });
        QList<QSet<QString>> before = m_changes;
        m_changes.clear();
        while (!before.isEmpty() && before.last().contains(marker))
            before.removeLast();
        await(m_db->execute(u"DROP TABLE test_marker"_s));
        waitUntil([&] { return !m_changes.isEmpty() && m_changes.last().contains(marker); });
        m_changes.clear();
        return before;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
    QList<QSet<QString>> m_changes;
    DatabaseSchema m_schema;
};

} // namespace korvane::test
