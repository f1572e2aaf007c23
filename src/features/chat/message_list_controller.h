#pragma once

#include "ui/kit/keep_in_view.h"

#include "korvane_app_export.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace korvane {

class ChatFeedModel;
class ListViewPort;

// The scrolling rules of a chat's message list (a bottom-to-top ListView over the feed's
// bubbles): where the list stands when the chat opens (the oldest unread bubble near the top,
// once the feed's entry work is done), what the user has seen (reported to the feed after the
// positioning, at the end of every scroll and after every rebuild, only while the feed's page is
// on screen), loading older messages near the old end, the jump-to-bottom button, jumps to a
// message (the feed's jump target once it is loaded, a tapped quote) with their highlight, the
// list's place per chat for the run, and scrolls asked for from outside (keys), each from where
// the one before left the list.
//
// New messages never move what the reader looks at: near the newest end the list follows them
// (it keeps its distance from that end) and counts them as seen as soon as they are laid out,
// but never past one the reader has not seen: more at once than the screen holds, and the list
// stops with the first of them at the top. So it does while the user works in another window
// (the page shown, its window not in front): what comes meanwhile is unseen, and the list stops
// with the first of it at the top once more comes than the screen holds; back in front, nothing
// moves, and what shows counts as seen. Unseen rows below the view (the list stopped above them,
// or resting a little above its end) show the jump-to-bottom button, and the list no longer
// follows the rows that come: the row at its top stays. Away from the newest end the feed holds the
// rows it has and new messages stay out of it, and the row at the top of the view keeps its place
// across every change of the rows (newer rows taken in below it, older ones above). A list whose
// rows do not reach the newest message takes in newer ones as the reader comes near their end, and
// follows the newest messages again once it is there. What is on screen is reported as a range of
// rows, so that the read marker moves only over what was shown (a row counts once its text shows,
// not its gaps, day chip or author line alone). A chat left at its newest message for another tab
// or page and shown again starts a visit again: what came meanwhile is placed as on entry, under
// the divider. One left elsewhere is shown as it was left.
//
// Offsets count from the newest end. Everything keyed by the chat starts again when the feed's
// chat id changes; a scroll of the previous chat that ends later changes nothing. Made by QML
// beside the view; the view is watched, not owned. UI thread.
class KORVANE_APP_EXPORT MessageListController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(korvane::ChatFeedModel* feed READ feed WRITE setFeed NOTIFY feedChanged)
    // The list is less than nearBottomDistance from its newest end with nothing unseen below the
    // rows in view (or not placed by the entry yet): the jump-to-bottom button is hidden.
    Q_PROPERTY(bool nearBottom READ isNearBottom NOTIFY nearBottomChanged)
    // The entry positioning is done; what is seen is reported from now on.
    Q_PROPERTY(bool positioned READ isPositioned NOTIFY positionedChanged)
    // Distance from the newest end, in logical pixels.
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)

public:
    // Below this distance from the newest end the list counts as at the bottom.
    static constexpr double nearBottomDistance = 150;
    // Older messages are asked for when the old end comes closer than this.
    static constexpr double loadMoreDistance = 400;
    // The oldest unread bubble ends up this far up the viewport (1 = top).
    static constexpr double entryAlignment = 0.9;
    // Beyond this many viewports from the bottom the button jumps instead of scrolling.
    static constexpr double jumpViewports = 3;
    static constexpr int toBottomMs = 250;
    // How often the entry moves to the first unread bubble again when rows changed on the way.
    static constexpr int positionAttempts = 3;
    // How often the entry's first unread bubble is placed again at most, as the rows around it
    // are completed.
    static constexpr int holdMovesLimit = 30;
    // Frames waited for rows at a new place before the seen rows are reported without them.
    static constexpr int seenRetryLimit = 5;
    // Jumps to a place the view only estimates (the oldest end, a distance from the newest end
    // it has just built) before it counts as reached where it is.
    static constexpr int placePasses = 4;

    explicit MessageListController(QObject* parent = nullptr);
    ~MessageListController() override;

    QQuickItem* view() const { return m_view; }
    void setView(QQuickItem* view);
    ChatFeedModel* feed() const { return m_feed; }
    void setFeed(ChatFeedModel* feed);
    bool isNearBottom() const { return m_nearBottom; }
    bool isPositioned() const { return m_positioned; }
    double offset() const;

    // Scrolls to the bubble carrying `packetId` and highlights it; nothing when no bubble does.
    Q_INVOKABLE void jumpTo(qint64 packetId);
    // The jump-to-bottom button: to the newest end (a jump from far away, else a short scroll),
    // then everything counts as read. A feed whose rows do not reach the newest message shows
    // the newest ones first.
    Q_INVOKABLE void toBottom();
    // The same at once, without a scroll (the keys' End).
    Q_INVOKABLE void jumpToBottom();
    // Reports the newest bubble on screen to the feed (after positioning, while the feed's page
    // is on screen).
    Q_INVOKABLE void reportSeen();
    // The reader's moves by key, each from where the move before it leaves the list: one made
    // while a move to the newest end is under way (its rows loading, its scroll running) waits
    // for it to end there. What then shows counts as seen.
    // Scrolls by `distance` logical pixels at once, towards older messages when positive.
    Q_INVOKABLE void scrollBy(double distance);
    // The same by `viewports` viewport heights, measured as the move is made.
    Q_INVOKABLE void scrollByViewports(double viewports);
    // To the oldest loaded message at once (a list near its old end asks for older ones).
    Q_INVOKABLE void toOldest();
    // A move to the newest end is under way (its rows loading, its scroll running): later moves
    // wait for it.
    bool isGoingToBottom() const { return m_bottomPending || m_bottomAnimating; }

    // jumpTo(), completing when the scroll has ended and the highlight is set; false when the
    // bubble could not be reached.
    QCoro::Task<bool> jumpToTask(qint64 packetId);

public Q_SLOTS:
    // Ends the entry's hold on its place (the user's own move, such as a scroll by keys).
    void releasePlace();
    // Gives up the list's place and has the feed enter the chat again, at its divider.
    void enterAgain();

Q_SIGNALS:
    void viewChanged();
    void feedChanged();
    void nearBottomChanged();
    void positionedChanged();
    void offsetChanged();

private Q_SLOTS:
    void onScrolled();
    void onExtentChanged();
    void onViewResized();
    void onMovementEnded() { reportSeen(); }
    // The user's own drag or flick.
    void onMovementStarted();
    // The feed's entry went on without the unread count, which came later.
    void onEntryLate();
    void onHeldMoved();
    void onShownChanged();
    void onInWindowChanged();
    void onFeedChanged();
    void beforeRows();
    void afterRows();

private:
    void connectFeed();
    void startChat();
    // Runs the deferred work of the last changes once the event loop is back.
    void schedule();
    void afterChanges();
    QCoro::Task<void> position();
    void setPositioned(bool positioned);
    void updateNearBottom();
    // Tells the feed whether the list holds the rows it shows or follows the newest ones, and
    // asks for newer rows near the end of those it has.
    void updateHolding();
    // A new move to the newest end: the reader's moves still waiting are past.
    void startToBottom(bool animated);
    void goToBottom(bool animated);
    // At the newest end once the feed shows the newest messages: everything counts as read.
    void finishToBottom();
    // The scroll of the move to the newest end `move` has ended there.
    void endToBottom(quint64 move);
    // The reader's moves that waited for a move to the newest end are made, in order.
    void makeWaitingMoves();
    // Makes the reader's move `step` now, or once the move to the newest end has ended.
    void readerMove(std::function<void()> step);
    // A move to the newest end in progress stops where it is (the reader's own drag).
    void stopToBottom();
    // After a scroll of this controller's own: what now shows is seen.
    void afterOwnScroll();
    // What shows counts as seen: the list is placed and on the user's screen.
    bool seeing() const;
    // The list is placed on its page, in a window the user is not in front of: what comes waits
    // there for the user's return.
    bool waiting() const;
    // The user went away from the window, the list staying on its page: the rows that come from
    // now on are unseen (the anchor is the newest row there was).
    void noteAway();
    // Of the rows, how many came since the user went away from the window: those newer than the
    // anchor, all of them when there was none.
    int arrivedAway() const;
    // Received rows below the newest one whose text shows were never on screen.
    bool unseenRowsBelow() const;
    // The rows in view whose text shows, as {newest, oldest} (newest past oldest when rows show
    // but none of their text does); {-1, -1} when no row shows, or none is built there yet.
    std::pair<int, int> textRowsInView() const;
    // The row of the bubble of `messageId` (a message row id): how many rows are newer; -1 when
    // no bubble has it.
    int rowOf(const QVariant& messageId) const;
    // Of the `count` rows that came in at the newest end of a list that follows them, the oldest
    // the reader has not seen stays on screen: the list stops there instead of passing it.
    void keepUnseenInView(int count);
    // Where the list rests, after a scroll or a change of the extent.
    void noteExtent();
    void scheduleCheck();
    void checkScrolled();
    // Keeps the entry's first unread bubble where the entry placed it while the rows in view
    // are completed (late on a busy machine), until the user scrolls, another move starts or the
    // list follows the newest message.
    void holdPlace(QQuickItem* item);
    void maybeLoadMore();
    bool shown() const;
    // Some of the text of the bubble at `index` shows in the view (not only its gaps, day chip,
    // divider or author line).
    bool textInView(int index) const;
    int bubbleCount() const;
    QString storageKey() const;

    QPointer<QQuickItem> m_view;
    QPointer<ChatFeedModel> m_feed;
    std::shared_ptr<ListViewPort> m_port;
    // A look for the rows on screen waits for the next frame; counted until rows are found.
    bool m_seenRetryPending = false;
    int m_seenRetries = 0;
    QList<QMetaObject::Connection> m_feedConnections;
    QList<QMetaObject::Connection> m_viewConnections;

    // Bumped at every chat change; work started for an older value leaves the state alone.
    quint64 m_generation = 0;
    // Runs from the chat's start: the times in the log, the end of the entry's hold.
    QElapsedTimer m_entryClock;
    QString m_chatId;
    bool m_scheduled = false;
    bool m_positioningStarted = false;
    bool m_positioned = false;
    bool m_nearBottom = true;
    // Where the list rested after its latest change; a list resting at the newest message stays
    // there when its view changes height.
    double m_restingOffset = 0;
    double m_restingScroll = 0;
    double m_restingHeight = 0;
    // Inside the move that takes a list back to its newest message.
    bool m_keepingAtNewest = false;
    // The view's scroll position when the last scroll was looked at, to tell which way the next
    // one goes.
    double m_scrolledTo = 0;
    bool m_scrollCheckScheduled = false;
    // The next check decides again whether the list holds its rows.
    bool m_holdingCheck = false;
    // The bubble the entry holds in place.
    QPointer<QQuickItem> m_held;
    QList<QMetaObject::Connection> m_holdConnections;
    bool m_holdScheduled = false;
    // Times the held bubble was placed again.
    int m_holdMoves = 0;
    // The stored place of the chat, applied with its first bubbles; until then the list's place
    // is not stored.
    enum class Restore { undecided, pending, done };
    Restore m_restore = Restore::undecided;
    // The chat's stored place was taken back: the entry keeps it instead of the bottom.
    bool m_placeRestored = false;
    // The feed row count a load of older messages was last asked at; -1 for none.
    int m_loadAskedAt = -1;
    bool m_wasLoadingOlder = false;
    // The list stood at its newest end when its page stopped being shown.
    bool m_leftAtNewest = false;
    // While the user is away: the page left its window meanwhile (another tab, a page above),
    // so the return is a visit again rather than a look back at the window.
    bool m_leftWindow = false;
    // The newest row when the user went away from the window the list stayed in; invalid for
    // none.
    QVariant m_awayFrom;
    // Unseen rows wait below the rows in view, near the newest end: the button shows, and the
    // list keeps its rows where they are.
    bool m_unseenBelow = false;
    // Between the feed's announcement of a batch of row changes and the end of its layout, when
    // rows are not where they will be.
    bool m_applyingRows = false;
    // The reader moved the list since the entry placed it (a scroll, a key, a jump).
    bool m_readerMoved = false;
    // The list is within nearBottomDistance of the newest row it has.
    bool m_atEnd = true;
    // The jump-to-bottom button waits for the feed's newest rows.
    bool m_bottomPending = false;
    // The scroll of the jump-to-bottom button runs.
    bool m_bottomAnimating = false;
    // Counts the moves to the newest end; one whose number is no longer current has been
    // overtaken (a new one, the reader's drag, another chat) and ends nothing.
    quint64 m_bottomMove = 0;
    // The reader's moves made during a move to the newest end, in the order made.
    QList<std::function<void()>> m_waitingMoves;
    // Until the frame after a jump to the newest end: how far the keys pressed since moved the
    // list from that end (none once a key went elsewhere).
    std::optional<double> m_fromBottom;
    // Through a change of the rows: the distance from the newest end the list follows at, or
    // the top row kept in place.
    std::optional<double> m_followAt;
    // The newest row before that change, while the list follows: the rows newer than it came in.
    QVariant m_newestBefore;
    KeepInView m_keep;
};

} // namespace korvane
