#pragma once

#include "korvane_app_export.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace korvane {

// A lazily built list seen along its scroll axis: offsets grow from the list's leading edge (the
// newest end of a chat's bottom-to-top list) towards its far end, and only the items near the
// viewport exist. scrollToItem() moves it through this interface, so the stepping can be tested
// without a view. Implementations must stay safe to call after their view is gone (reporting no
// position then).
class KORVANE_APP_EXPORT ScrollPort {
public:
    // The state of an item: not built, built and in the list, or built but taken out of it.
    enum class ItemState { none, mounted, detached };

    virtual ~ScrollPort();

    // The list exists and is laid out.
    virtual bool hasPosition() const = 0;
    virtual double offset() const = 0;
    virtual double minExtent() const = 0;
    virtual double maxExtent() const = 0;
    // The viewport's length along the scroll axis.
    virtual double viewport() const = 0;
    virtual ItemState itemState(int index) const = 0;
    // Moves to `offset` at once.
    virtual void jumpTo(double offset) = 0;
    // Brings the built item at `index` into view: alignment 0 puts it at the leading edge, 1 at
    // the far edge, 0.5 in the middle; with a duration the move eases out over that time.
    // Completes when the move has ended.
    virtual QCoro::Task<void> reveal(int index, double alignment, std::chrono::milliseconds duration)
        = 0;
    // Completes once the list has drawn the frame after a jump (so the items there are built).
    virtual QCoro::Task<void> nextFrame() = 0;
    // Moves straight to where the list places the item at `index` and builds the items there
    // when it can; false for a list that can only be moved by offset (the item is then reached
    // one viewport at a time). The item may still come a frame or more later, when the list
    // builds it in the background.
    virtual bool jumpToIndex(int index);
};

// At most this many passes (a viewport step or a frame's wait each) before scrollToItem gives up.
inline constexpr int scrollToItemPasses = 200;

// Brings item `target` of `count` into view once it is built: a list that can jump to an index
// goes straight there and waits frames until the item is built; any other list is scrolled one
// viewport at a time towards it. True when the item was brought into view; false when the list
// has no position, the item was taken out of the list, the list's end is reached without it, or
// after scrollToItemPasses passes.
KORVANE_APP_EXPORT QCoro::Task<bool> scrollToItem(std::shared_ptr<ScrollPort> port, int target,
    int count, double alignment = 0.5,
    std::chrono::milliseconds duration = std::chrono::milliseconds(300));

} // namespace korvane
