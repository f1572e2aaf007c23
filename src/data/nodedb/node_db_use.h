#pragma once

#include "korvane_app_export.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace korvane {

// Which node databases have a connection, or are about to get one, so that the file work of
// deleting or replacing a database never runs under an open connection. The number in use, each
// replaced database until its close has finished, and the database a switch is opening hold
// their node number; a delete or an import takes the number for its file work only while nobody
// holds it, in one step with the check, and a hold asked for during that work waits until the
// files are in place (renames and unlinks: moments).
//
// Thread-safe: holds are taken and dropped on the UI thread, file work runs on the node database
// store's thread.
class KORVANE_APP_EXPORT NodeDbUse {
public:
    // Keeps a node number in use while any copy of it exists.
    using Hold = std::shared_ptr<void>;

    NodeDbUse();
    ~NodeDbUse();
    NodeDbUse(const NodeDbUse&) = delete;
    NodeDbUse& operator=(const NodeDbUse&) = delete;

    // A hold of `nodeNum`; waits while file work of that number runs. Holds may outlive the
    // registry.
    Hold hold(quint32 nodeNum);
    // Holds `nodeNum` as the number in use, until another number is (its database may be opened
    // at any time, whether or not an instance exists yet).
    void holdActive(quint32 nodeNum);
    bool isHeld(quint32 nodeNum) const;
    // Runs `work` (which may throw) with the files of `nodeNum` to itself; false, with `work`
    // not run, while the number is held.
    bool withFilesOf(quint32 nodeNum, const std::function<void()>& work);

private:
    struct State;
    std::shared_ptr<State> m_state;
    Hold m_active;
};

} // namespace korvane
