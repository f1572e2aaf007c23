#pragma once

#include "korvane_app_export.h"

#include <QFuture>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace korvane {

// Which node databases have a connection, or are about to get one, so that the file work of
// deleting or replacing a database never runs under an open connection. The number in use and
// the database a switch is opening hold their node number as open; each replaced database holds
// it as closing until its close has finished. A delete or an import takes the number for its file
// work only while nobody holds it, in one step with the check, and a hold asked for during that
// work waits until the files are in place (renames and unlinks: moments).
//
// Thread-safe: holds are taken and dropped on the UI thread, file work runs on the node database
// store's thread. closeEarly() is for the UI thread.
class KORVANE_APP_EXPORT NodeDbUse {
public:
    // Keeps a node number in use while any copy of it exists.
    using Hold = std::shared_ptr<void>;
    enum class Use { Open, Closing };
    // Closes the databases of a node number that are still closing now; the future finishes once
    // their closes (and holds) are done.
    using CloseEarly = std::function<QFuture<void>(quint32 nodeNum)>;

    NodeDbUse();
    ~NodeDbUse();
    NodeDbUse(const NodeDbUse&) = delete;
    NodeDbUse& operator=(const NodeDbUse&) = delete;

    // A hold of `nodeNum`; waits while file work of that number runs. Holds may outlive the
    // registry.
    Hold hold(quint32 nodeNum, Use use = Use::Open);
    // Holds `nodeNum` as the number in use, until another number is (its database may be opened
    // at any time, whether or not an instance exists yet).
    void holdActive(quint32 nodeNum);
    // Whether `nodeNum` is held at all, or held open (in use or being opened).
    bool isHeld(quint32 nodeNum) const;
    bool isOpen(quint32 nodeNum) const;
    // Runs `work` (which may throw) with the files of `nodeNum` to itself; false, with `work`
    // not run, while the number is held.
    bool withFilesOf(quint32 nodeNum, const std::function<void()>& work);

    // Who closes the databases still closing; without one there is nothing to wait for.
    void setCloseEarly(CloseEarly closeEarly);
    // Ends the close window of the databases of `nodeNum` still closing and finishes once they
    // have closed; at once when none is.
    QFuture<void> closeEarly(quint32 nodeNum) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    Hold m_active;
    CloseEarly m_closeEarly;
};

} // namespace korvane
