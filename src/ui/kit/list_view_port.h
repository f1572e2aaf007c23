#pragma once

#include "ui/kit/scroll_to_item.h"

#include "korvane_app_export.h"

#include <QPointer>
#include <QQuickItem>

namespace korvane {

// A QML ListView (vertical, either layout direction) as a ScrollPort: offsets are measured from
// the list's start (the bottom of a bottom-to-top list) and include the view's margins, header
// and footer. The view is reached through its properties and invokable methods only, and is
// watched, not owned: once it is gone the port reports no position. UI thread only.
class KORVANE_APP_EXPORT ListViewPort final : public ScrollPort {
public:
    explicit ListViewPort(QQuickItem* view);

    QQuickItem* view() const { return m_view; }

    bool hasPosition() const override;
    double offset() const override;
    double minExtent() const override { return 0; }
    double maxExtent() const override;
    double viewport() const override;
    ItemState itemState(int index) const override;
    void jumpTo(double offset) override;
    // Moves to `offset` over `duration`, easing out; completes when the move has ended.
    QCoro::Task<void> animateTo(double offset, std::chrono::milliseconds duration);
    // Also places the item again, without an animation, when the rows around it came out
    // taller or shorter at the frame after the move.
    QCoro::Task<void> reveal(
        int index, double alignment, std::chrono::milliseconds duration) override;
    QCoro::Task<void> nextFrame() override;
    // The view's own jump to an index (positionViewAtIndex), then a layout, so the item there is
    // built now unless the view is still building it in the background.
    bool jumpToIndex(int index) override;

    // The view's own scroll position, growing the way offsets do. Unlike offset() it stays put
    // when the view re-estimates the length of rows it has not built.
    double scrollPosition() const;
    // Places the built `item` as reveal() does, at once; false without an item or a view.
    bool place(QQuickItem* item, double alignment);
    // The item the view has built for `index`; null when it has none.
    QQuickItem* itemAt(int index) const;
    // The index of the item at height `y` of the viewport (0 = its top edge); -1 where there is
    // none.
    int indexAt(double y) const;
    // The index of the newest item (lowest index) that shows at least partly in the viewport;
    // -1 when the view cannot be measured or none of the first `count` items shows.
    int firstVisibleIndex(int count) const;
    // The index of the last item at or after `first` (a visible one) that shows at least partly
    // in the viewport: in a bottom-to-top list the oldest on screen; -1 when `first` is.
    int lastVisibleIndex(int first, int count) const;
    // Lays out the items for the current position now instead of at the next frame.
    void layoutNow() const;

private:
    bool reversed() const;
    // contentY at the list's start (offset 0).
    double startContentY() const;
    // contentY for `offset`, and back.
    double contentYFor(double offset) const;
    double real(const char* property) const;
    // `contentY` brought within the list's extent.
    double clampedContentY(double contentY) const;
    // The contentY that places `item` with `alignment`, within the list's extent.
    double placement(QQuickItem* item, double alignment) const;
    QCoro::Task<void> moveContentY(double contentY, std::chrono::milliseconds duration);

    QPointer<QQuickItem> m_view;
};

} // namespace korvane
