/*
 * Pairs each kind of key-file rejection with one fixed Russian message: three named factories
 * build the error, and the constructor passes its text to Error unchanged, so a caller picks a
 * reason without writing any wording.
 */
#include "data/settings/key_backup_format_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

KeyBackupFormatError::KeyBackupFormatError(QString message)
    : Error(std::move(message))
{
}

KeyBackupFormatError::~KeyBackupFormatError() = default;

KeyBackupFormatError KeyBackupFormatError::notKeyFile()
{
    return KeyBackupFormatError(u"Файл не похож на резервную копию ключа"_s);
}

KeyBackupFormatError KeyBackupFormatError::newerVersion()
{
    return KeyBackupFormatError(u"Файл сохранён более новой версией приложения"_s);
}

KeyBackupFormatError KeyBackupFormatError::noKeys()
{
    return KeyBackupFormatError(u"В файле нет ключей"_s);
}

} // namespace korvane
