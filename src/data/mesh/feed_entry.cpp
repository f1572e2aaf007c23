#include "data/mesh/feed_entry.h"

#include "data/mesh/read_mark.h"

#include <algorithm>
#include <utility>

namespace korvane {

FeedEntry::FeedEntry(Clock& clock, Screen screen)
    : m_clock(clock)
    , m_screen(std::move(screen))
{
}

void FeedEntry::restart()
{
    m_stage = Stage::marker;
    m_mark.reset();
    m_unread = 0;
    m_countLate = false;
    m_wait.reset();
    m_waitedOut = false;
    // An answer to a lookup of before the restart is no longer this entry's.
    ++m_lookup;
    m_anchor.reset();
    m_range.reset();
    m_limit = 0;
}

void FeedEntry::advance(const Facts& facts)
{
    if (m_stage == Stage::done) {
        // The count the entry went without: once it is there, the feed may turn out not to
        // hold what it counts (or to need the range at the first unread message).
        if (m_countLate && facts.unreadKnown) {
            m_countLate = false;
            const bool beyondFirstLoad
                = facts.marker && facts.unread + unreadFeedContext > unreadFeedLimitCap;
            if ((beyondFirstLoad || !holdsUnread(facts, facts.unread)) && m_screen.late)
                m_screen.late();
        }
        return;
    }
    if (m_stage == Stage::marker) {
        if (!facts.markerKnown)
            return;
        m_mark = facts.marker;
        m_stage = Stage::unread;
        startWait();
    }
    // The count came after its wait ran out, but before the rows the entry went on to wait for:
    // it decides what the feed is to hold, as if it had come in time (once the rows are there,
    // only entering again would bring the unread messages).
    if (m_stage == Stage::feed && m_countLate && facts.unreadKnown)
        m_stage = Stage::unread;
    if (m_stage == Stage::unread) {
        if (!facts.unreadKnown && !m_waitedOut)
            return;
        m_countLate = !facts.unreadKnown;
        m_unread = facts.unreadKnown ? facts.unread : 0;
        // The count may know of messages that the feed's last read did not have yet: the feed
        // is waited for as long as the count was.
        startWait();
        if (m_mark && m_unread + unreadFeedContext > unreadFeedLimitCap) {
            // More unread messages than a first load holds: the feed starts at the first of
            // them, however far back it is, instead of at the newest ones. The lookup is waited
            // for as long as it takes: rows placed before it comes would all be replaced.
            m_stage = Stage::anchor;
            m_wait.reset();
            m_screen.findFirstUnread(*m_mark, ++m_lookup);
            return;
        }
        m_stage = Stage::feed;
        // The unread messages are among the newest ones: a range an earlier visit left is given
        // up for them (nothing unread keeps it, and with it the place the reader left).
        m_range = m_unread > 0 ? std::nullopt : facts.range;
        m_limit = feedLimitForUnread(facts.limit, m_unread);
        if (m_range != facts.range)
            m_screen.setRange(m_range);
        if (m_limit != facts.limit)
            m_screen.raiseLimit(m_limit);
        // The feed's listeners may hear of both only after this step: the next one looks.
        if (m_range != facts.range || m_limit != facts.limit)
            return;
    }
    if (m_stage == Stage::anchor)
        return;
    // The rows must be those of the range or limit asked for, read to the end; only when the
    // feed has been read and still has another range or limit (someone else set it) does the
    // wait end it.
    if (facts.feedLoading || ((facts.range != m_range || facts.limit < m_limit) && !m_waitedOut))
        return;
    if (!m_anchor && !m_waitedOut && !holdsUnread(facts, m_unread))
        return;
    finish();
}

void FeedEntry::anchorFound(quint64 lookup, const std::optional<FeedWindow::Entry>& entry)
{
    if (lookup != m_lookup || m_stage != Stage::anchor)
        return;
    m_stage = Stage::feed;
    // The rows of the range are waited for as long as their read takes, as the lookup was; the
    // wait only ends one that never starts.
    startWait();
    if (entry) {
        m_anchor = entry->firstUnread;
        m_range = entry->range;
    } else {
        // Nothing unread any more, or the lookup failed: the newest messages.
        m_range.reset();
    }
    m_screen.setRange(m_range);
    if (m_screen.wake)
        m_screen.wake();
}

void FeedEntry::startWait()
{
    m_waitedOut = false;
    m_wait = m_clock.singleShot(unreadWait, [this] {
        m_waitedOut = true;
        if (m_screen.wake)
            m_screen.wake();
    });
}

void FeedEntry::finish()
{
    m_wait.reset();
    m_stage = Stage::done;
    if (m_screen.entered)
        m_screen.entered();
}

bool FeedEntry::holdsUnread(const Facts& facts, qint64 unread) const
{
    const QList<Message>& rows = facts.rows;
    if (m_anchor)
        return std::any_of(rows.cbegin(), rows.cend(),
            [this](const Message& row) { return FeedKey::of(row) == *m_anchor; });
    // The newest rows, received after the entry's mark, are the unread ones it has.
    qint64 received = 0;
    qsizetype after = 0;
    for (; after < rows.size() && (!m_mark || rows.at(after).rxTime() > *m_mark); ++after) {
        if (!rows.at(after).isOutgoing())
            ++received;
    }
    // A feed full of them holds all it can.
    return received >= unread || (after == rows.size() && rows.size() >= facts.limit);
}

} // namespace korvane
