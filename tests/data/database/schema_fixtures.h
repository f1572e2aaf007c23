#pragma once

// Database files of older and newer schema versions, written with raw SQL as those versions
// wrote them, and a description of a file's schema for comparing two files.

#include "data/database/connection.h"
#include "support/test_support.h"

#include <QString>
#include <QStringList>

#include <ostream>

namespace korvane::test {

// The tables and indices of schema version 5, the oldest one that is upgraded in place.
QStringList schemaVersion5();
// The column additions of each later version up to `version`, in order (empty for 5).
QStringList additionsUpTo(int version);

// Creates the file at `path` from `statements` and stamps it with `version`.
void writeFixture(const QString& path, const QStringList& statements, int version);
// Runs `statements` on the file at `path` as they stand, without any migration.
void runRaw(const QString& path, const QStringList& statements);
// The file's user_version.
int storedVersion(const QString& path);
// One text per table, column and index of the file, sorted: the type, NOT NULL, default,
// primary-key position and boolean CHECK of every column (by name, not position), each table's
// AUTOINCREMENT, and every index (explicit or made for a UNIQUE constraint) by its columns.
QStringList schemaShape(const QString& path);
// The names in sqlite_master other than SQLite's own, in the order they were created.
QStringList masterNames(const QString& path);
// The first column of every row of `sql`, as text (NULL as "NULL").
QStringList column(const QString& path, const QString& sql);

} // namespace korvane::test
