#pragma once

#include "korvane_app_export.h"

#include <QByteArray>
#include <QString>

namespace korvane {

// The file operations behind the database files and their temporary copies. Every file made
// here is readable by its owner only (0600), since database copies hold channel keys and the
// radio's private configuration. Links are never followed: a link counts as a file of its own.
// Every failure raises FileError with a Russian text. Blocking calls: run them off the UI thread.
class KORVANE_APP_EXPORT PrivateFiles {
public:
    // Whether anything exists at `path`.
    static bool exists(const QString& path);
    // The length of the file at `path` in bytes.
    static qint64 size(const QString& path);
    // Deletes the file at `path`.
    static void remove(const QString& path);
    // Creates an empty file at `path`, where nothing may exist yet.
    static void createEmpty(const QString& path);
    // Creates the file at `path` (nothing may exist there yet) holding `bytes`, flushed to disk;
    // on failure nothing is left behind.
    static void write(const QString& path, const QByteArray& bytes);
    // The whole content of the file at `path`.
    static QByteArray read(const QString& path);
    // At most the first `length` bytes of the file the user chose at `path` (links followed).
    static QByteArray readHead(const QString& path, qint64 length);
    // Creates the file at `to` (nothing may exist there yet) holding what the file the user chose
    // at `from` holds (links followed), copied in pieces so that a large file is never held in
    // memory; flushed to disk; on failure nothing is left at `to`.
    static void copyIn(const QString& from, const QString& to);
    // Renames `from` to `to` in one step, replacing a file at `to`, and flushes the folder; when
    // the rename fails, both files stay as they were.
    static void replace(const QString& from, const QString& to);
};

} // namespace korvane
