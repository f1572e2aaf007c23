#include "features/chat/message_list_controller.h"

#include "app/chat_providers.h"
#include "app/provider_container.h"
#include "features/chat/chat_feed_model.h"
#include "ui/kit/list_view_port.h"
#include "ui/kit/scroll_to_item.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // How the entry went and when the jump-to-bottom button came and went ("korvane.chat.list"
    // at info and debug level).
    Q_LOGGING_CATEGORY(lcMessageList, "korvane.chat.list", QtWarningMsg)

} // namespace

MessageListController::MessageListController(QObject* parent)
    : QObject(parent)
{
}

MessageListController::~MessageListController()
{
    // Work still waiting for a frame finds the port without a view and ends.
    m_generation++;
}

void MessageListController::setView(QQuickItem* view)
{
    if (view == m_view)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_viewConnections))
        disconnect(connection);
    m_viewConnections.clear();
    m_view = view;
    m_port = view ? std::make_shared<ListViewPort>(view) : nullptr;
    m_keep.setView(view);
    // A view that already has its height sends no change of it: where it rests is followed from
    // now on.
    m_restingHeight = view ? view->height() : 0;
    m_restingOffset = 0;
    m_restingScroll = m_port ? m_port->scrollPosition() : 0;
    if (view) {
        // A scroll may ask for older messages; the extent also moves as items are built and
        // older ones come in, which changes the distance from the bottom but is no scroll.
        m_viewConnections << connect(view, SIGNAL(contentYChanged()), this, SLOT(onScrolled()));
        for (const char* signal : { SIGNAL(originYChanged()), SIGNAL(contentHeightChanged()) })
            m_viewConnections << connect(view, signal, this, SLOT(onExtentChanged()));
        m_viewConnections << connect(view, SIGNAL(heightChanged()), this, SLOT(onViewResized()));
        m_viewConnections << connect(view, SIGNAL(movementEnded()), this, SLOT(onMovementEnded()));
        // The user's own scroll ends the entry's hold on its place.
        m_viewConnections << connect(
            view, SIGNAL(movementStarted()), this, SLOT(onMovementStarted()));
    }
    Q_EMIT viewChanged();
    startChat();
}

void MessageListController::setFeed(ChatFeedModel* feed)
{
    if (feed == m_feed)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(m_feedConnections))
        disconnect(connection);
    m_feedConnections.clear();
    m_feed = feed;
    connectFeed();
    Q_EMIT feedChanged();
    startChat();
}

void MessageListController::connectFeed()
{
    m_applyingRows = false;
    if (!m_feed) {
        m_keep.setModel(nullptr);
        return;
    }
    // Before the kept row's own watcher, which reads the key this sets.
    m_feedConnections << connect(m_feed->bubbles(), &KeyedListModel::rowsAboutToApply, this,
        &MessageListController::beforeRows);
    m_feedConnections << connect(
        m_feed->bubbles(), &KeyedListModel::rowsApplied, this, &MessageListController::afterRows);
    m_keep.setModel(m_feed->bubbles());
    m_keep.setKeyRole(u"messageId"_s);
    // After the kept row's own watcher: the rows stand where the batch leaves them. Rows that
    // came in below the view unseen hold the feed at once: a text right behind them would come in
    // below as well, and move the rows on screen as it joins their group.
    m_feedConnections << connect(m_feed->bubbles(), &KeyedListModel::rowsApplied, this, [this] {
        m_applyingRows = false;
        updateNearBottom();
        if (m_unseenBelow)
            updateHolding();
    });
    m_feedConnections << connect(
        m_feed, &ChatFeedModel::inWindowChanged, this, &MessageListController::onInWindowChanged);
    // Rows below the view that the marker passes are no longer unread.
    m_feedConnections << connect(
        m_feed, &ChatFeedModel::readMarkerChanged, this, &MessageListController::updateNearBottom);
    m_feedConnections << connect(
        m_feed, &ChatFeedModel::shownChanged, this, &MessageListController::onShownChanged);
    m_feedConnections << connect(
        m_feed, &ChatFeedModel::chatIdChanged, this, &MessageListController::startChat);
    m_feedConnections << connect(
        m_feed, &ChatFeedModel::readyChanged, this, &MessageListController::schedule);
    m_feedConnections << connect(
        m_feed, &ChatFeedModel::entryLate, this, &MessageListController::onEntryLate);
    m_feedConnections << connect(
        m_feed, &ChatFeedModel::jumpChanged, this, &MessageListController::schedule);
    m_feedConnections << connect(
        m_feed->bubbles(), &ChatBubbleModel::rebuilt, this, &MessageListController::schedule);
    // A list at the newest end follows the texts that come: they move the entry's bubble up,
    // which is not the entry's place to take back.
    m_feedConnections << connect(m_feed->bubbles(), &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first) {
            if (first == 0 && m_positioned && m_port && m_port->hasPosition()
                && m_port->offset() < nearBottomDistance)
                releasePlace();
        });
    m_feedConnections << connect(
        m_feed, &ChatFeedModel::feedChanged, this, &MessageListController::onFeedChanged);
    m_feedConnections << connect(m_feed, &ChatFeedModel::restarted, this, [this] {
        // The place kept for the chat was a place among the rows that went.
        ProviderContainer* container = m_feed->container();
        if (container && !container->isDisposed() && !storageKey().isEmpty())
            container->read(scrollOffsetsProvider)->remove(storageKey());
        startChat();
    });
}

QString MessageListController::storageKey() const
{
    return m_chatId.isEmpty() ? QString() : u"feed:"_s + m_chatId;
}

void MessageListController::startChat()
{
    m_generation++;
    m_entryClock.start();
    releasePlace();
    m_chatId = m_feed ? m_feed->chatId() : QString();
    m_positioningStarted = false;
    setPositioned(false);
    m_loadAskedAt = -1;
    m_wasLoadingOlder = m_feed && m_feed->isLoadingOlder();
    m_leftAtNewest = false;
    m_leftWindow = false;
    // A chat that starts while the user is away from the window has nothing seen yet.
    m_awayFrom.clear();
    m_unseenBelow = false;
    m_readerMoved = false;
    m_atEnd = true;
    stopToBottom();
    m_holdingCheck = false;
    m_followAt.reset();
    // Whether a place is stored is known once the feed has its container, which a feed made by
    // QML gets only when it is complete.
    m_restore = Restore::undecided;
    m_placeRestored = false;
    if (m_port && m_port->hasPosition())
        m_port->jumpTo(0);
    updateNearBottom();
    schedule();
}

void MessageListController::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        afterChanges();
    });
}

int MessageListController::bubbleCount() const
{
    return m_feed ? m_feed->bubbles()->rowCount() : 0;
}

bool MessageListController::textInView(int index) const
{
    QQuickItem* item = m_port->itemAt(index);
    if (!item)
        return false;
    // The text of the message, or the note that stands for a collapsed one.
    QQuickItem* text = item->findChild<QQuickItem*>(u"hiddenBody"_s);
    if (!text || !text->isVisible())
        text = item->findChild<QQuickItem*>(u"bubbleBody"_s);
    // A bubble without a text of its own counts by its whole item, as the view shows it.
    if (!text || !text->isVisible() || text->height() <= 0)
        text = item;
    const QRectF band = text->mapRectToItem(m_view, QRectF(0, 0, text->width(), text->height()));
    return band.bottom() > 0 && band.top() < m_view->height();
}

bool MessageListController::shown() const
{
    return m_view && m_view->isVisible() && m_port && m_port->hasPosition();
}

void MessageListController::afterChanges()
{
    if (!m_feed || !m_port || !m_port->hasPosition())
        return;
    m_port->layoutNow();
    ProviderContainer* container = m_feed->container();
    const bool usable = container && !container->isDisposed() && !storageKey().isEmpty();
    if (m_restore == Restore::undecided && usable)
        m_restore = container->read(scrollOffsetsProvider)->contains(storageKey())
            ? Restore::pending
            : Restore::done;
    if (m_restore == Restore::pending && usable && bubbleCount() > 0) {
        m_restore = Restore::done;
        m_placeRestored = true;
        m_port->jumpTo(container->read(scrollOffsetsProvider)->value(storageKey()));
        m_port->layoutNow();
    }
    // The entry may be done before the feed's rows are there (few unread messages need no
    // larger feed): the list is placed once it has them.
    if (!m_positioningStarted && m_feed->isReady() && !m_feed->isLoading()) {
        m_positioningStarted = true;
        m_readerMoved = false;
        // New messages stay out while the list moves to its place.
        updateHolding();
        position();
    } else if (m_positioned) {
        reportSeen();
    }
    const qint64 jump = m_feed->jumpPacketId();
    if (jump >= 0 && m_feed->bubbles()->indexOfPacket(jump) >= 0) {
        m_feed->consumeJump();
        jumpTo(jump);
    }
}

namespace {

    // The row of the bubble under the "Новые сообщения" divider, -1 for none.
    int dividerRow(const QList<ChatBubble>& bubbles)
    {
        for (qsizetype i = bubbles.size() - 1; i >= 0; --i)
            if (bubbles.at(i).newDivider)
                return int(i);
        return -1;
    }

} // namespace

QCoro::Task<void> MessageListController::position()
{
    const QPointer<MessageListController> guard(this);
    const quint64 generation = m_generation;
    // Rows may come or go while the list moves (a message deleted, a new one arriving): the
    // divider's bubble is looked up again afterwards, and a move that ended elsewhere is made
    // again, a bounded number of times.
    int firstUnread = -1;
    bool reached = false;
    for (int attempt = 0; attempt < positionAttempts; ++attempt) {
        const QList<ChatBubble>& bubbles = m_feed->bubbles()->bubbles();
        firstUnread = dividerRow(bubbles);
        // Only the newest bubble unread, or none: the list stays at the bottom.
        if (firstUnread < 1) {
            if (!m_placeRestored && m_port->hasPosition()) {
                // The view may have had no size yet when the chat started, and a bottom-to-top
                // list then rests where the view put it, which is not quite its bottom.
                m_port->jumpTo(0);
            }
            break;
        }
        const qint64 messageId = bubbles.at(firstUnread).message.id();
        auto scrolling = scrollToItem(
            m_port, firstUnread, int(bubbles.size()), entryAlignment, std::chrono::milliseconds(0));
        reached = co_await std::move(scrolling);
        if (!guard || generation != m_generation || !m_feed)
            co_return;
        const QList<ChatBubble>& now = m_feed->bubbles()->bubbles();
        const int row = dividerRow(now);
        if (!reached || (row == firstUnread && now.at(row).message.id() == messageId))
            break;
    }
    if (!guard || generation != m_generation)
        co_return;
    qCInfo(lcMessageList, "entry of %s positioned in %lld ms: first unread row %d of %d%s",
        qUtf8Printable(m_chatId), qint64(m_entryClock.elapsed()), firstUnread, bubbleCount(),
        firstUnread >= 1 && !reached ? " (not reached)" : "");
    // A failed positioning leaves the list where it is and still starts the reporting. The
    // entry's own move asks for no older rows.
    m_scrolledTo = m_port->scrollPosition();
    if (reached && firstUnread >= 1)
        holdPlace(m_port->itemAt(firstUnread));
    setPositioned(true);
    updateNearBottom();
    reportSeen();
}

void MessageListController::holdPlace(QQuickItem* item)
{
    releasePlace();
    if (!item)
        return;
    m_held = item;
    m_holdMoves = 0;
    // A bubble's parts may come in later (its day chip and divider, pictures, reactions), and
    // so may those of the bubbles below it in view: each moves it.
    for (const char* signal : { SIGNAL(heightChanged()), SIGNAL(yChanged()) })
        m_holdConnections << connect(item, signal, this, SLOT(onHeldMoved()));
}

void MessageListController::releasePlace()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_holdConnections))
        disconnect(connection);
    m_holdConnections.clear();
    m_held.clear();
}

void MessageListController::onHeldMoved()
{
    if (m_holdScheduled)
        return;
    m_holdScheduled = true;
    // Placed again once the view has laid out the rest of its rows.
    QTimer::singleShot(0, this, [this] {
        m_holdScheduled = false;
        if (!m_held || !m_port || !m_port->hasPosition()
            || (m_view && m_view->property("moving").toBool())) {
            releasePlace();
            return;
        }
        // Rows are completed a handful of times; a bubble moved back at every frame is a place
        // the view will not keep (its bounds, its own layout): the list is left where it goes.
        if (++m_holdMoves > holdMovesLimit) {
            qCInfo(lcMessageList, "%s: the entry's place let go after %d moves",
                qUtf8Printable(m_chatId), holdMovesLimit);
            releasePlace();
            return;
        }
        m_port->place(m_held, entryAlignment);
    });
}

void MessageListController::setPositioned(bool positioned)
{
    if (positioned == m_positioned)
        return;
    m_positioned = positioned;
    updateHolding();
    Q_EMIT positionedChanged();
}

double MessageListController::offset() const { return m_port ? m_port->offset() : 0; }

void MessageListController::onScrolled()
{
    noteExtent();
    scheduleCheck();
}

void MessageListController::scheduleCheck()
{
    // Where the scroll went is looked at once the view is done moving for now: one jump moves it
    // several times (to its estimate of the place, then to the built rows).
    if (m_scrollCheckScheduled)
        return;
    m_scrollCheckScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scrollCheckScheduled = false;
        checkScrolled();
    });
}

void MessageListController::checkScrolled()
{
    if (!m_port || !m_port->hasPosition())
        return;
    // Only a move towards the old end asks for older rows: the view also moves back by itself,
    // into its bounds once it knows how long its rows really are.
    const double position = m_port->scrollPosition();
    const bool towardsOldEnd = position > m_scrolledTo + 0.5;
    m_scrolledTo = position;
    if (towardsOldEnd)
        maybeLoadMore();
    // The rows a scroll passed over, or that the view built where it stands, were on screen.
    reportSeen();
    if (std::exchange(m_holdingCheck, false)) {
        // Whether the list holds its rows is decided where it stands once the view is done
        // laying out: while a new row comes in at the newest end the view passes through places
        // away from it, and a hold taken there would keep the next texts out.
        m_port->layoutNow();
        const double current = m_port->offset();
        if (m_positioned)
            m_atEnd = !std::isnan(current) && current < nearBottomDistance;
        updateHolding();
    }
}

void MessageListController::onExtentChanged()
{
    // The view learns the real height of rows as it builds them, and after a jump from far away
    // it lays out again the rows it had placed by an estimate: the rows move while the scroll
    // position stays. A list resting at its newest message stays there, in the same layout
    // pass, before the moved rows are drawn; one elsewhere keeps its rows as the entry and the
    // user left them, and the user's own drag or flick goes on as it is. A scroll moves the rows
    // too, and lays them out before its own signal comes: the rows moved by themselves only when
    // the scroll position is still where the list rested.
    if (!m_keepingAtNewest && !m_held && m_positioned && std::abs(m_restingOffset) < 0.5 && m_port
        && m_port->hasPosition() && m_view->height() == m_restingHeight
        && std::abs(m_port->scrollPosition() - m_restingScroll) < 0.5
        && std::abs(m_port->offset()) >= 0.5 && !m_view->property("moving").toBool()) {
        m_keepingAtNewest = true;
        m_port->jumpTo(0);
        m_keepingAtNewest = false;
    }
    noteExtent();
    scheduleCheck();
}

void MessageListController::noteExtent()
{
    updateNearBottom();
    if (m_port && m_port->hasPosition() && m_restore == Restore::done && m_feed
        && m_feed->container() && !m_feed->container()->isDisposed() && bubbleCount() > 0)
        m_feed->container()->read(scrollOffsetsProvider)->insert(storageKey(), m_port->offset());
    // A change of the view's height moves the extent before the height's own signal comes: the
    // place it rested at is the one from before that change.
    if (m_port && m_port->hasPosition() && m_view->height() == m_restingHeight) {
        m_restingOffset = m_port->offset();
        m_restingScroll = m_port->scrollPosition();
    }
    Q_EMIT offsetChanged();
}

void MessageListController::onViewResized()
{
    // A bottom-to-top list keeps its content where it was when its view gets shorter (the
    // composer replaces the write notice), which would hide the newest message's lower part: a
    // list resting at the newest stays there. A list whose entry holds its first unread bubble in
    // place rests there instead, whatever the view's height was before.
    if (m_port && m_port->hasPosition() && !m_held && std::abs(m_restingOffset) < 0.5
        && std::abs(m_port->offset()) >= 0.5)
        m_port->jumpTo(0);
    m_restingHeight = m_view ? m_view->height() : 0;
    onExtentChanged();
}

void MessageListController::updateNearBottom()
{
    // Until the entry has placed the list there is no place to tell: the entry's move passes
    // through places the view takes on the way (its estimate of where rows stand, then the built
    // rows), and the button follows where it ends.
    const double current = offset();
    const bool placed = m_port && m_port->hasPosition();
    // Out of the window (its tab hidden) the list keeps its place, and where it stood. Inside a
    // batch of row changes the list passes through places it does not stay at (the rows come in,
    // then it follows them): it is judged where the batch leaves it.
    if ((m_positioned && !placed) || m_applyingRows)
        return;
    const bool atEnd
        = !m_positioned || !placed || (!std::isnan(current) && current < nearBottomDistance);
    // Rows below the view that were never on screen (the list stopped short of them, or rests a
    // little above the end while they came) count as unread: the button shows them, and the
    // list holds its rows as away from the end.
    const bool unseenBelow
        = atEnd && m_positioned && placed && m_feed && current >= 0.5 && unseenRowsBelow();
    // At the end of rows that stop short of the newest message the button stays: below them is
    // more to read.
    const bool near
        = atEnd && !unseenBelow && (!m_positioned || !placed || !m_feed || m_feed->reachesNewest());
    const bool changed = atEnd != m_atEnd || near != m_nearBottom || unseenBelow != m_unseenBelow;
    m_atEnd = atEnd;
    m_unseenBelow = unseenBelow;
    if (near != m_nearBottom) {
        if (placed)
            qCDebug(lcMessageList, "jump-to-bottom button %s at %lld ms", near ? "hidden" : "shown",
                qint64(m_entryClock.elapsed()));
        m_nearBottom = near;
        Q_EMIT nearBottomChanged();
    }
    if (changed || (placed && m_positioned && current < loadMoreDistance)) {
        m_holdingCheck = true;
        scheduleCheck();
    }
}

void MessageListController::updateHolding()
{
    // On the way to the newest messages nothing holds the rows it leaves.
    if (!m_feed || !m_positioningStarted || m_bottomPending)
        return;
    // From the entry's move on, a list away from the newest message holds what it shows; at the
    // newest end it follows new messages, and the oldest may go. Only with the newest row on
    // screen: while rows come in above, the view's estimate of where it stands may pass near
    // the newest end for a moment.
    const bool atNewestRow = m_positioned && m_atEnd && m_port && m_port->hasPosition()
        && m_port->firstVisibleIndex(1) == 0;
    // Above rows the reader has not seen, the list is away from the newest message: no more
    // come in below until the reader has been down there.
    if (!m_positioned || !m_atEnd || m_unseenBelow) {
        m_feed->holdRows();
    } else if (atNewestRow) {
        // Rows that stop short of the newest message (texts came while the entry moved the
        // list, or come faster than a step is read) take in the rest and let go.
        m_feed->followNewest();
        return;
    }
    // Near the end of rows that stop short of the newest message, the next ones come in below.
    if (m_positioned && !m_unseenBelow && !m_feed->reachesNewest() && m_port
        && m_port->hasPosition() && m_port->offset() < loadMoreDistance)
        m_feed->loadNewer();
}

void MessageListController::onFeedChanged()
{
    // A finished mirror load, or more rows, allows the next load.
    const bool loading = m_feed->isLoadingOlder();
    if ((m_wasLoadingOlder && !loading) || m_feed->feedRowCount() != m_loadAskedAt)
        m_loadAskedAt = -1;
    m_wasLoadingOlder = loading;
    finishToBottom();
    updateNearBottom();
    m_holdingCheck = true;
    scheduleCheck();
}

void MessageListController::onShownChanged()
{
    if (!m_feed)
        return;
    if (!m_feed->isShown()) {
        m_leftAtNewest = m_positioned && m_nearBottom;
        m_leftWindow = !m_feed->isInWindow();
        if (!m_leftWindow)
            noteAway();
        qCDebug(lcMessageList, "%s left %s at %lld ms%s", qUtf8Printable(m_chatId),
            m_leftAtNewest ? "at the newest message" : "elsewhere", qint64(m_entryClock.elapsed()),
            m_leftWindow ? "" : " (the window away)");
        return;
    }
    qCDebug(lcMessageList, "%s shown again at %lld ms", qUtf8Printable(m_chatId),
        qint64(m_entryClock.elapsed()));
    m_awayFrom.clear();
    // Back in front of a window that kept the list on screen, the user finds it as it stands:
    // what came meanwhile waits in view or below it, with the button, and what shows now counts
    // as seen.
    const bool leftWindow = std::exchange(m_leftWindow, false);
    if (std::exchange(m_leftAtNewest, false) && leftWindow && m_positioned && m_feed->hasUnread()) {
        // What came while the chat was away is new to the reader, who left it at the newest
        // message: the return is an entry again, at the first of them under the divider. With
        // nothing new the list is simply where it was, and takes keys at once.
        enterAgain();
    }
    schedule();
}

void MessageListController::onInWindowChanged()
{
    if (!m_feed)
        return;
    if (!m_feed->isInWindow()) {
        // Gone from the window (another tab, a page above): the return is a visit again.
        m_leftWindow = true;
        m_awayFrom.clear();
    } else if (!m_feed->isShown()) {
        noteAway();
    }
}

void MessageListController::noteAway()
{
    m_awayFrom = bubbleCount() > 0
        ? m_feed->bubbles()->index(0).data(ChatBubbleModel::MessageIdRole)
        : QVariant();
}

int MessageListController::arrivedAway() const
{
    return m_awayFrom.isValid() ? rowOf(m_awayFrom) : -1;
}

int MessageListController::rowOf(const QVariant& messageId) const
{
    const qint64 id = messageId.toLongLong();
    const QList<ChatBubble>& bubbles = m_feed->bubbles()->bubbles();
    for (int i = 0; i < bubbles.size(); ++i) {
        if (bubbles.at(i).message.id() == id)
            return i;
    }
    return -1;
}

void MessageListController::onMovementStarted()
{
    m_readerMoved = true;
    releasePlace();
    // The reader's own drag or flick: a move to the newest end still under way goes no
    // further, and the keys pressed during it are past.
    if (isGoingToBottom())
        stopToBottom();
}

void MessageListController::onEntryLate()
{
    // The list was placed without the count: at the newest rows, which do not hold the unread
    // messages. A reader who has not moved it since is placed again as an entry places them,
    // at the first of them under the divider; one who has is left where they went.
    if (!m_feed || m_readerMoved)
        return;
    qCDebug(lcMessageList, "%s entered again: its unread count came late at %lld ms",
        qUtf8Printable(m_chatId), qint64(m_entryClock.elapsed()));
    ++m_generation;
    enterAgain();
    schedule();
}

void MessageListController::enterAgain()
{
    releasePlace();
    m_positioningStarted = false;
    m_placeRestored = false;
    setPositioned(false);
    m_feed->enterAgain();
}

void MessageListController::beforeRows()
{
    m_applyingRows = true;
    m_followAt.reset();
    m_newestBefore.clear();
    m_keep.setKey(QVariant());
    // The entry's and the jumps' own moves place the list themselves, and the user's drag or
    // flick goes on as it is.
    if (!m_positioned || !m_feed || !m_port || !m_port->hasPosition()
        || m_view->property("moving").toBool())
        return;
    // At the end of its rows, a list whose feed follows the newest messages (again: it may have
    // just let go of the rows it held) shows the new ones, unless rows the reader has not seen
    // wait below it: then the rows on screen stay.
    if (m_nearBottom || (m_atEnd && !m_feed->isHoldingRows() && !m_unseenBelow)) {
        m_followAt = m_port->offset();
        if (bubbleCount() > 0)
            m_newestBefore = m_feed->bubbles()->index(0).data(ChatBubbleModel::MessageIdRole);
        return;
    }
    const int top = m_port->indexAt(m_view->property("topMargin").toDouble());
    if (top >= 0 && top < bubbleCount())
        m_keep.setKey(m_feed->bubbles()->index(top).data(ChatBubbleModel::MessageIdRole));
}

void MessageListController::afterRows()
{
    const std::optional<double> followAt = std::exchange(m_followAt, std::nullopt);
    const QVariant newestBefore = std::exchange(m_newestBefore, QVariant());
    if (!followAt || !m_port || !m_port->hasPosition())
        return;
    // A list at its newest message shows the new ones; the view itself does so only while the
    // newest row it had is in view.
    m_port->layoutNow();
    if (std::abs(m_port->offset() - *followAt) >= 0.5)
        m_port->jumpTo(std::min(*followAt, m_port->maxExtent()));
    if (waiting()) {
        // Nobody sees them: the first of the rows that came since the user went away from the
        // window stays on screen for the return.
        keepUnseenInView(arrivedAway());
        return;
    }
    if (!seeing())
        return;
    // The rows newer than the newest one before the change came in (all rows, for a list that
    // had none).
    const int before = newestBefore.isValid() ? rowOf(newestBefore) : bubbleCount();
    if (before > 0)
        keepUnseenInView(before);
    // Seen now, before the window draws them: counted as unread until a later look, the new
    // rows lit the unread badges for the frames between.
    reportSeen();
}

bool MessageListController::seeing() const
{
    return m_positioned && shown() && m_feed && m_feed->isShown();
}

bool MessageListController::waiting() const
{
    return m_positioned && shown() && m_feed && !m_feed->isShown() && m_feed->isInWindow();
}

std::pair<int, int> MessageListController::textRowsInView() const
{
    const int count = bubbleCount();
    int newest = m_port->firstVisibleIndex(count);
    if (newest < 0)
        return { -1, -1 };
    // The rows at the edges may show only their gaps, day chip or author line: a row counts once
    // its text does.
    int oldest = m_port->lastVisibleIndex(newest, count);
    while (newest <= oldest && !textInView(newest))
        ++newest;
    while (oldest > newest && !textInView(oldest))
        --oldest;
    return { newest, oldest };
}

bool MessageListController::unseenRowsBelow() const
{
    const auto [newest, oldest] = textRowsInView();
    if (newest < 0)
        return false;
    // Below the newest row whose text shows (the oldest row in view when none's text does).
    const int below = std::min(newest, oldest);
    return below > 0 && m_feed->firstUnseenRow(below) >= 0;
}

void MessageListController::keepUnseenInView(int count)
{
    const int unseen = m_feed->firstUnseenRow(count);
    if (unseen < 0)
        return;
    m_port->layoutNow();
    const int total = bubbleCount();
    const int newest = m_port->firstVisibleIndex(total);
    const int oldest = newest < 0 ? -1 : m_port->lastVisibleIndex(newest, total);
    // Below the rows on screen (a list that follows a little above its end), or showing: the
    // reader gets to it.
    if (newest < 0 || unseen < oldest || (unseen == oldest && textInView(unseen)))
        return;
    // Passed by rows that came faster than the window shows them: the list stands with it at the
    // top, away from the newest end, and says how many more wait below. A jump to the newest end
    // just made (End, the button) has nothing more to set right once the frame comes.
    m_fromBottom.reset();
    if (!m_port->itemAt(unseen))
        m_port->jumpToIndex(unseen);
    if (QQuickItem* item = m_port->itemAt(unseen)) {
        m_port->place(item, 1);
        m_port->layoutNow();
    }
    qCInfo(lcMessageList, "%s: %d new rows came at once; the list stops at the first unseen",
        qUtf8Printable(m_chatId), count);
}

void MessageListController::maybeLoadMore()
{
    // The entry's own moves are not the user's: older rows loaded on the way would take the
    // divider with them, away from where the list is going.
    if (!m_positioned || !m_feed || !m_port || !m_port->hasPosition() || !m_feed->canLoadMore()
        || m_feed->isLoadingOlder())
        return;
    // A list that cannot scroll has nothing to scroll towards: "Загрузить ещё" is there for it.
    const double extent = m_port->maxExtent();
    if (extent <= 0)
        return;
    const double distance = std::max(0.0, extent - m_port->offset());
    const int count = m_feed->feedRowCount();
    if (distance >= loadMoreDistance || count == m_loadAskedAt)
        return;
    m_loadAskedAt = count;
    m_feed->loadMore(count);
}

void MessageListController::reportSeen()
{
    // Only what is drawn for the user counts: not a list under a page above it, nor on a tab
    // that is not shown.
    if (!m_positioned || !shown() || !m_feed || !m_feed->isShown())
        return;
    m_port->layoutNow();
    const auto [newest, oldest] = textRowsInView();
    if (newest >= 0) {
        m_seenRetries = 0;
        if (newest <= oldest)
            m_feed->markSeenRange(newest, oldest);
        return;
    }
    // Right after a jump (End from far up) the view may not have built the rows at its new place
    // yet, and with no more traffic nothing would report them: look again once it has drawn
    // them, a few frames at most.
    if (bubbleCount() == 0 || m_seenRetryPending || m_seenRetries >= seenRetryLimit)
        return;
    m_seenRetryPending = true;
    ++m_seenRetries;
    [](QPointer<MessageListController> self,
        std::shared_ptr<ListViewPort> port) -> QCoro::Task<void> {
        auto drawing = port->nextFrame();
        co_await std::move(drawing);
        if (!self)
            co_return;
        self->m_seenRetryPending = false;
        self->reportSeen();
    }(this, m_port);
}

void MessageListController::toBottom() { startToBottom(true); }

void MessageListController::jumpToBottom() { startToBottom(false); }

void MessageListController::startToBottom(bool animated)
{
    // The moves made before it end where it ends, whatever they were.
    m_waitingMoves.clear();
    goToBottom(animated);
}

void MessageListController::finishToBottom()
{
    if (!m_bottomPending || !m_feed || m_feed->isLoading() || !m_feed->reachesNewest()
        || m_feed->isHoldingRows())
        return;
    m_bottomPending = false;
    goToBottom(false);
}

void MessageListController::goToBottom(bool animated)
{
    if (!m_port || !m_port->hasPosition() || !m_feed) {
        m_waitingMoves.clear();
        return;
    }
    m_readerMoved = true;
    releasePlace();
    const quint64 move = ++m_bottomMove;
    if (!m_feed->reachesNewest()) {
        // The newest messages are not loaded: they come first, then the list goes there.
        m_bottomPending = true;
        m_feed->showNewest();
        return;
    }
    m_bottomPending = false;
    const QPointer<MessageListController> self(this);
    if (!animated || m_port->offset() > jumpViewports * m_port->viewport()) {
        // There at once: a key pressed next moves from there.
        m_port->jumpToIndex(0);
        m_port->jumpTo(0);
        m_fromBottom = 0.0;
        [](QPointer<MessageListController> self, std::shared_ptr<ListViewPort> port,
            quint64 move) -> QCoro::Task<void> {
            // Far from the newest rows the view only estimates where its newest end is: it
            // builds them first, and the rows built may still change the estimate at the next
            // frame. A list left short of that end would not follow the messages that come, and
            // the keys pressed meanwhile moved from that end: the list ends where they took it
            // from the real one.
            auto drawing = port->nextFrame();
            co_await std::move(drawing);
            if (!self || self->m_bottomMove != move)
                co_return;
            // The keys pressed while the newest rows were on their way move from there now.
            self->makeWaitingMoves();
            const std::optional<double> at = std::exchange(self->m_fromBottom, std::nullopt);
            // Each jump lays out the rows where it lands, which may move the estimate again.
            for (int pass = 0; at && port->hasPosition() && pass < placePasses; ++pass) {
                if (std::abs(port->offset() - *at) < 0.5)
                    break;
                port->jumpTo(std::min(*at, port->maxExtent()));
                port->layoutNow();
            }
        }(self, m_port, move);
    } else {
        m_bottomAnimating = true;
        [](QPointer<MessageListController> self, std::shared_ptr<ListViewPort> port,
            quint64 move) -> QCoro::Task<void> {
            auto moving = port->animateTo(0, std::chrono::milliseconds(toBottomMs));
            co_await std::move(moving);
            if (!self || self->m_bottomMove != move)
                co_return;
            // The extent estimate moves as items are built on the way: end exactly there.
            if (port->hasPosition() && port->offset() != 0)
                port->jumpTo(0);
            self->endToBottom(move);
        }(self, m_port, move);
    }
    // Everything counts as read, whatever the scroll ends at.
    m_feed->markSeenFrom(0);
}

void MessageListController::endToBottom(quint64 move)
{
    if (move != m_bottomMove || !m_bottomAnimating)
        return;
    m_bottomAnimating = false;
    makeWaitingMoves();
}

void MessageListController::makeWaitingMoves()
{
    // Each waiting move starts where the one before it left the list.
    const QList<std::function<void()>> waiting = std::exchange(m_waitingMoves, {});
    for (const std::function<void()>& step : waiting) {
        if (isGoingToBottom())
            break;
        step();
    }
}

void MessageListController::stopToBottom()
{
    ++m_bottomMove;
    m_bottomPending = false;
    m_bottomAnimating = false;
    m_fromBottom.reset();
    m_waitingMoves.clear();
}

void MessageListController::readerMove(std::function<void()> step)
{
    // Behind the moves that wait, in the order pressed.
    if (isGoingToBottom() || !m_waitingMoves.isEmpty()) {
        m_waitingMoves.append(std::move(step));
        return;
    }
    step();
}

void MessageListController::scrollBy(double distance)
{
    readerMove([this, distance] {
        if (!m_port || !m_port->hasPosition())
            return;
        m_readerMoved = true;
        releasePlace();
        m_port->jumpTo(std::clamp(m_port->offset() + distance, 0.0, m_port->maxExtent()));
        if (m_fromBottom)
            *m_fromBottom = std::max(0.0, *m_fromBottom + distance);
        afterOwnScroll();
    });
}

void MessageListController::scrollByViewports(double viewports)
{
    readerMove([this, viewports] {
        if (m_port && m_port->hasPosition())
            scrollBy(viewports * m_port->viewport());
    });
}

void MessageListController::toOldest()
{
    readerMove([this] {
        if (!m_port || !m_port->hasPosition())
            return;
        m_readerMoved = true;
        releasePlace();
        m_fromBottom.reset();
        // Offsets beyond the rows built so far are the view's estimate, and building the rows
        // at the end moves it: the oldest row is reached first, then the end is reached again
        // until it stays (past the oldest row is "Загрузить ещё" or the ring).
        const int count = bubbleCount();
        if (count > 0)
            m_port->jumpToIndex(count - 1);
        for (int pass = 0; pass < placePasses; ++pass) {
            const double end = m_port->maxExtent();
            if (pass > 0 && std::abs(m_port->offset() - end) < 0.5)
                break;
            m_port->jumpTo(end);
            m_port->layoutNow();
        }
        afterOwnScroll();
    });
}

void MessageListController::afterOwnScroll()
{
    // A move towards the old end asks for older rows as a scroll does (onScrolled).
    m_port->layoutNow();
    reportSeen();
}

void MessageListController::jumpTo(qint64 packetId) { jumpToTask(packetId); }

QCoro::Task<bool> MessageListController::jumpToTask(qint64 packetId)
{
    if (!m_feed || !m_port)
        co_return false;
    const int index = m_feed->bubbles()->indexOfPacket(packetId);
    if (index < 0)
        co_return false;
    m_readerMoved = true;
    releasePlace();
    m_fromBottom.reset();
    const QPointer<MessageListController> guard(this);
    const quint64 generation = m_generation;
    auto scrolling = scrollToItem(m_port, index, bubbleCount());
    const bool reached = co_await std::move(scrolling);
    if (!guard || generation != m_generation || !reached || !m_feed || !shown())
        co_return false;
    m_feed->bubbles()->highlight(packetId);
    co_return true;
}

} // namespace korvane
