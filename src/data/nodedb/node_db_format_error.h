#pragma once

#include "core/common/error.h"
#include "korvane_app_export.h"

namespace korvane {

// A database file offered for import that this application will not take. The message is meant
// to be shown alone, without any prefix.
class KORVANE_APP_EXPORT NodeDbFormatError : public Error {
public:
    enum class Kind {
        // Shorter than a database header, or not starting with SQLite's signature.
        NotSqlite,
        // A node database without its own node.
        NoNodeData,
        // Anything else that stops the file from being read as this application's database.
        NotOurs,
        // The database of the node in use, which cannot be replaced while it is open.
        ActiveNode,
        // An application database holding neither a setting to take over nor a remembered
        // connection (a node database's file among them: its settings are read marks).
        NoAppSettings,
    };

    explicit NodeDbFormatError(Kind kind);
    ~NodeDbFormatError() override;

    Kind kind() const noexcept { return m_kind; }

    static QString messageOf(Kind kind);

private:
    Kind m_kind;
};

} // namespace korvane
