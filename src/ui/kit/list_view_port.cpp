#include "ui/kit/list_view_port.h"

#include <QCoroFuture>
#include <QEasingCurve>
#include <QMetaProperty>
#include <QPromise>
#include <QPropertyAnimation>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvane {

namespace {

    // A frame normally comes within a few milliseconds of being asked for; a hidden window draws
    // none, so the wait is bounded.
    constexpr std::chrono::milliseconds frameWaitLimit { 100 };
    // An animation ends on its own; this only guards against one that never reports.
    constexpr std::chrono::milliseconds animationSlack { 500 };
    // Positioners and layouts work out their size when the window polishes them before its next
    // frame, so a row built just now may not have its height yet. Inner ones first: the outer
    // ones add them up.
    void polishPositioners(QQuickItem* item)
    {
        const QList<QQuickItem*> children = item->childItems();
        for (QQuickItem* child : children)
            polishPositioners(child);
        if (item->inherits("QQuickBasePositioner") || item->inherits("QQuickLayout"))
            item->ensurePolished();
    }

    // Completes when `sender` emits `signal`, when it is destroyed, or after `limit`, whichever
    // comes first; signals from another thread arrive queued.
    template <class Sender, class Signal>
    QFuture<void> listSignalOrLimit(Sender* sender, Signal signal, std::chrono::milliseconds limit)
    {
        struct Gate {
            QPromise<void> promise;
            bool done = false;
            QMetaObject::Connection signalled;
            QMetaObject::Connection destroyed;
            void finish()
            {
                if (done)
                    return;
                done = true;
                QObject::disconnect(signalled);
                QObject::disconnect(destroyed);
                promise.finish();
            }
        };
        auto gate = std::make_shared<Gate>();
        gate->promise.start();
        QFuture<void> future = gate->promise.future();
        if (!sender) {
            gate->finish();
            return future;
        }
        gate->signalled = QObject::connect(
            sender, signal, sender, [gate] { gate->finish(); }, Qt::QueuedConnection);
        gate->destroyed = QObject::connect(sender, &QObject::destroyed, [gate] { gate->finish(); });
        QTimer::singleShot(limit, [gate] { gate->finish(); });
        return future;
    }

} // namespace

ListViewPort::ListViewPort(QQuickItem* view)
    : m_view(view)
{
}

bool ListViewPort::reversed() const
{
    if (!m_view)
        return false;
    // Compared by name: the enum's numbers are the view's private business.
    const QMetaObject* type = m_view->metaObject();
    const QMetaProperty direction
        = type->property(type->indexOfProperty("verticalLayoutDirection"));
    if (!direction.isValid() || !direction.isEnumType())
        return false;
    const char* key = direction.enumerator().valueToKey(direction.read(m_view).toInt());
    return key && qstrcmp(key, "BottomToTop") == 0;
}

double ListViewPort::real(const char* property) const
{
    return m_view ? m_view->property(property).toDouble() : 0;
}

double ListViewPort::startContentY() const
{
    // A bottom-to-top list starts at its bottom; one shorter than its view stays there.
    return reversed()
        ? real("originY") + real("contentHeight") + real("bottomMargin") - m_view->height()
        : real("originY") - real("topMargin");
}

double ListViewPort::contentYFor(double offset) const
{
    return reversed() ? startContentY() - offset : startContentY() + offset;
}

bool ListViewPort::hasPosition() const
{
    return m_view && m_view->height() > 0 && m_view->window() != nullptr;
}

double ListViewPort::offset() const
{
    if (!m_view)
        return 0;
    const double contentY = real("contentY");
    return reversed() ? startContentY() - contentY : contentY - startContentY();
}

double ListViewPort::scrollPosition() const
{
    const double contentY = real("contentY");
    return reversed() ? -contentY : contentY;
}

double ListViewPort::maxExtent() const
{
    if (!m_view)
        return 0;
    const double length
        = real("contentHeight") + real("topMargin") + real("bottomMargin") - m_view->height();
    return std::max(0.0, length);
}

double ListViewPort::viewport() const { return m_view ? m_view->height() : 0; }

QQuickItem* ListViewPort::itemAt(int index) const
{
    if (!m_view || index < 0)
        return nullptr;
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(
        m_view.data(), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
}

ScrollPort::ItemState ListViewPort::itemState(int index) const
{
    QQuickItem* item = itemAt(index);
    if (!item)
        return ItemState::none;
    QQuickItem* content = m_view ? m_view->property("contentItem").value<QQuickItem*>() : nullptr;
    return item->parentItem() == content && item->isVisible() ? ItemState::mounted
                                                              : ItemState::detached;
}

void ListViewPort::layoutNow() const
{
    if (m_view)
        QMetaObject::invokeMethod(m_view.data(), "forceLayout");
}

void ListViewPort::jumpTo(double offset)
{
    if (!m_view)
        return;
    QMetaObject::invokeMethod(m_view.data(), "cancelFlick");
    m_view->setProperty("contentY", contentYFor(offset));
}

bool ListViewPort::jumpToIndex(int index)
{
    // An index the view does not have (rows gone meanwhile) would be taken as its last row.
    if (!m_view || index < 0 || index >= m_view->property("count").toInt())
        return false;
    const QMetaObject* type = m_view->metaObject();
    const int modes = type->indexOfEnumerator("PositionMode");
    bool known = false;
    const int contain = modes < 0 ? -1 : type->enumerator(modes).keyToValue("Contain", &known);
    if (!known)
        return false;
    // A window builds the rows around the viewport in the background, between frames, and the
    // view asks for rows near its estimated place that way: the jump's row could be among them
    // and come only frames later. Without that margin every row the jump needs is built now.
    const QVariant margin = m_view->property("cacheBuffer");
    m_view->setProperty("cacheBuffer", 0);
    QMetaObject::invokeMethod(m_view.data(), "cancelFlick");
    QMetaObject::invokeMethod(
        m_view.data(), "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, contain));
    layoutNow();
    m_view->setProperty("cacheBuffer", margin);
    return true;
}

double ListViewPort::placement(QQuickItem* item, double alignment) const
{
    // A row built just now may not know its height yet, nor the rows around it: measured after
    // their positioners and the view have laid them out.
    polishPositioners(item);
    layoutNow();
    const double viewportHeight = m_view->height();
    const double height = item->height();
    // The item's leading edge sits (viewport - item) * alignment from the viewport's leading edge.
    return clampedContentY(reversed()
            ? item->y() + height - viewportHeight + (viewportHeight - height) * alignment
            : item->y() - (viewportHeight - height) * alignment);
}

bool ListViewPort::place(QQuickItem* item, double alignment)
{
    if (!item || !m_view)
        return false;
    const double contentY = placement(item, alignment);
    if (std::abs(contentY - real("contentY")) >= 0.5) {
        QMetaObject::invokeMethod(m_view.data(), "cancelFlick");
        m_view->setProperty("contentY", contentY);
    }
    return true;
}

QCoro::Task<void> ListViewPort::reveal(
    int index, double alignment, std::chrono::milliseconds duration)
{
    const QPointer<QQuickItem> item = itemAt(index);
    if (!item || !m_view)
        co_return;
    auto moving = moveContentY(placement(item, alignment), duration);
    co_await std::move(moving);
    // The rows the move brought into view are measured at the next frame; one that turns out
    // taller or shorter moves the item, which is then placed again.
    auto drawing = nextFrame();
    co_await std::move(drawing);
    place(item, alignment);
}

QCoro::Task<void> ListViewPort::animateTo(double offset, std::chrono::milliseconds duration)
{
    if (!m_view)
        co_return;
    auto moving = moveContentY(contentYFor(offset), duration);
    co_await std::move(moving);
}

double ListViewPort::clampedContentY(double contentY) const
{
    // Within the list's extent, whichever way it runs.
    const double offset = std::clamp(
        reversed() ? startContentY() - contentY : contentY - startContentY(), 0.0, maxExtent());
    return contentYFor(offset);
}

QCoro::Task<void> ListViewPort::moveContentY(double contentY, std::chrono::milliseconds duration)
{
    if (!m_view)
        co_return;
    const double target = clampedContentY(contentY);
    QMetaObject::invokeMethod(m_view.data(), "cancelFlick");
    if (duration.count() <= 0) {
        m_view->setProperty("contentY", target);
        co_return;
    }
    auto* animation = new QPropertyAnimation(m_view.data(), "contentY", m_view.data());
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(target);
    QFuture<void> ended
        = listSignalOrLimit(animation, &QAbstractAnimation::finished, duration + animationSlack);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    co_await ended;
}

QCoro::Task<void> ListViewPort::nextFrame()
{
    if (!m_view || !m_view->window())
        co_return;
    layoutNow();
    QQuickWindow* window = m_view->window();
    QFuture<void> drawn = listSignalOrLimit(window, &QQuickWindow::frameSwapped, frameWaitLimit);
    window->update();
    co_await drawn;
}

int ListViewPort::indexAt(double y) const
{
    if (!m_view)
        return -1;
    int index = -1;
    QMetaObject::invokeMethod(m_view.data(), "indexAt", Q_RETURN_ARG(int, index),
        Q_ARG(qreal, real("contentX") + m_view->width() / 2), Q_ARG(qreal, real("contentY") + y));
    return index;
}

int ListViewPort::firstVisibleIndex(int count) const
{
    if (!m_view || m_view->height() <= 0)
        return -1;
    const double height = m_view->height();
    const double contentY = real("contentY");
    for (int i = 0; i < count; ++i) {
        const QQuickItem* item = itemAt(i);
        if (!item || !item->isVisible() || item->height() <= 0)
            continue;
        const double top = item->y() - contentY;
        if (top >= height)
            continue;
        if (top + item->height() > 0)
            return i;
    }
    return -1;
}

int ListViewPort::lastVisibleIndex(int first, int count) const
{
    if (!m_view || first < 0 || first >= count)
        return -1;
    const double height = m_view->height();
    const double contentY = real("contentY");
    int last = first;
    for (int i = first + 1; i < count; ++i) {
        const QQuickItem* item = itemAt(i);
        // The rows on screen are built; the first one that is not ends them.
        if (!item)
            break;
        if (!item->isVisible() || item->height() <= 0)
            continue;
        const double top = item->y() - contentY;
        if (top >= height || top + item->height() <= 0)
            break;
        last = i;
    }
    return last;
}

} // namespace korvane
