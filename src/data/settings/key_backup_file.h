#pragma once

#include "data/settings/key_backup.h"
#include "korvane_app_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace korvane {

// The key file a user moves to another machine: UTF-8 JSON indented with two spaces, an object of
// "format" "korvane-mesh-keys", "version" 1 and "keys", the list of backup records. The files
// written here hold one key each; reading takes any number. The file holds private keys in the
// clear (that is its purpose), so it is written readable by its owner only.
//
// Static operations. save() and load() touch the disk (a few hundred bytes; load() refuses
// anything larger than maxFileBytes before reading it), the rest is pure.
class KORVANE_APP_EXPORT KeyBackupFile {
public:
    static constexpr qsizetype maxFileBytes = 1024 * 1024;

    static QString format();
    static constexpr int version = 1;

    static QByteArray encode(const QList<KeyBackup>& backups);
    // The backups in file order. Raises KeyBackupFormatError for a file that is not a key file
    // ("Файл не похож на резервную копию ключа": not UTF-8, not JSON, not an object, another
    // format), a version that is missing, not a whole number (1.0 included) or above 1 ("Файл
    // сохранён более новой версией приложения") and a file without a readable key ("В файле нет
    // ключей"); Error with a text of its own when "keys" is there but is not a list. Records that
    // are not objects or cannot be read are skipped.
    static QList<KeyBackup> decode(QByteArrayView bytes);
    // "meshtastic-key-", the node id without "!", ".json".
    static QString fileName(quint32 num);

    // Writes encode(backups) to `path`, replacing a file there in one step, readable and writable
    // by its owner only. FileError on failure; a file that was there stays as it was.
    static void save(const QString& path, const QList<KeyBackup>& backups);
    // decode() of the file at `path`. FileError when it cannot be read, Error when it is larger
    // than maxFileBytes (then it is not read).
    static QList<KeyBackup> load(const QString& path);
};

} // namespace korvane
