/*
 * Writes and reads a JSON file of key backups. encode() lays out the text by hand as a format
 * name, a version and a list of records; decode() checks these in the same order and gives each
 * record to KeyBackup::fromJsonObject(). save() encodes into a neighbouring part file and then
 * swaps it in, while load() limits how much it reads before calling decode(). An unusable file is
 * reported by an exception, whereas a single unusable record is skipped.
 */
#include "data/settings/key_backup_file.h"

#include "core/common/file_error.h"
#include "core/common/json_object_writer.h"
#include "core/common/strict_json.h"
#include "core/proto/mesh.h"
#include "data/nodedb/private_files.h"
#include "data/settings/key_backup_format_error.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // One record as an element of the indented file: each key on a line of its own.
    QByteArray indentedRecord(const KeyBackup& backup)
    {
        const QByteArray inner = "      ";
        QByteArray out = "    {\n";
        out += inner + "\"num\": " + JsonObjectWriter::valueJson(qint64(backup.num())) + ",\n";
        out += inner + "\"pub\": " + JsonObjectWriter::valueJson(backup.pub()) + ",\n";
        out += inner + "\"priv\": " + JsonObjectWriter::valueJson(backup.priv()) + ",\n";
        // No comma follows the time, because the optional name brings its own; a record without a
        // name thus ends in valid JSON.
        out += inner
            + "\"time\": " + JsonObjectWriter::valueJson(backup.time().toMSecsSinceEpoch());
        if (backup.name())
            out += ",\n" + inner + "\"name\": " + JsonObjectWriter::valueJson(*backup.name());
        out += "\n    }";
        return out;
    }

    QString tooLargeText() { return u"Файл слишком большой для резервной копии ключа"_s; }

} // namespace

QString KeyBackupFile::format() { return u"korvane-mesh-keys"_s; }

QByteArray KeyBackupFile::encode(const QList<KeyBackup>& backups)
{
    QByteArray out = "{\n  \"format\": " + JsonObjectWriter::valueJson(format())
        + ",\n  \"version\": " + QByteArray::number(version) + ",\n  \"keys\": [";
    for (qsizetype i = 0; i < backups.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        out += indentedRecord(backups.at(i));
    }
    // With no records the bracket closes on the same line, giving an empty array.
    out += backups.isEmpty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

QList<KeyBackup> KeyBackupFile::decode(QByteArrayView bytes)
{
    const QJsonDocument document = strict_json::parse(bytes);
    if (!document.isObject())
        throw KeyBackupFormatError::notKeyFile();
    const QJsonObject root = document.object();
    const QJsonValue formatValue = root.value(u"format"_s);
    if (!formatValue.isString() || formatValue.toString() != format())
        throw KeyBackupFormatError::notKeyFile();
    const std::optional<qint64> fileVersion = strict_json::integer(root.value(u"version"_s));
    // A missing or non-integer version is reported in the same way as a higher one; lower numbers
    // pass.
    if (!fileVersion || *fileVersion > version)
        throw KeyBackupFormatError::newerVersion();

    const QJsonValue keys = root.value(u"keys"_s);
    // A missing list passes this test and reads as an empty array, so it ends in noKeys() below.
    if (!keys.isUndefined() && !keys.isArray())
        throw Error(u"Список ключей в файле повреждён"_s);
    QList<KeyBackup> backups;
    for (const QJsonValue element : keys.toArray()) {
        if (!element.isObject())
            continue;
        if (std::optional<KeyBackup> backup = KeyBackup::fromJsonObject(element.toObject()))
            backups.append(std::move(*backup));
    }
    if (backups.isEmpty())
        throw KeyBackupFormatError::noKeys();
    return backups;
}

QString KeyBackupFile::fileName(quint32 num)
{
    return u"meshtastic-key-"_s + proto::nodeIdString(num).mid(1) + u".json"_s;
}

void KeyBackupFile::save(const QString& path, const QList<KeyBackup>& backups)
{
    // Written beside the target and renamed over it, so a failed write never leaves half a file
    // where a good one was; the part file is created owner-only, never widened afterwards.
    const QString part = path + u".part"_s;
    // A part file left by an interrupted save is cleared first, so that the new one is created
    // afresh.
    if (PrivateFiles::exists(part))
        PrivateFiles::remove(part);
    PrivateFiles::write(part, encode(backups));
    try {
        PrivateFiles::replace(part, path);
    } catch (...) {
        // QFile::remove() reports failure by its return value, so the error from replace() is
        // still the one the caller receives.
        QFile::remove(part);
        throw;
    }
}

QList<KeyBackup> KeyBackupFile::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(u"Не удалось прочитать файл «"_s + QFileInfo(path).fileName() + u"»: "_s
            + file.errorString());
    // Turns away an oversized file before any of it is read into memory.
    if (file.size() > maxFileBytes)
        throw Error(tooLargeText());
    // The size can change while the file is read; no more than the limit is ever held.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    // Checked before decoding, since a failed read yields empty or short data that decode() would
    // blame on the file's contents.
    if (file.error() != QFileDevice::NoError)
        throw FileError(u"Не удалось прочитать файл «"_s + QFileInfo(path).fileName() + u"»: "_s
            + file.errorString());
    // The one extra byte requested above shows up here when the file has grown past the limit
    // since the size check.
    if (bytes.size() > maxFileBytes)
        throw Error(tooLargeText());
    return decode(bytes);
}

} // namespace korvane
