#pragma once

#include "core/common/error.h"
#include "korvane_app_export.h"

namespace korvane {

// A file that is not a key backup this version can read. The message is the Russian text the key
// backup card shows as it is; any other failure of reading a key file is reported as a failure
// to read the file.
class KORVANE_APP_EXPORT KeyBackupFormatError : public Error {
public:
    explicit KeyBackupFormatError(QString message);
    ~KeyBackupFormatError() override;

    // Not JSON, not an object, or another format.
    static KeyBackupFormatError notKeyFile();
    // The version is missing, not a whole number, or newer than this version writes.
    static KeyBackupFormatError newerVersion();
    // No readable key in the file.
    static KeyBackupFormatError noKeys();
};

} // namespace korvane
