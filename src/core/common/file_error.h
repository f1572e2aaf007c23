#pragma once

#include "core/common/error.h"

#include "korvane_app_export.h"

namespace korvane {

// A failed file operation (testing, creating, writing, reading, renaming or deleting a file).
// The message is the Russian text for the user: what failed, the file's name and the system's
// reason.
class KORVANE_APP_EXPORT FileError : public Error {
public:
    // `errorNumber` is the errno of the failed call, 0 when there was none.
    FileError(QString message, int errorNumber = 0);
    ~FileError() override;

    // "<action> «<file name>»: <system reason>"; `action` says what failed ("Не удалось
    // удалить файл"). Only the file's name is shown, not its folder.
    static FileError fromErrno(const QString& action, const QString& path, int errorNumber);

    int errorNumber() const noexcept { return m_errorNumber; }

private:
    int m_errorNumber;
};

} // namespace korvane
