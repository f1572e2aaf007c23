#include "data/mesh/feed_window.h"

#include "data/database/app_database.h"
#include "data/mesh/read_mark.h"

#include <QCoroFuture>

#include <algorithm>

namespace korvane {

bool FeedWindow::setPage(const FeedPage& page)
{
    const bool fresh = m_hasPage && page.source != m_page.source;
    m_hasPage = true;
    m_page = page;
    if (fresh) {
        m_seen.clear();
        m_newestShown.reset();
    }
    return fresh;
}

std::optional<FeedRange> FeedWindow::holding(const FeedPage& page)
{
    if (page.rows.isEmpty())
        return std::nullopt;
    FeedRange range { .oldest = std::nullopt, .newest = FeedKey::of(page.rows.first()) };
    if (page.olderExist)
        range.oldest = FeedKey::of(page.rows.last());
    return range;
}

QCoro::Task<std::optional<FeedWindow::Entry>> FeedWindow::atFirstUnread(
    AppDatabase& db, FeedFilter feed, QDateTime marker)
{
    auto finding = db.feedFirstUnread(feed, marker);
    const std::optional<FeedKey> first = co_await finding;
    if (!first)
        co_return std::nullopt;
    // The first unread message is the first of the rows from it down.
    auto placing = around(db, feed, *first, entryContext, entryRows - 1);
    const FeedRange range = co_await std::move(placing);
    co_return Entry { .firstUnread = *first, .range = range };
}

QCoro::Task<FeedRange> FeedWindow::around(
    AppDatabase& db, FeedFilter feed, FeedKey key, int older, int newer)
{
    auto above = db.feedStep(feed, key, true, older);
    auto below = db.feedStep(feed, key, false, newer);
    const FeedStep up = co_await above;
    const FeedStep down = co_await below;
    FeedRange range { .oldest = key, .newest = down.last.value_or(key) };
    if (up.reachedEnd)
        range.oldest.reset();
    else if (up.last)
        range.oldest = up.last;
    co_return range;
}

QCoro::Task<FeedWindow::Extension> FeedWindow::extended(
    AppDatabase& db, FeedFilter feed, FeedRange range, bool older, int rows)
{
    if (older) {
        // A range from the chat's first message has nothing older to take in.
        if (!range.oldest)
            co_return Extension { .range = range, .reachedEnd = true };
        auto stepping = db.feedStep(feed, *range.oldest, true, rows);
        const FeedStep step = co_await stepping;
        if (step.reachedEnd)
            range.oldest.reset();
        else if (step.last)
            range.oldest = step.last;
        co_return Extension { .range = range, .reachedEnd = step.reachedEnd };
    }
    auto stepping = db.feedStep(feed, range.newest, false, rows);
    const FeedStep step = co_await stepping;
    if (step.last)
        range.newest = *step.last;
    co_return Extension { .range = range, .reachedEnd = step.reachedEnd };
}

void FeedWindow::startVisit(const std::optional<QDateTime>& marker)
{
    m_seen.clear();
    m_newestShown.reset();
    m_marker = marker;
}

std::optional<QDateTime> FeedWindow::setMarker(
    const std::optional<QDateTime>& marker, const QList<Message>& bubbles)
{
    m_marker = marker;
    // What the marker passed is read; only what is still after it needs remembering.
    if (!m_marker)
        return std::nullopt;
    QSet<qint64> still;
    for (const Message& row : std::as_const(m_page.rows))
        if (m_seen.contains(row.id()) && unread(row))
            still.insert(row.id());
    m_seen = std::move(still);
    if (m_seen.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> next = advance(bubbles);
    return next && *next > *m_marker ? next : std::nullopt;
}

bool FeedWindow::unread(const Message& message) const
{
    return !message.isOutgoing() && (!m_marker || message.rxTime() > *m_marker);
}

std::optional<QDateTime> FeedWindow::see(const QList<Message>& bubbles, int newest, int oldest)
{
    if (newest < 0 || newest >= bubbles.size())
        return std::nullopt;
    oldest = std::clamp(oldest, newest, int(bubbles.size()) - 1);
    if (newest == 0)
        m_newestShown = bubbles.first().id();
    else
        m_newestShown.reset();
    // A chat never read gets its first marker from what is on screen.
    if (!m_marker)
        return readFrom(bubbles, newest);
    for (int i = newest; i <= oldest; ++i)
        if (unread(bubbles.at(i)))
            m_seen.insert(bubbles.at(i).id());
    return advance(bubbles);
}

int FeedWindow::firstUnseen(const QList<Message>& bubbles, int count) const
{
    if (!m_marker)
        return -1;
    const int end = count < 0 ? int(bubbles.size()) : std::min(count, int(bubbles.size()));
    for (int i = end - 1; i >= 0; --i) {
        if (unread(bubbles.at(i)) && !m_seen.contains(bubbles.at(i).id()))
            return i;
    }
    return -1;
}

std::optional<QDateTime> FeedWindow::advance(const QList<Message>& bubbles) const
{
    if (!m_marker || bubbles.isEmpty())
        return std::nullopt;
    // Unread messages may wait below the rows loaded: none of them was seen.
    if (m_page.olderExist && (m_page.rows.isEmpty() || m_page.rows.last().rxTime() > *m_marker))
        return std::nullopt;
    // From the oldest bubble up, every unread one below the first unseen was on screen at some
    // time.
    const int unseen = firstUnseen(bubbles);
    const int reach = unseen + 1;
    if (reach == int(bubbles.size()))
        return std::nullopt;
    return readFrom(bubbles, reach);
}

std::optional<QDateTime> FeedWindow::readFrom(const QList<Message>& bubbles, int reach) const
{
    // The newest bubble on screen shows the reactions under it too.
    const bool toNewest = reach == 0 && !bubbles.isEmpty() && m_newestShown == bubbles.first().id();
    const std::optional<QDateTime> time
        = toNewest ? readUpTo(m_page.rows, 0) : readUpTo(bubbles, reach);
    if (!time)
        return std::nullopt;
    // A marker at `time` would count everything of that second as read: the unread bubbles of it
    // that were not seen (next up, the bubbles being in time order), and the rows beyond the
    // newest loaded one, which may have come in the same second.
    bool secondShared = reach == 0 && m_page.newerExist && !m_page.rows.isEmpty()
        && m_page.rows.first().rxTime() == *time;
    for (int i = reach - 1; i >= 0 && !secondShared && bubbles.at(i).rxTime() == *time; --i)
        secondShared = unread(bubbles.at(i)) && !m_seen.contains(bubbles.at(i).id());
    if (!secondShared)
        return time;
    for (int i = reach; i < bubbles.size(); ++i) {
        const Message& older = bubbles.at(i);
        if (!older.isOutgoing() && older.rxTime() < *time)
            return older.rxTime();
    }
    return std::nullopt;
}

} // namespace korvane
