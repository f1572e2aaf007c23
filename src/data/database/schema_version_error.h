#pragma once

#include "data/database/database_error.h"
#include "korvane_app_export.h"

namespace korvane {

// A file stamped by a newer version of the application whose tables lack what this version
// reads and writes. The file is left exactly as it was, so the newer version still opens it.
class KORVANE_APP_EXPORT SchemaVersionError : public DatabaseError {
public:
    SchemaVersionError(int storedVersion, QString detail);
    ~SchemaVersionError() override;

    // The version the file is stamped with.
    int storedVersion() const noexcept { return m_storedVersion; }

private:
    int m_storedVersion;
};

} // namespace korvane
