/*
 * Plays the opening of a chat at its unread messages against a simulated screen, database and
 * clock. The rig holds the facts that a FeedEntry sees and logs what it asks for. Each change of
 * the facts is followed by advance(), which may request a larger limit, a lookup of the first
 * unread message or another range, and reports when the entry is complete. Reads and lookups are
 * answered only when a case says so, which lets the cases put answers, timeouts and new texts in
 * any order.
 */
#include "data/mesh/feed_entry.h"

#include "core/async/virtual_clock.h"
#include "data/mesh/read_mark.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Message n of the entry's chat is received at second n.
    QDateTime entryTime(qint64 n)
    {
        // One second per message keeps the order by time equal to the order by id.
        return QDateTime::fromMSecsSinceEpoch(1746100800000 + n * 1000, Qt::UTC);
    }

    // Pairs the receipt time with the row id, the form in which ranges and anchors name a message.
    FeedKey entryKey(qint64 n) { return { entryTime(n), n }; }

    // A chat of `messages` received texts (n received at second n, row id n) and a screen that
    // carries out what the entry asks: a larger limit or another range starts a read of the
    // feed, which comes when the case delivers it, as the database's thread would.
    class EntryRig {
    public:
        // The callbacks capture this, so a rig has to stay where it was built; a copy's entry
        // would still call into the first rig.
        explicit EntryRig(qint64 messages)
            : m_messages(messages)
            , entry(clock,
                  FeedEntry::Screen {
                      .raiseLimit =
                          [this](int limit) {
                              log << u"limit %1"_s.arg(limit);
                              facts.limit = limit;
                              // Marks the read as under way without delivering rows, so that a
                              // case can check the entry between request and answer.
                              facts.feedLoading = true;
                          },
                      .setRange =
                          [this](const std::optional<FeedRange>& range) {
                              log << (range ? u"range to %1"_s.arg(range->newest.id) : u"newest"_s);
                              // Asking for the range already in place starts no read. When a
                              // lookup finds nothing and the feed already follows the newest
                              // messages, the entry can therefore finish without another
                              // deliver().
                              if (range == facts.range)
                                  return;
                              facts.range = range;
                              facts.feedLoading = true;
                          },
                      .findFirstUnread =
                          [this](const QDateTime&, quint64 lookup) {
                              log << u"find"_s;
                              // Kept so that answer() can return it with the result; a case may
                              // also put back an older value to play a late answer.
                              this->lookup = lookup;
                          },
                      .wake = [this] { step(); },
                      .entered = [this] { log << u"entered"_s; },
                      .late = [this] { log << u"late"_s; },
                  })
        {
            // The screen opens on its newest 100 rows before the marker or the count is known, for
            // example 5901 to 6000 of 6000.
            facts.limit = 100;
            deliver();
        }

        // The stored marker and the unread count are known: read up to message `mark` (none:
        // never read).
        void know(std::optional<qint64> mark)
        {
            facts.markerKnown = true;
            facts.marker = mark ? std::optional<QDateTime>(entryTime(*mark)) : std::nullopt;
            m_mark = mark;
            // The marker is set without a step of its own, so the entry learns marker and count
            // together and never starts waiting for the count.
            knowCount();
        }
        void knowMarker(std::optional<qint64> mark)
        {
            facts.markerKnown = true;
            facts.marker = mark ? std::optional<QDateTime>(entryTime(*mark)) : std::nullopt;
            m_mark = mark;
            // Steps with the marker alone, which leaves the entry waiting for the count for up to
            // FeedEntry::unreadWait.
            step();
        }
        void knowCount()
        {
            facts.unreadKnown = true;
            // Ids run from 1 without gaps, so the mark's id is also the number of messages read:
            // 300 messages with mark 280 leave 20 unread, and no mark leaves all 300.
            facts.unread = m_messages - m_mark.value_or(0);
            step();
        }

        // The feed's read with its limit or range comes.
        void deliver()
        {
            QList<Message> rows;
            // Without a range, the rows are the last facts.limit messages, cut off at id 1: a
            // limit of 350 on 300 messages would otherwise start at -49. With a range, its newest
            // key sets the upper end, and a missing oldest key means from the first message.
            const qint64 newest = facts.range ? facts.range->newest.id : m_messages;
            const qint64 oldest = facts.range ? (facts.range->oldest ? facts.range->oldest->id : 1)
                                              : std::max<qint64>(1, m_messages - facts.limit + 1);
            for (qint64 n = newest; n >= oldest; --n)
                rows << Message(Message::Fields { .id = n,
                    .packetId = n,
                    .fromNum = 5,
                    .toNum = 0xFFFFFFFF,
                    .channelKey = u"longfast"_s,
                    .body = u"сообщение %1"_s.arg(n),
                    .rxTime = entryTime(n) });
            facts.rows = rows;
            // Cleared together with the new rows and before the step, so the entry sees the
            // finished read as one change.
            facts.feedLoading = false;
            step();
        }

        // A text comes at the newest end; a feed that follows the newest messages reads it.
        void textComes()
        {
            ++m_messages;
            // An unknown count needs no update, since knowCount() works it out from m_messages
            // later.
            if (facts.unreadKnown)
                ++facts.unread;
            // A feed held to a range ends at a fixed message, so a new text does not change its
            // rows.
            if (!facts.range)
                deliver();
        }

        void answer(std::optional<qint64> firstUnread)
        {
            std::optional<FeedWindow::Entry> found;
            // The range covers some context before the first unread message and entryRows messages
            // from it on. For 1001 it ends at 1100, as the logs below expect.
            if (firstUnread)
                found = FeedWindow::Entry { .firstUnread = entryKey(*firstUnread),
                    .range = { .oldest = entryKey(*firstUnread - FeedWindow::entryContext),
                        .newest = entryKey(*firstUnread + FeedWindow::entryRows - 1) } };
            entry.anchorFound(lookup, found);
        }

        void step() { entry.advance(facts); }

        // Also the id of the newest message.
        qint64 m_messages;
        std::optional<qint64> m_mark;
        // Has to stay above entry: members are built in the order of declaration, and entry's
        // constructor is given the clock.
        VirtualClock clock;
        FeedEntry::Facts facts;
        QStringList log;
        quint64 lookup = 0;
        FeedEntry entry;
    };

    // What an entry asks of its screen, and when it is done, from the marker's arrival on.
    TEST(FeedEntryTest, EntersAtTheUnreadMessagesWhateverTheDatabaseTakes)
    {
        using std::chrono::milliseconds;
        using std::chrono::seconds;
        struct Case {
            const char* name;
            qint64 messages;
            std::function<void(EntryRig&)> run;
            QStringList log;
            // The marker the visit keeps (none: never read), and the first unread message the
            // feed was placed at.
            std::optional<qint64> entryMark;
            std::optional<qint64> anchor;
        };
        // The log must match in full and in order, so a missing, repeated or extra request fails
        // the case. The rig's first load happens before run and adds nothing to it.
        const Case cases[] = {
            { "never read: the newest, as many as there are unread", 300,
                [](EntryRig& rig) {
                    // 300 unread do not fit into 100 rows, so the limit is raised to 350. The
                    // growing-limit case below shows the same margin of 50: 200 unread give 250.
                    rig.know(std::nullopt);
                    rig.deliver();
                },
                { u"limit 350"_s, u"entered"_s }, std::nullopt, std::nullopt },
            { "a few unread: the first load holds them", 300, [](EntryRig& rig) { rig.know(280); },
                { u"entered"_s }, 280, std::nullopt },
            { "more than the first load: the limit grows", 300,
                [](EntryRig& rig) {
                    rig.know(100);
                    EXPECT_FALSE(rig.entry.isDone()) << "before the larger feed is read";
                    rig.deliver();
                },
                { u"limit 250"_s, u"entered"_s }, 100, std::nullopt },
            { "beyond any first load: a range from the first unread down", 6000,
                [](EntryRig& rig) {
                    // 5000 unread are too many for a larger limit, so the entry looks up the first
                    // unread message and moves the feed to a range around it.
                    rig.know(1000);
                    rig.answer(1001);
                    EXPECT_FALSE(rig.entry.isDone()) << "on the newest rows";
                    rig.deliver();
                },
                { u"find"_s, u"range to 1100"_s, u"entered"_s }, 1000, 1001 },
            { "a slow database: the lookup and the range's rows are waited for", 6000,
                [](EntryRig& rig) {
                    rig.know(1000);
                    // Unlike the wait for the count, waiting for the lookup or for the range's
                    // rows has no limit that 20 s would reach.
                    rig.clock.advance(seconds(20));
                    EXPECT_FALSE(rig.entry.isDone()) << "before the lookup's answer";
                    rig.answer(1001);
                    rig.clock.advance(seconds(20));
                    EXPECT_FALSE(rig.entry.isDone()) << "before the range's rows";
                    rig.deliver();
                },
                { u"find"_s, u"range to 1100"_s, u"entered"_s }, 1000, 1001 },
            { "a count that comes late and needs the range: enter again", 6000,
                [](EntryRig& rig) {
                    rig.knowMarker(1000);
                    rig.clock.advance(FeedEntry::unreadWait);
                    EXPECT_TRUE(rig.entry.isDone()) << "without the count, on the newest rows";
                    rig.knowCount();
                    // The repeated count must not report "late" a second time.
                    rig.knowCount();
                },
                { u"entered"_s, u"late"_s }, 1000, std::nullopt },
            // The wait ran out while a read of the feed was on its way; the count then came
            // before the rows.
            { "a count after its wait, before the rows, that needs the range", 6000,
                [](EntryRig& rig) {
                    rig.knowMarker(1000);
                    // Set by hand and without a step, so the wait runs out while rows are still
                    // due. The entry is then not yet complete, and the count can still choose the
                    // range instead of being reported as late.
                    rig.facts.feedLoading = true;
                    rig.clock.advance(FeedEntry::unreadWait);
                    rig.knowCount();
                    rig.answer(1001);
                    rig.deliver();
                },
                { u"find"_s, u"range to 1100"_s, u"entered"_s }, 1000, 1001 },
            { "a count after its wait, before the rows, that a larger limit holds", 300,
                [](EntryRig& rig) {
                    rig.knowMarker(100);
                    rig.facts.feedLoading = true;
                    rig.clock.advance(FeedEntry::unreadWait);
                    rig.knowCount();
                    EXPECT_FALSE(rig.entry.isDone()) << "before the larger feed is read";
                    rig.deliver();
                },
                { u"limit 250"_s, u"entered"_s }, 100, std::nullopt },
            { "a count that comes late and is held: nothing more", 300,
                [](EntryRig& rig) {
                    // 20 unread already lie within the 100 loaded rows, so the late count changes
                    // nothing.
                    rig.knowMarker(280);
                    rig.clock.advance(FeedEntry::unreadWait);
                    rig.knowCount();
                },
                { u"entered"_s }, 280, std::nullopt },
            { "an answer of a lookup from before a restart", 6000,
                [](EntryRig& rig) {
                    rig.know(1000);
                    const quint64 first = rig.lookup;
                    // Another database (the radio's own) comes; the entry starts again there.
                    rig.entry.restart();
                    rig.know(2000);
                    const quint64 second = rig.lookup;
                    // The answer to the first lookup comes after the second was started. It must
                    // be dropped: the log holds no "range to 1100", and the anchor comes from the
                    // second answer.
                    rig.lookup = first;
                    rig.answer(1001);
                    rig.lookup = second;
                    rig.answer(2001);
                    rig.deliver();
                },
                { u"find"_s, u"find"_s, u"range to 2100"_s, u"entered"_s }, 2000, 2001 },
            { "nothing found after all: the newest", 6000,
                [](EntryRig& rig) {
                    rig.know(1000);
                    // With no unread message to stand at, the entry goes back to the newest rows.
                    // They are already loaded, so no delivery is needed.
                    rig.answer(std::nullopt);
                },
                { u"find"_s, u"newest"_s, u"entered"_s }, 1000, std::nullopt },
            { "a text every 100 ms at the newest end", 300,
                [](EntryRig& rig) {
                    rig.knowMarker(290);
                    // The count knows of texts that the feed's read did not have yet.
                    rig.facts.unreadKnown = true;
                    // Rows 201 to 300 hold 10 messages after the mark, two fewer than the count
                    // says, so the entry has to wait for the feed to catch up.
                    rig.facts.unread = 12;
                    rig.step();
                    EXPECT_FALSE(rig.entry.isDone());
                    for (int i = 0; i < 2; ++i) {
                        rig.clock.advance(milliseconds(100));
                        // Raised directly instead of through textComes(), because the count of 12
                        // already includes these texts. After two reads the rows reach 302 and
                        // hold all 12.
                        ++rig.m_messages;
                        rig.deliver();
                    }
                    EXPECT_TRUE(rig.entry.isDone()) << "as soon as the rows hold them";
                    for (int i = 0; i < 30; ++i) {
                        rig.clock.advance(milliseconds(100));
                        // Texts that keep coming after the entry is complete must not start it
                        // again, so the log still has a single "entered".
                        rig.textComes();
                    }
                },
                { u"entered"_s }, 290, std::nullopt },
            { "a range an earlier visit left, with texts unread", 300,
                [](EntryRig& rig) {
                    // Put into the facts directly, as a state the entry finds and did not ask for.
                    // Rows 101 to 200 hold none of the 10 unread messages, so it returns to the
                    // newest end, where 201 to 300 hold them.
                    rig.facts.range
                        = FeedRange { .oldest = entryKey(101), .newest = entryKey(200) };
                    rig.deliver();
                    rig.know(290);
                    rig.deliver();
                },
                { u"newest"_s, u"entered"_s }, 290, std::nullopt },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A fresh rig for each case, so that clock, log and lookup start anew.
            EntryRig rig(c.messages);
            c.run(rig);
            EXPECT_EQ(rig.log, c.log);
            EXPECT_TRUE(rig.entry.isDone());
            const std::optional<QDateTime> mark
                = c.entryMark ? std::optional<QDateTime>(entryTime(*c.entryMark)) : std::nullopt;
            // The mark stays the one the visit began with, whichever way the feed was placed.
            EXPECT_EQ(rig.entry.entryMark(), mark);
            const std::optional<FeedKey> anchor
                = c.anchor ? std::optional<FeedKey>(entryKey(*c.anchor)) : std::nullopt;
            // An anchor is expected only where a lookup placed the feed; with a larger limit or
            // the newest rows it stays empty.
            EXPECT_EQ(rig.entry.anchor(), anchor);
        }
    }

} // namespace
} // namespace korvane
