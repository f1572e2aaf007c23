#pragma once

// Node database files for the tests, written on the calling thread, and ways to wait for and
// look at what the node database code produced.

#include "support/test_support.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace korvane::test {

// One row of `nodes`.
struct NodeRow {
    qint64 num = 0;
    QString longName;
    QString shortName;
};

// Creates (or opens) a database of the current schema at `path` and adds the own node row (when
// given), the node rows and `messages` messages.
void writeNodeDb(const QString& path, std::optional<qint64> ownNum,
    const QList<NodeRow>& nodes = {}, int messages = 0);

// The bytes of a file (empty when it cannot be read).
QByteArray fileBytes(const QString& path);
// The permission bits of a file, or -1 when it cannot be read.
int fileMode(const QString& path);
// The names of the files in `dir`, sorted.
QStringList filesIn(const QString& dir);

// Runs the event loop until the future has finished (at most 30 seconds).
template <class T> bool finish(const QFuture<T>& future)
{
    const bool done = waitUntil([&] { return future.isFinished(); }, std::chrono::seconds(30));
    EXPECT_TRUE(done) << "the operation did not finish";
    return done;
}

// The future's result once it has finished; its failure is rethrown.
template <class T> T resultOf(QFuture<T> future)
{
    finish(future);
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// The message of the error of type E that the future failed with; a text saying what happened
// instead when it succeeded or failed otherwise.
template <class E, class T> QString failureOf(QFuture<T> future)
{
    finish(future);
    try {
        future.waitForFinished();
    } catch (const E& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QStringLiteral("other failure: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("no failure");
}

} // namespace korvane::test
