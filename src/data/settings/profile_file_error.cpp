/*
 * Gives three reasons for rejecting a file as a profile their fixed Russian texts, through named
 * functions that return the error and leave throwing it to the caller.
 */
#include "data/settings/profile_file_error.h"

using namespace Qt::StringLiterals;

namespace korvane {

ProfileFileError::ProfileFileError(QString message)
    : Error(std::move(message))
{
}

ProfileFileError::~ProfileFileError() = default;

ProfileFileError ProfileFileError::empty() { return ProfileFileError(u"Файл пустой"_s); }

ProfileFileError ProfileFileError::tooLarge()
{
    return ProfileFileError(u"Файл слишком большой для конфигурации"_s);
}

ProfileFileError ProfileFileError::notProfile()
{
    return ProfileFileError(u"Это не файл конфигурации Meshtastic"_s);
}

} // namespace korvane
