#include "ui/kit/scroll_to_item.h"

#include <algorithm>

namespace korvane {

ScrollPort::~ScrollPort() = default;

bool ScrollPort::jumpToIndex(int) { return false; }

QCoro::Task<bool> scrollToItem(std::shared_ptr<ScrollPort> port, int target, int count,
    double alignment, std::chrono::milliseconds duration)
{
    if (target < 0 || target >= count)
        co_return false;
    for (int pass = 0; pass < scrollToItemPasses && port->hasPosition(); ++pass) {
        switch (port->itemState(target)) {
        case ScrollPort::ItemState::detached:
            co_return false;
        case ScrollPort::ItemState::mounted: {
            auto revealing = port->reveal(target, alignment, duration);
            co_await std::move(revealing);
            co_return port->hasPosition();
        }
        case ScrollPort::ItemState::none:
            break;
        }
        // Straight there where the list knows where an index stands; an item the list builds
        // in the background (a window builds those between frames) comes a frame or more later.
        if (port->jumpToIndex(target)) {
            if (port->itemState(target) == ScrollPort::ItemState::none) {
                auto drawing = port->nextFrame();
                co_await std::move(drawing);
            }
            continue;
        }
        // Every pass looks at every index: what is built changes with each step.
        int firstBuilt = -1;
        int lastBuilt = -1;
        for (int i = 0; i < count; ++i) {
            if (port->itemState(i) == ScrollPort::ItemState::none)
                continue;
            if (firstBuilt < 0)
                firstBuilt = i;
            lastBuilt = i;
        }
        const int direction = firstBuilt < 0 || lastBuilt < target ? 1 : -1;
        const double current = port->offset();
        const double next = std::clamp(current + direction * port->viewport(), port->minExtent(),
            std::max(port->minExtent(), port->maxExtent()));
        if (next == current)
            co_return false;
        port->jumpTo(next);
        auto drawing = port->nextFrame();
        co_await std::move(drawing);
    }
    co_return false;
}

} // namespace korvane
