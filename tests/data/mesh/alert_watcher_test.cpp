/*
 * Drives two watchers that turn database rows into alerts: one follows newly stored messages, the
 * other traceroute rows that become answered. A test seeds a temporary node database, starts a
 * watcher or hands it one message to check, writes rows, waits for the watcher to catch up, and
 * compares what the recording callbacks collected. The callbacks read fixture fields each time
 * they are called, so a test can change settings, the own number or the open chats after the
 * watcher exists. Work is asynchronous, so a wait has to stand between a write and the assertions
 * about it.
 */
#include "data/mesh/alert_watcher.h"

#include "core/async/virtual_clock.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/mesh/open_chats.h"
#include "data/mesh/trace_alert_watcher.h"
#include "data/mesh/traceroute_result.h"

#include "data/database/live_query_waits.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include "meshtastic/channel.pb.h"
#include "meshtastic/mesh.pb.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr quint32 ownNum = 0x1234abcd;
    constexpr quint32 bob = 0x0badcafe;
    // No node row is seeded for this number, so alerts about it have no name to show.
    constexpr quint32 stranger = 42;
    // The largest unsigned 32-bit value, 0xffffffff. It is held in 64 bits because it does not fit
    // a signed 32-bit integer.
    constexpr qint64 everyone = 4294967295;
    // Also the start of the virtual clock, which makes ages exact: a row stamped 600 seconds
    // before this is 600 seconds old however long the test runs.
    const QDateTime now { QDate(2026, 3, 1), QTime(9, 0), Qt::UTC };

    // Blocks the calling thread without running its event loop, so nothing posted to that thread
    // is delivered during the wait. For a void future the return is compiled out, as there is no
    // result to take.
    template <class T> T await(QFuture<T> future)
    {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            return future.result();
    }

    // The own node's database file beside an application database, on a virtual clock, with the
    // callbacks of both watchers bound to plain fields the tests change.
    class AlertsTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(dir.isValid());
            appDb = AppDatabase::openApp(dir.path(), clock);
            // The node database is opened on top of the application database, so that one has to
            // exist first.
            db = AppDatabase::forNode(ownNum, *appDb);
            seedNode(ownNum, u"Base"_s, u"AB"_s);
            seedNode(bob, u"Bob"_s, u"BB"_s);
            // The three channels cover the cases the checks tell apart: 0 has a name and is not
            // muted, 1 is muted, and 2 has no name, so a title has to fall back to the channel
            // key.
            seedChannel(0, u"Fun"_s, false);
            seedChannel(1, u"Quiet"_s, true);
            seedChannel(2, u""_s, false);
        }

        void seedNode(
            quint32 num, const QString& longName, const QString& shortName, bool ignored = false)
        {
            NodesCompanion row { .num = qint64(num),
                .longName = longName,
                .shortName = shortName,
                .isIgnored = ignored };
            await(db->database().insert(NodesTable(), NodesCompanion::insert(row)));
        }

        void seedChannel(qint64 index, const QString& name, bool muted)
        {
            meshtastic::Channel channel;
            channel.set_index(qint32(index));
            channel.set_role(
                index == 0 ? meshtastic::Channel_Role_PRIMARY : meshtastic::Channel_Role_SECONDARY);
            channel.mutable_settings()->set_name(name.toStdString());
            // The nested module settings are created only for a muted channel. For the others they
            // stay absent, so absence has to read as not muted.
            if (muted)
                channel.mutable_settings()->mutable_module_settings()->set_is_muted(true);
            await(db->upsertChannel(channel));
        }

        // Stores a message; its row id.
        qint64 store(Message::Fields f)
        {
            MessagesCompanion others { .channel = f.channel,
                .channelKey = f.channelKey,
                .isOutgoing = f.isOutgoing,
                .replyId = f.replyId,
                .emoji = f.emoji };
            // A message without a valid time is stamped with the clock's start and so counts as
            // zero seconds old. Tests about age set the time themselves.
            return await(db->database().insert(MessagesTable(),
                MessagesCompanion::insert(f.packetId, f.fromNum, f.toNum, f.body,
                    f.rxTime.isValid() ? f.rxTime : now, others)));
        }

        // Increments before returning, so the first id is 1001. Generated ids therefore stay clear
        // of the fixed 501, 502, 503 and 777 that replies point at, and of 999, which has to match
        // nothing.
        qint64 nextPacket() { return ++packets; }

        // Addressed to the own number, which makes the expected chat the sender's: "dm:" followed
        // by the sender's number in decimal.
        Message::Fields direct(const QString& body, qint64 from = bob)
        {
            return { .packetId = nextPacket(), .fromNum = from, .toNum = ownNum, .body = body };
        }

        // The index and the key are set independently, so a test can pair a key with another index
        // or with none. The key, not the channel's name, is what an alert is expected to carry as
        // its chat.
        Message::Fields onChannel(const QString& body, qint64 channel = 0,
            const QString& key = u"fun"_s, qint64 from = bob)
        {
            return { .packetId = nextPacket(),
                .fromNum = from,
                .toNum = everyone,
                .channel = channel,
                .channelKey = key,
                .body = body };
        }

        std::unique_ptr<AlertWatcher> makeWatcher()
        {
            auto w = std::make_unique<AlertWatcher>(
                *db,
                [this]() -> std::optional<quint32> {
                    // The own number callback doubles as a probe: the watcher asks for it once per
                    // examined row, so the list shows which rows were examined and in what order.
                    // Tests expect the row's own id here, which means lastSeenId has to advance
                    // before the row is checked.
                    examined << current->lastSeenId();
                    // Runs in the middle of a check, which lets a test store rows while the
                    // watcher is still draining.
                    if (onOwnNum)
                        onOwnNum();
                    return own;
                },
                [this] { return settings; },
                [this](const QString& chat) { return foreground && openChats.isOpen(chat); },
                [this](const MessageAlert& alert) { alerts << alert; },
                [this](const QString& chat, const QString& text) {
                    // Calling an empty std::function throws, so an unset filter is tested first
                    // and counts as hiding nothing. The seen callback below follows the same rule.
                    return hidden && hidden(chat, text);
                });
            w->setSeen([this](const QString& chat, qint64 id) { return seen && seen(chat, id); });
            // Set only after construction, while the own number callback dereferences it, so that
            // callback must not run before this line. The pointer does not own the watcher, and a
            // second call would redirect it to the newer one.
            current = w.get();
            // The watcher is also the context object, so the connection ends with it and cannot
            // reach the fixture later.
            QObject::connect(
                w.get(), &AlertWatcher::batchRead, w.get(), [this](int rows) { batches << rows; });
            return w;
        }

        // Starts a watcher and waits for its first (empty) drain.
        std::unique_ptr<AlertWatcher> started()
        {
            auto w = makeWatcher();
            EXPECT_EQ(test::errorText(test::runTask(w->start())), u"<no error>"_s);
            // Both conditions matter: a test that clears the batch list right after this must not
            // receive a late count from the first drain.
            EXPECT_TRUE(test::waitUntil([&] { return !batches.isEmpty() && !w->isDraining(); }));
            return w;
        }

        // Waits until the watcher has examined every row up to `id` and stopped draining.
        void waitExamined(const AlertWatcher& w, qint64 id)
        {
            // Reaching the id is not enough, because the position moves on before the row's check
            // has finished. Only the end of the drain shows that its alert was raised or refused.
            EXPECT_TRUE(test::waitUntil([&] { return w.lastSeenId() >= id && !w.isDraining(); }))
                << "last seen " << w.lastSeenId() << ", waiting for " << id;
        }

        // The alert of one message checked now.
        std::optional<MessageAlert> check(AlertWatcher& w, Message message)
        {
            std::optional<MessageAlert> result;
            // The task's outcome and its result travel separately: the outcome is tested for an
            // error, and the optional stays empty if the task fails.
            const auto outcome
                = test::runTask(test::storeResult(w.check(std::move(message)), &result));
            EXPECT_EQ(test::errorText(outcome), u"<no error>"_s);
            return result;
        }

        Message row(qint64 id)
        {
            // Asks for one row after the preceding id, so 7 becomes the first row after 6. A
            // default message comes back when there is none.
            const QList<Message> rows = await(db->messagesAfter(id - 1, 1));
            return rows.isEmpty() ? Message() : rows.first();
        }

        // Declaration order matters here: members are destroyed in reverse, so both databases go
        // before the temporary directory and the clock. Watchers are locals of the tests and go
        // before all of them.
        VirtualClock clock { now };
        QTemporaryDir dir;
        std::unique_ptr<AppDatabase> appDb;
        std::unique_ptr<AppDatabase> db;
        AlertWatcher* current = nullptr;
        // An empty value stands for no radio, in which case no alert is expected.
        std::optional<quint32> own = ownNum;
        AlertSettings settings;
        OpenChats openChats;
        bool foreground = true;
        std::function<bool(const QString&, const QString&)> hidden;
        std::function<bool(const QString&, qint64)> seen;
        std::function<void()> onOwnNum;
        QList<MessageAlert> alerts;
        QList<int> batches;
        QList<qint64> examined;
        qint64 packets = 1000;
    };

    QList<qint64> idsOf(const QList<MessageAlert>& alerts)
    {
        QList<qint64> ids;
        for (const MessageAlert& alert : alerts)
            ids << alert.id;
        return ids;
    }

    // The start position is the highest id already stored, so a restart does not announce old
    // messages again. Comparing the examined ids at the end also shows that the update in between
    // caused no second look at the first row.
    TEST_F(AlertsTest, StartIgnoresStoredRowsAndAlertsEachNewRowOnce)
    {
        store(direct(u"раньше"_s));
        const qint64 before = store(direct(u"ещё раньше"_s));
        const auto w = started();
        EXPECT_EQ(w->lastSeenId(), before);
        EXPECT_TRUE(alerts.isEmpty());

        const qint64 first = store(direct(u"привет"_s));
        waitExamined(*w, first);
        // Writes that change no id (a delivery state here) start no new alert.
        await(db->database().execute(u"UPDATE messages SET ack_state = 2"_s));
        const qint64 second = store(direct(u"как дела?"_s));
        waitExamined(*w, second);
        EXPECT_EQ(idsOf(alerts), (QList<qint64> { first, second }));
        EXPECT_EQ(examined, (QList<qint64> { first, second }));
        ASSERT_EQ(alerts.size(), 2);
        EXPECT_EQ(alerts[0],
            (MessageAlert { .body = u"привет"_s,
                .chat = u"dm:"_s + QString::number(bob),
                .id = first,
                .kind = AlertKind::direct,
                .received = now,
                .title = u"Bob"_s }));
    }

    TEST_F(AlertsTest, BurstIsExaminedInBatchesOfFiftyInIdOrder)
    {
        const auto w = started();
        batches.clear();
        QList<qint64> ids;
        // One transaction makes all 120 rows visible at once. Separate commits could be picked up
        // by drains in smaller groups, and the batch sizes would no longer be predictable.
        await(db->database().transaction([&](Connection& connection) {
            for (int i = 0; i < 120; ++i) {
                const Message::Fields f = direct(u"№"_s + QString::number(i));
                ids << connection.insert(MessagesTable(),
                    MessagesCompanion::insert(f.packetId, f.fromNum, f.toNum, f.body, now));
            }
        }));
        waitExamined(*w, ids.last());
        // 120 rows split into 50, 50 and 20, and the drain ends when a read returns nothing, hence
        // the closing 0.
        EXPECT_EQ(batches, (QList<int> { 50, 50, 20, 0 }));
        EXPECT_EQ(examined, ids);
        EXPECT_EQ(idsOf(alerts), ids);
    }

    TEST_F(AlertsTest, RowsStoredDuringADrainJoinTheSameLoop)
    {
        const auto w = started();
        batches.clear();
        QList<qint64> late;
        // Called for every examined row, so the emptiness check lets it store only once. Without
        // it each late row would add two more and the drain would not come to an end.
        onOwnNum = [&] {
            if (!late.isEmpty())
                return;
            late << store(direct(u"вдогонку 1"_s)) << store(direct(u"вдогонку 2"_s));
            EXPECT_TRUE(w->isDraining());
        };
        const qint64 first = store(direct(u"первое"_s));
        // The second late id may not exist yet when this argument is evaluated; then the wait
        // falls back to the first row. That still covers the late rows, since they belong to the
        // same drain and the wait lasts until it stops.
        waitExamined(*w, late.value(1, first));
        ASSERT_EQ(late.size(), 2);
        // One drain: its second batch holds the late rows, and only then comes the empty one.
        ASSERT_GE(batches.size(), 3);
        // Only the first three counts are fixed: one row, the two late ones, then the empty read.
        // Further reads afterwards are allowed.
        EXPECT_EQ(batches.mid(0, 3), (QList<int> { 1, 2, 0 }));
        EXPECT_EQ(examined, (QList<qint64> { first, late[0], late[1] }));
        EXPECT_EQ(idsOf(alerts), (QList<qint64> { first, late[0], late[1] }));
    }

    TEST_F(AlertsTest, FailureEndsTheDrainAndTheNextChangeResumesAfterTheFailedRow)
    {
        // A stored row whose time cannot be read: a reply to it fails while it is checked.
        await(db->database().execute(
            u"INSERT INTO messages (packet_id, from_num, to_num, body, rx_time, is_outgoing) "
            u"VALUES (777, ?, ?, 'старое', 'не время', 1)"_s,
            { qint64(ownNum), qint64(bob) }));
        const auto w = started();
        QSignalSpy failures(w.get(), &AlertWatcher::failed);

        Message::Fields reply = onChannel(u"ответ"_s);
        reply.replyId = 777;
        // The reply itself can be read; the failure comes from loading the message with packet id
        // 777 that it refers to. That older row was stored before the start, so the watcher does
        // not examine it on its own.
        const qint64 failing = store(reply);
        ASSERT_TRUE(failures.wait(5000));
        EXPECT_FALSE(w->isDraining());
        // The position already stands on the failed row, so the next drain starts after it. Were
        // it left behind, every later change would run into the same failure again.
        EXPECT_EQ(w->lastSeenId(), failing);
        EXPECT_FALSE(failures.first().first().toString().isEmpty());

        const qint64 next = store(direct(u"дальше"_s));
        waitExamined(*w, next);
        EXPECT_EQ(examined, (QList<qint64> { failing, next }));
        EXPECT_EQ(idsOf(alerts), (QList<qint64> { next }));
        EXPECT_EQ(failures.size(), 1);
    }

    // Unlike a failure during a check, a row that cannot be read at all does not end the drain: it
    // is reported through rowSkipped with its id, and failed stays silent.
    TEST_F(AlertsTest, AnUnreadableRowCostsOnlyItsOwnAlert)
    {
        struct Case {
            const char* name;
            QString rxTime;
            qint64 ackState;
        };
        const Case cases[] = {
            { "a time that is not ISO-8601", u"вчера"_s, 0 },
            { "a delivery state of a newer version", now.toString(Qt::ISODate), 99 },
        };
        const auto w = started();
        QSignalSpy skipped(w.get(), &AlertWatcher::rowSkipped);
        QSignalSpy failures(w.get(), &AlertWatcher::failed);
        QList<qint64> expected;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Two rows in one commit, so that the bad one and the good one share a batch.
            qint64 bad = 0;
            qint64 good = 0;
            await(db->database().transaction([&](Connection& connection) {
                connection.execute(
                    u"INSERT INTO messages (packet_id, from_num, to_num, body, rx_time, "
                    u"ack_state) VALUES (?, ?, ?, 'битая', ?, ?)"_s,
                    { nextPacket(), qint64(bob), qint64(ownNum), c.rxTime, c.ackState });
                // Has to be read before the next insert on this connection, which would replace it
                // with the good row's id.
                bad = connection.lastInsertRowId();
                const Message::Fields f = direct(u"после битой"_s);
                good = connection.insert(MessagesTable(),
                    MessagesCompanion::insert(f.packetId, f.fromNum, f.toNum, f.body, now));
            }));
            waitExamined(*w, good);
            expected << good;
            EXPECT_EQ(idsOf(alerts), expected);
            ASSERT_FALSE(skipped.isEmpty());
            // Taking the entry out leaves the spy empty, so each case sees only its own report and
            // a second one would show up in the next line.
            EXPECT_EQ(skipped.takeFirst().first().toLongLong(), bad);
            EXPECT_TRUE(skipped.isEmpty());
        }
        // Later rows still alert.
        const qint64 later = store(direct(u"ещё позже"_s));
        waitExamined(*w, later);
        expected << later;
        EXPECT_EQ(idsOf(alerts), expected);
        EXPECT_TRUE(failures.isEmpty());
    }

    TEST_F(AlertsTest, CheckDecidesByRowsSettingsAndScreens)
    {
        seedNode(0x0e, u"Eve"_s, u"EV"_s, true);
        await(db->setSetting(AlertWatcher::nodeMutedKey(0x0d), u"true"_s));
        // A stored "false" must not mute: the value decides, not the presence of the key.
        await(db->setSetting(AlertWatcher::nodeMutedKey(bob), u"false"_s));
        // The run of spaces and the line break test how a quoted message is shortened. Whitespace
        // collapses to single spaces, giving 43 characters, and the reaction case expects the
        // first 40 of them followed by an ellipsis.
        Message::Fields mine = onChannel(u"Встречаемся   у\nмоста в семь, не опаздывайте!"_s);
        mine.fromNum = ownNum;
        mine.isOutgoing = true;
        mine.packetId = 501;
        store(mine);
        // Not flagged as outgoing, yet sent from the own number, so a reply to it has to count as
        // a reply to the user just the same.
        Message::Fields ownNumber = onChannel(u"с другого клиента"_s);
        ownNumber.fromNum = ownNum;
        ownNumber.packetId = 502;
        store(ownNumber);
        Message::Fields theirs = onChannel(u"чужое"_s);
        theirs.packetId = 503;
        store(theirs);

        // Never started, so the rows stored below are not drained in the background and each is
        // checked exactly once, by the explicit call.
        auto w = makeWatcher();
        const QString dmBob = u"dm:"_s + QString::number(bob);
        // This helper and the three after it take the message by value and return the changed
        // copy, so they can wrap one another or a fresh message inside the table.
        auto replyTo = [](Message::Fields f, qint64 packet) {
            f.replyId = packet;
            return f;
        };
        // Points at its target just as a reply does; the emoji flag is what makes it a reaction,
        // with the symbol as its body.
        auto reaction = [](Message::Fields f, qint64 packet) {
            f.replyId = packet;
            f.emoji = 1;
            f.body = u"👍"_s;
            return f;
        };
        auto from = [](Message::Fields f, qint64 num) {
            f.fromNum = num;
            return f;
        };
        // A negative argument gives a time ahead of the clock: -3600 means one hour in the future,
        // which must still alert.
        auto at = [](Message::Fields f, qint64 secondsAgo) {
            f.rxTime = now.addSecs(-secondsAgo);
            return f;
        };
        struct Case {
            const char* name;
            Message::Fields message;
            std::function<void()> setUp;
            // Empty for no alert; else the expected chat, title and body.
            QString chat;
            QString title;
            QString body;
            // In front of the chat: the alert only counts, raising no notification of its own.
            bool quiet = false;
        };
        // The number 42 written as eight hex digits, the title expected for a sender without a
        // node row.
        const QString bobId = u"!0000002a"_s;
        // The messages are built here, but each setUp runs later, after the loop has reset the
        // fixture. The age limit is inclusive: 600 seconds alerts and 601 does not. A mention is
        // the own short name AB as a whole word in either letter case, so "ab," counts and "abc"
        // does not.
        const Case cases[] = {
            { "direct", direct(u"привет"_s), {}, dmBob, u"Bob"_s, u"привет"_s },
            { "600 seconds old", at(direct(u"a"_s), 600), {}, dmBob, u"Bob"_s, u"a"_s },
            { "601 seconds old", at(direct(u"a"_s), 601), {}, {}, {}, {} },
            { "from the future", at(direct(u"a"_s), -3600), {}, dmBob, u"Bob"_s, u"a"_s },
            { "no radio", direct(u"a"_s), [&] { own.reset(); }, {}, {}, {} },
            { "outgoing",
                [&] {
                    Message::Fields f = direct(u"a"_s);
                    f.isOutgoing = true;
                    return f;
                }(),
                {}, {}, {}, {} },
            { "from the own number", from(direct(u"a"_s), ownNum), {}, {}, {}, {} },
            { "ignored sender", from(direct(u"a"_s), 0x0e), {}, {}, {}, {} },
            { "muted sender", from(direct(u"a"_s), 0x0d), {}, {}, {}, {} },
            { "sender without a row", from(direct(u"a"_s), stranger), {}, u"dm:42"_s, bobId,
                u"a"_s },
            { "muted channel", onChannel(u"AB, смотри"_s, 1, u"quiet"_s), {}, {}, {}, {} },
            { "direct on a muted channel",
                [&] {
                    // Muting a channel silences what is sent to everyone on it, not a message
                    // addressed to the user that happened to arrive over it.
                    Message::Fields f = direct(u"лично"_s);
                    f.channel = 1;
                    f.channelKey = u"quiet"_s;
                    return f;
                }(),
                {}, dmBob, u"Bob"_s, u"лично"_s },
            { "mention", onChannel(u"ab, ты тут?"_s), {}, u"fun"_s, u"Bob · #Fun"_s,
                u"ab, ты тут?"_s },
            { "no mention inside a word", onChannel(u"abc"_s), {}, {}, {}, {} },
            { "channel found by name", onChannel(u"AB!"_s, -1, u"fun"_s), {}, u"fun"_s,
                u"Bob · #Fun"_s, u"AB!"_s },
            { "unnamed channel shows its key", onChannel(u"AB!"_s, 2, u"secret"_s), {}, u"secret"_s,
                u"Bob · #secret"_s, u"AB!"_s },
            { "reply to an outgoing message", replyTo(onChannel(u"да"_s), 501), {}, u"fun"_s,
                u"Bob · #Fun · ответ"_s, u"да"_s },
            { "reply to the own number", replyTo(onChannel(u"да"_s), 502), {}, u"fun"_s,
                u"Bob · #Fun · ответ"_s, u"да"_s },
            { "reply to someone else", replyTo(onChannel(u"да"_s), 503), {}, {}, {}, {} },
            { "reply to nothing stored", replyTo(onChannel(u"да"_s), 999), {}, {}, {}, {} },
            { "reaction to mine", reaction(onChannel(u""_s), 501), {}, u"fun"_s, u"Bob · #Fun"_s,
                u"👍 к «Встречаемся у моста в семь, не опаздывай…»"_s },
            { "reaction to someone else", reaction(onChannel(u""_s), 503), {}, {}, {}, {} },
            { "direct switched off", direct(u"a"_s), [&] { settings.direct = false; }, {}, {}, {} },
            { "reaction switched off", reaction(onChannel(u""_s), 501),
                [&] { settings.reaction = false; }, {}, {}, {} },
            { "reply switched off", replyTo(onChannel(u"да"_s), 501),
                [&] { settings.reply = false; }, {}, {}, {} },
            { "mention switched off", onChannel(u"AB"_s), [&] { settings.mention = false; }, {}, {},
                {} },
            // In front of the chat, the reader may be away from the newest text, which then
            // stays unread: it counts in the chat's notification without raising one.
            { "chat open in front", direct(u"a"_s), [&] { openChats.open(dmBob); }, dmBob, u"Bob"_s,
                u"a"_s, true },
            { "chat open in front, the text seen", direct(u"a"_s),
                [&] {
                    openChats.open(dmBob);
                    seen = [&](const QString& chat, qint64) { return chat == dmBob; };
                },
                {}, {}, {} },
            { "chat open in front, the text hidden by the word filter", direct(u"спам"_s),
                [&] {
                    openChats.open(dmBob);
                    hidden = [](const QString&, const QString& text) { return text == u"спам"_s; };
                },
                {}, {}, {} },
            { "chat open behind", direct(u"a"_s),
                [&] {
                    // The chat is open but the application is not in front, so a full alert is due
                    // rather than a quiet one.
                    openChats.open(dmBob);
                    foreground = false;
                },
                dmBob, u"Bob"_s, u"a"_s },
            { "another chat open", direct(u"a"_s), [&] { openChats.open(u"fun"_s); }, dmBob,
                u"Bob"_s, u"a"_s },
            // The user saw the text on its chat's screen while its check was on its way, and
            // left the chat.
            { "seen on its chat's screen", direct(u"a"_s),
                [&] { seen = [&](const QString& chat, qint64) { return chat == dmBob; }; }, {}, {},
                {} },
            { "another row seen", direct(u"a"_s),
                [&] { seen = [&](const QString&, qint64 id) { return id == 1; }; }, dmBob,
                u"Bob"_s, u"a"_s },
            { "hidden by the word filter", direct(u"спам"_s),
                [&] {
                    // Matches on both arguments, so the case passes only if the filter receives
                    // the chat key and the message body in that order.
                    hidden = [dmBob](const QString& chat, const QString& text) {
                        return chat == dmBob && text == u"спам"_s;
                    };
                },
                {}, {}, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // One watcher serves all cases, so every field a setUp may change is restored first;
            // otherwise a switched-off kind or an open chat would leak into the cases that follow.
            own = ownNum;
            settings = {};
            openChats = {};
            foreground = true;
            hidden = {};
            seen = {};
            if (c.setUp)
                c.setUp();
            Message::Fields fields = c.message;
            // In the table -1 means no channel index. Removing it forces the lookup through the
            // key, where "fun" has to find the channel named "Fun".
            if (fields.channel == -1)
                fields.channel.reset();
            const qint64 id = store(fields);
            // The message is read back from the database, so the check works on the stored form
            // and on the real row id.
            const std::optional<MessageAlert> alert = check(*w, row(id));
            if (c.chat.isEmpty()) {
                // The title is evaluated only when the expectation fails, and then the alert holds
                // a value, so the dereference is valid.
                EXPECT_FALSE(alert.has_value()) << alert->title.toStdString();
                continue;
            }
            ASSERT_TRUE(alert.has_value());
            EXPECT_EQ(alert->id, id);
            EXPECT_EQ(alert->chat, c.chat);
            EXPECT_EQ(alert->title, c.title);
            EXPECT_EQ(alert->body, c.body);
            EXPECT_EQ(alert->quiet, c.quiet);
        }
    }

    TEST_F(AlertsTest, DisposedWatcherStopsFollowing)
    {
        const auto w = started();
        w->dispose();
        const qint64 id = store(direct(u"после"_s));
        // Nothing is expected to happen, so there is no condition to wait for. Letting the
        // announcements pass first keeps the checks below from succeeding merely because they ran
        // too early.
        test::settleAnnouncements(db->database());
        EXPECT_LT(w->lastSeenId(), id);
        EXPECT_TRUE(alerts.isEmpty());
    }

    // --- traceroutes

    QByteArray route(std::initializer_list<quint32> hops)
    {
        // Without hops the message has no fields set and serializes to zero bytes, so an answered
        // row with empty data is still a valid route.
        meshtastic::RouteDiscovery discovery;
        for (const quint32 num : hops)
            discovery.add_route(num);
        return proto::toBuffer(discovery);
    }

    // Reuses the database, clock and own number of the message tests. The message watcher is not
    // started here, so only traceroute rows produce alerts.
    class TraceAlertsTest : public AlertsTest {
    protected:
        std::unique_ptr<TraceAlertWatcher> startedTraces()
        {
            auto w = std::make_unique<TraceAlertWatcher>(
                *db, [this] { return tracesWanted; }, [this] { return own; },
                [this](const TraceAlert& alert) { traceAlerts << alert; });
            EXPECT_EQ(test::errorText(test::runTask(w->start())), u"<no error>"_s);
            return w;
        }

        qint64 request(quint32 target, qint64 secondsAgo = 0)
        {
            return await(db->insertTracerouteRequest(++packets, target, now.addSecs(-secondsAgo)));
        }

        void answer(qint64 id, const QByteArray& data)
        {
            // The data and the answered flag change in one update, so the watcher cannot observe
            // an answered row without its route. Calling this again for the same row is simply
            // another write.
            await(db->database().update(TraceroutesTable(),
                TraceroutesCompanion { .data = data, .answered = true },
                SqlExpression::equal(
                    SqlExpression::column(TraceroutesTable::id), SqlExpression::value(id))));
        }

        // Waits until every announced write has reached the watcher and its checks are done.
        void settle(TraceAlertWatcher& w, qint64 id)
        {
            EXPECT_TRUE(test::waitUntil([&] { return w.hasSeen(id); }));
            test::settleAnnouncements(db->database());
            // The checks of the last change read one node row each.
            await(db->node(bob));
            // The waits on futures do not run the event loop, so whatever was posted to this
            // thread meanwhile is delivered here.
            QCoreApplication::processEvents();
        }

        bool tracesWanted = true;
        QList<TraceAlert> traceAlerts;
    };

    TEST_F(TraceAlertsTest, AlertsOncePerNewlyAnsweredRow)
    {
        // Answered before the start, so the watcher takes it as seen without an alert. The next
        // request is still open at that point and must stay unseen, or its later answer would be
        // lost.
        const qint64 old = request(bob);
        answer(old, route({}));
        const qint64 asked = request(bob);
        const auto w = startedTraces();
        EXPECT_TRUE(w->hasSeen(old));
        EXPECT_FALSE(w->hasSeen(asked));

        answer(asked, route({ 0xa1 }));
        EXPECT_TRUE(test::waitUntil([&] { return traceAlerts.size() == 1; }));
        // Later writes to the same row alert no more.
        answer(asked, route({ 0xa1, 0xb2 }));
        const qint64 unknown = request(stranger);
        answer(unknown, route({}));
        EXPECT_TRUE(test::waitUntil([&] { return traceAlerts.size() == 2; }));
        settle(*w, unknown);

        // Built from the first answer with one hop, not from the later one with two: the alert has
        // to reflect the row as it was when first seen answered. The literal text compared further
        // down keeps the summary itself from drifting along with this computed value.
        const TracerouteResult way = TracerouteResult::parse(TracerouteRecord({ .id = asked,
                                                                 .targetNum = bob,
                                                                 .time = now,
                                                                 .data = route({ 0xa1 }),
                                                                 .answered = true }),
            ownNum);
        ASSERT_EQ(traceAlerts.size(), 2);
        EXPECT_EQ(traceAlerts[0],
            (TraceAlert { .body = traceSummary(way, now),
                .id = asked,
                .title = u"Трассировка маршрута: Bob"_s }));
        EXPECT_EQ(traceAlerts[0].body, u"туда 1 хоп"_s);
        EXPECT_EQ(traceAlerts[1].title, u"Трассировка маршрута: !0000002a"_s);
        EXPECT_EQ(traceAlerts[1].id, unknown);
    }

    TEST_F(TraceAlertsTest, RowsCheckedWhileOffOrStaleNeverAlertLater)
    {
        const auto w = startedTraces();
        // Each of these three rows is answered while one condition fails: alerts switched off, an
        // age of 601 seconds, or no own number. The check still uses up the row, so restoring the
        // condition and writing it again must not raise an alert.
        const qint64 whileOff = request(bob);
        const qint64 stale = request(bob, 601);
        const qint64 noRadio = request(bob);
        tracesWanted = false;
        answer(whileOff, route({}));
        // Has to finish before the switch is turned back on, since the check reads the flag when
        // it runs and could otherwise find it already true.
        settle(*w, whileOff);
        tracesWanted = true;
        answer(stale, route({}));
        settle(*w, stale);
        own.reset();
        answer(noRadio, route({}));
        settle(*w, noRadio);
        own = ownNum;
        answer(whileOff, route({ 0xa1 }));
        answer(noRadio, route({ 0xa1 }));
        // Exactly at the age limit, so it has to alert. Its arrival also shows that the watcher is
        // still working, which gives meaning to the silence about the other rows.
        const qint64 fine = request(bob, 600);
        answer(fine, route({}));
        EXPECT_TRUE(test::waitUntil([&] { return !traceAlerts.isEmpty(); }));
        settle(*w, fine);
        ASSERT_EQ(traceAlerts.size(), 1);
        EXPECT_EQ(traceAlerts[0].id, fine);
    }

    TEST_F(TraceAlertsTest, AnswerThatIsNoRouteIsReportedAndTheOthersGoOn)
    {
        const auto w = startedTraces();
        QSignalSpy failures(w.get(), &TraceAlertWatcher::failed);
        const qint64 broken = request(bob);
        const qint64 good = request(bob);
        // A single commit puts both answers into the same change, with the broken one first, so
        // the test covers a failure that must not stop the rest of the same pass.
        await(db->database().transaction([&](Connection& connection) {
            for (const auto& [id, data] :
                { std::pair(broken, QByteArray("\xff\xff\xff", 3)), std::pair(good, route({})) }) {
                connection.update(TraceroutesTable(),
                    TraceroutesCompanion { .data = data, .answered = true },
                    SqlExpression::equal(
                        SqlExpression::column(TraceroutesTable::id), SqlExpression::value(id)));
            }
        }));
        EXPECT_TRUE(test::waitUntil([&] { return traceAlerts.size() == 1; }));
        ASSERT_EQ(traceAlerts.size(), 1);
        EXPECT_EQ(traceAlerts[0].id, good);
        EXPECT_EQ(failures.size(), 1);
        // A row that failed still counts as seen, so later changes do not report the same failure
        // again.
        EXPECT_TRUE(w->hasSeen(broken));
    }

} // namespace
} // namespace korvane
