#pragma once

#include "korvane_app_export.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace korvane {

class Connection;
struct ColumnInfo;
class TableInfo;

// Brings a database file to the current schema when it opens, before any other statement runs
// on it. The schema version is SQLite's user_version: 0 is a new (or never stamped) file, which
// is rebuilt; 1 to 4 are too old to upgrade and are rebuilt empty; 5 to 12 are upgraded step by
// step, each step adding the columns of one version. Every path runs in one transaction together
// with the new stamp, so a failure leaves the file and its version exactly as they were.
//
// Indices that the schema gained without a new version (the direct-chat ones) are created where
// a file of the current version, or one just upgraded to it, lacks them; in one transaction, and
// the stamp stays. A file of the current version that has every index is not touched.
//
// A file stamped newer than the current version was written by a later release. It is never
// re-stamped or altered, since that would make the later release skip its own upgrade; it opens
// as it is when it holds every table and column this version uses, and is refused with a
// SchemaVersionError otherwise.
//
// Runs on the connection's thread (Database::Options::onOpen); nothing here announces changes.
class KORVANE_APP_EXPORT Migrations {
public:
    static constexpr int schemaVersion = 13;
    // The oldest version that is upgraded in place; older files are rebuilt empty.
    static constexpr int oldestUpgradable = 5;

    // One step: the columns it adds, in order, then an optional statement that moves data.
    struct Step {
        struct Column {
            const TableInfo* table;
            const ColumnInfo* column;
        };
        QList<Column> columns;
        QString dataChange;
    };

    // The step that brings a file from the version before each key to that version (6 to 13).
    static const QMap<int, Step>& upgradeSteps();

    // What the database layer runs when a file opens (see the class comment).
    static void migrate(Connection& connection);

    // The file's stored version (PRAGMA user_version).
    static int storedVersion(Connection& connection);
    // In one transaction: drops every table and view, creates the schema, stamps the version.
    static void create(Connection& connection);
    // In one transaction: rebuilds a file older than version 5, or runs every step after `from`;
    // then stamps the version.
    static void upgrade(Connection& connection, int from);
    // Drops every table and view of the file (each name quoted, one statement each), then creates
    // every table and index of the schema. No transaction of its own.
    static void recreate(Connection& connection);
    // "table" or "table.column" for each table and column of the schema that the file lacks.
    static QStringList missingColumns(Connection& connection);
    // Creates, in one transaction, each index of the schema that a file of the current version
    // lacks; the names of those it created.
    static QStringList addMissingIndices(Connection& connection);
};

} // namespace korvane
