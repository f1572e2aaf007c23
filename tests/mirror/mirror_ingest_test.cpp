#include "mirror/mirror_ingest.h"

#include "core/async/virtual_clock.h"
#include "data/database/app_database.h"
#include "data/database/database_error.h"

#include "data/database/database_fixture.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::await;

    constexpr qint64 ownNum = 0x11111111;
    constexpr qint64 broadcast = 4294967295;

    QDateTime utc(int hour, int minute = 0)
    {
        return QDateTime(QDate(2025, 5, 1), QTime(hour, minute), Qt::UTC);
    }

    MirrorMessage message(
        qint64 id, const QString& text, std::optional<qint64> packetId = std::nullopt)
    {
        MirrorMessage m;
        m.id = id;
        m.fromId = u"!0000000a"_s;
        m.packetId = packetId;
        m.text = text;
        m.channel = u"LongFast"_s;
        m.receivedAt = utc(9);
        return m;
    }

    class MirrorIngestTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(dir.isValid());
            app = AppDatabase::openApp(dir.path(), clock);
            db = AppDatabase::forNode(quint32(ownNum), *app);
            mirror = std::make_unique<MirrorIngest>(*db);
        }

        void ingest(QCoro::Task<void> task, const QString& expected = u"<no error>"_s)
        {
            EXPECT_EQ(test::errorText(test::runTask(std::move(task))), expected);
        }

        std::optional<Node> node(qint64 num)
        {
            return await(db->database().run([num](Connection& connection) {
                return AppDatabase::readNode(connection, quint32(num));
            }));
        }

        QList<Message> messages()
        {
            const MessagesTable table;
            return await(db->database().select(u"SELECT * FROM messages ORDER BY id"_s, {},
                [table](const ResultRow& row) { return table.map(row); }));
        }

        void insertNode(NodesCompanion row)
        {
            await(db->database().insert(NodesTable(), std::move(row)));
        }
        void insertMessage(MessagesCompanion row)
        {
            await(db->database().insert(MessagesTable(), std::move(row)));
        }

        QTemporaryDir dir;
        VirtualClock clock { utc(12) };
        std::unique_ptr<AppDatabase> app;
        std::unique_ptr<AppDatabase> db;
        std::unique_ptr<MirrorIngest> mirror;
    };

    // A radio node with its own names, model unset, signal, battery and preset.
    NodesCompanion radioNode(qint64 num)
    {
        return NodesCompanion { .num = num,
            .userId = u"!%1"_s.arg(num, 8, 16, QLatin1Char('0')),
            .longName = u"Радио"_s,
            .shortName = u"RD"_s,
            .hwModel = 0,
            .role = 2,
            .firmwareVersion = std::optional<QString>(u"2.4.0"_s),
            .lastHeard = std::optional<QDateTime>(utc(10)),
            .snr = std::optional<double>(5.5),
            .latitude = std::optional<double>(55.0),
            .longitude = std::optional<double>(37.0),
            .batteryLevel = std::optional<qint64>(80),
            .modemPreset = std::optional<QString>(u"LongFast"_s),
            .onRadio = true };
    }

    MirrorNode mirrorNode(const QString& id)
    {
        return MirrorNode { .nodeId = id,
            .longName = u"Зеркало"_s,
            .shortName = u"MR"_s,
            .hwModel = 9,
            .lastLat = 56.0,
            .lastLon = 38.0,
            .positionCorrected = true,
            .positionAt = utc(8),
            .lastGoodLat = 56.5,
            .lastGoodLon = 38.5,
            .lastGoodAt = utc(7),
            .lastSeenAt = utc(11),
            .batteryLevel = 10,
            .lastSnr = -2.0,
            .modemPreset = u"MediumFast"_s,
            .firmwareVersion = u"2.6.0"_s };
    }

    TEST_F(MirrorIngestTest, RadioValuesWinOnlyOnTheRadio)
    {
        insertNode(radioNode(0xa));
        NodesCompanion mirrorOnly = radioNode(0xb);
        mirrorOnly.onRadio = false;
        mirrorOnly.onMirror = true;
        insertNode(mirrorOnly);
        NodesCompanion emptyRadio { .num = 0xc, .onRadio = true };
        insertNode(emptyRadio);

        ingest(mirror->nodes({ mirrorNode(u"!0000000a"_s), mirrorNode(u"!0000000b"_s),
            mirrorNode(u"!0000000c"_s), mirrorNode(u"!0000000d"_s) }));

        const Node radio = *node(0xa);
        EXPECT_EQ(radio.longName(), u"Радио"_s);
        EXPECT_EQ(radio.shortName(), u"RD"_s);
        EXPECT_EQ(radio.hwModel(), 9) << "model 0 counts as unknown";
        EXPECT_EQ(radio.snr(), 5.5);
        EXPECT_EQ(radio.batteryLevel(), 80);
        EXPECT_EQ(radio.modemPreset(), u"LongFast"_s);
        EXPECT_EQ(radio.firmwareVersion(), u"2.6.0"_s) << "a given mirror firmware replaces";
        EXPECT_EQ(radio.lastHeard(), utc(11));
        EXPECT_EQ(radio.role(), 2);
        EXPECT_EQ(radio.latitude(), 55.0);
        EXPECT_TRUE(radio.onRadio());
        EXPECT_TRUE(radio.onMirror());
        EXPECT_EQ(radio.firstHeard(), utc(11)) << "filled after the sighting was taken";

        // Off the radio the mirror's values replace stored ones, every time.
        for (const qint64 num : { 0xb, 0xc, 0xd }) {
            SCOPED_TRACE(num);
            const Node other = *node(num);
            EXPECT_EQ(other.longName(), u"Зеркало"_s);
            EXPECT_EQ(other.shortName(), u"MR"_s);
            EXPECT_EQ(other.snr(), -2.0);
            EXPECT_EQ(other.batteryLevel(), 10);
            EXPECT_EQ(other.modemPreset(), u"MediumFast"_s);
            EXPECT_EQ(other.userId(), u"!%1"_s.arg(num, 8, 16, QLatin1Char('0')));
            EXPECT_TRUE(other.onMirror());
            EXPECT_EQ(other.firstHeard(), utc(11));
        }
        EXPECT_FALSE(node(0xd)->onRadio());

        MirrorNode renamed = mirrorNode(u"!0000000b"_s);
        renamed.longName = u"Новое имя"_s;
        renamed.shortName.reset();
        ingest(mirror->nodes({ renamed }));
        EXPECT_EQ(node(0xb)->longName(), u"Новое имя"_s);
        EXPECT_EQ(node(0xb)->shortName(), u"MR"_s) << "a value the mirror leaves out stays";
    }

    TEST_F(MirrorIngestTest, KeysFirmwareTimesAndPositions)
    {
        await(db->database().insert(MyNodeTable(), MyNodeCompanion::insert(ownNum, { .id = 0 })));
        NodesCompanion own = radioNode(ownNum);
        own.publicKey = std::optional<QByteArray>(QByteArray(32, 'k'));
        insertNode(own);
        insertNode(NodesCompanion { .num = 0x22,
            .lastHeard = std::optional<QDateTime>(utc(11, 30)),
            .mirrorLat = std::optional<double>(1.0),
            .mirrorLon = std::optional<double>(2.0),
            .mirrorGoodLat = std::optional<double>(3.0),
            .mirrorGoodLon = std::optional<double>(4.0),
            .mirrorGoodAt = std::optional<QDateTime>(utc(1)),
            .onMirror = true });

        const QByteArray key(32, '\x5a');
        MirrorNode ownFromMirror = mirrorNode(u"!11111111"_s);
        ownFromMirror.publicKey = QString::fromLatin1(key.toHex());
        MirrorNode other = mirrorNode(u"!00000022"_s);
        other.publicKey = QString::fromLatin1(key.toBase64());
        other.lastLat.reset();
        other.lastGoodAt.reset();
        ingest(mirror->nodes({ ownFromMirror, other }));

        const Node ownRow = *node(ownNum);
        EXPECT_EQ(ownRow.firmwareVersion(), u"2.4.0"_s) << "the own node's firmware is the radio's";
        EXPECT_EQ(ownRow.publicKey(), QByteArray(32, 'k')) << "a stored key is not replaced";
        EXPECT_EQ(ownRow.mirrorLat(), 56.0);
        EXPECT_EQ(ownRow.mirrorLon(), 38.0);
        EXPECT_TRUE(ownRow.mirrorCorrected());
        EXPECT_EQ(ownRow.mirrorPositionAt(), utc(8));
        EXPECT_EQ(ownRow.mirrorGoodLat(), 56.5);
        EXPECT_EQ(ownRow.mirrorGoodAt(), utc(7));

        const Node otherRow = *node(0x22);
        EXPECT_EQ(otherRow.publicKey(), key);
        EXPECT_EQ(otherRow.firmwareVersion(), u"2.6.0"_s);
        EXPECT_EQ(otherRow.lastHeard(), utc(11, 30)) << "an older sighting does not move it back";
        // Without "last_lat" the mirror position stays as it was; without one part of the good
        // position all three go.
        EXPECT_EQ(otherRow.mirrorLat(), 1.0);
        EXPECT_EQ(otherRow.mirrorLon(), 2.0);
        EXPECT_FALSE(otherRow.mirrorGoodLat());
        EXPECT_FALSE(otherRow.mirrorGoodLon());
        EXPECT_FALSE(otherRow.mirrorGoodAt());

        // A position without its time writes the time as none.
        MirrorNode undated = mirrorNode(u"!00000022"_s);
        undated.positionAt.reset();
        undated.positionCorrected = false;
        undated.publicKey = u"not a key"_s;
        ingest(mirror->nodes({ undated }));
        EXPECT_EQ(node(0x22)->mirrorLat(), 56.0);
        EXPECT_FALSE(node(0x22)->mirrorCorrected());
        EXPECT_FALSE(node(0x22)->mirrorPositionAt());
        EXPECT_EQ(node(0x22)->publicKey(), key);
    }

    TEST_F(MirrorIngestTest, SkipsNodeIdsThatAreNotNodeNumbers)
    {
        const std::array<std::pair<QString, std::optional<quint32>>, 10> ids { {
            { u"!0000abcd"_s, 0xabcd },
            { u"0000ABCD"_s, 0xabcd },
            { u"!ffffffff"_s, 0xffffffff },
            { u"!000abcd"_s, std::nullopt },
            { u"!00000abcd"_s, std::nullopt },
            { u"!0000abcg"_s, std::nullopt },
            { u"-1234567"_s, std::nullopt },
            { u"!+1234567"_s, std::nullopt },
            { u"!!0000abc"_s, std::nullopt },
            { u""_s, std::nullopt },
        } };
        QList<MirrorNode> nodes;
        for (const auto& [id, num] : ids) {
            SCOPED_TRACE(id.toStdString());
            EXPECT_EQ(MirrorIngest::nodeNumOf(id), num);
            nodes.append(MirrorNode { .nodeId = id });
        }
        ingest(mirror->nodes(nodes));
        const QList<qint64> stored
            = await(db->database().select(u"SELECT num FROM nodes ORDER BY num"_s, {},
                [](const ResultRow& row) { return row.value(0).integer(); }));
        EXPECT_EQ(stored, (QList<qint64> { 0xabcd, 0xffffffff }));
    }

    TEST_F(MirrorIngestTest, StoresHistoryAndLiveMessages)
    {
        await(app->setSetting(AppDatabase::hiddenChannelsKey(), u"[\"secret\"]"_s));
        MirrorMessage full = message(1, u"Привет"_s, 1001);
        full.toId = u"!0000000b"_s;
        full.replyToPacketId = 900;
        full.emoji = 0;
        full.snr = -3.5;
        full.rssi = -101;
        full.isBot = true;
        full.relays
            = { { u"!00000001"_s }, { u"!00000002"_s }, { u"!00000001"_s }, { std::nullopt } };
        MirrorMessage sentOnly = message(2, u"по времени отправки"_s, 1002);
        sentOnly.receivedAt.reset();
        sentOnly.sentAt = utc(8);
        sentOnly.toId = u"!xyz"_s;
        MirrorMessage undated = message(3, u"без времени"_s, 1003);
        undated.receivedAt.reset();
        MirrorMessage noText = message(4, u""_s, 1004);
        MirrorMessage noChannel = message(5, u"x"_s, 1005);
        noChannel.channel.reset();
        MirrorMessage badSender = message(6, u"x"_s, 1006);
        badSender.fromId = u"!123"_s;
        MirrorMessage hidden = message(7, u"x"_s, 1007);
        hidden.channel = u"SeCrEt"_s;
        MirrorMessage nullText = message(8, u"x"_s, 1008);
        nullText.text.reset();
        ingest(mirror->messages(
            { full, sentOnly, undated, noText, noChannel, badSender, hidden, nullText }));

        const QList<Message> rows = messages();
        ASSERT_EQ(rows.size(), 3);
        const Message& first = rows[0];
        EXPECT_EQ(first.body(), u"Привет"_s);
        EXPECT_EQ(first.channelKey(), u"longfast"_s);
        EXPECT_EQ(first.packetId(), 1001);
        EXPECT_EQ(first.fromNum(), 0xa);
        EXPECT_EQ(first.toNum(), 0xb);
        EXPECT_EQ(first.replyId(), 900);
        EXPECT_EQ(first.rxTime(), utc(9));
        EXPECT_EQ(first.rxSnr(), -3.5);
        EXPECT_EQ(first.rxRssi(), -101);
        EXPECT_TRUE(first.heardOnMirror());
        EXPECT_FALSE(first.heardOnRadio());
        EXPECT_EQ(first.mirrorId(), 1);
        EXPECT_EQ(first.relayCount(), 2) << "relays counted once per node";
        EXPECT_TRUE(first.isBot());
        EXPECT_EQ(first.ackState(), AckState::none);
        EXPECT_EQ(rows[1].rxTime(), utc(8));
        EXPECT_EQ(rows[1].toNum(), broadcast);
        EXPECT_EQ(rows[2].rxTime(), utc(12)) << "no time given: now";
        EXPECT_EQ(rows[2].toNum(), broadcast);

        // A live message takes the time it arrived, whatever the mirror says.
        clock.advance(std::chrono::minutes(5));
        ingest(mirror->messages({ message(9, u"живое"_s, 1009) }, true));
        EXPECT_EQ(messages().last().rxTime(), utc(12, 5));
        EXPECT_EQ(messages().last().rxTime().offsetFromUtc(), 3 * 3600) << "stored as local time";
    }

    TEST_F(MirrorIngestTest, MergesWithRowsAlreadyStored)
    {
        // Heard on the radio: its time, signal and text stay.
        insertMessage(MessagesCompanion::insert(2001, 0xa, broadcast, u"с радио"_s, utc(10),
            { .channelKey = u"longfast"_s,
                .emoji = 0,
                .rxSnr = std::optional<double>(7.0),
                .heardOnRadio = true }));
        // Known only from the mirror: takes the history time.
        insertMessage(MessagesCompanion::insert(2002, 0xa, broadcast, u"из зеркала"_s, utc(1),
            { .channelKey = u"longfast"_s, .heardOnMirror = true, .relayCount = 5 }));
        // Sent from here: keeps its time.
        insertMessage(MessagesCompanion::insert(2003, 0xa, broadcast, u"своё"_s, utc(2),
            { .channelKey = u"longfast"_s, .isOutgoing = true, .ackState = AckState::acked }));

        MirrorMessage radio = message(11, u"другой текст"_s, 2001);
        radio.emoji = 1;
        radio.snr = -9;
        radio.relays = { { u"!00000001"_s } };
        ingest(mirror->messages({ radio }, true));
        MirrorMessage mirrorOnly = message(12, u"x"_s, 2002);
        mirrorOnly.relays = { { u"!00000001"_s } };
        MirrorMessage own = message(13, u"x"_s, 2003);
        ingest(mirror->messages({ mirrorOnly, own }));

        const QList<Message> rows = messages();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].body(), u"с радио"_s);
        EXPECT_EQ(rows[0].rxTime(), utc(10));
        EXPECT_EQ(rows[0].rxSnr(), 7.0);
        EXPECT_EQ(rows[0].emoji(), 1);
        EXPECT_TRUE(rows[0].heardOnRadio());
        EXPECT_TRUE(rows[0].heardOnMirror());
        EXPECT_EQ(rows[0].mirrorId(), 11);
        EXPECT_EQ(rows[0].relayCount(), 1);
        EXPECT_EQ(rows[1].rxTime(), utc(9));
        EXPECT_EQ(rows[1].relayCount(), 1) << "history replaces the count";
        EXPECT_EQ(rows[1].body(), u"из зеркала"_s);
        EXPECT_EQ(rows[2].rxTime(), utc(2));
        EXPECT_EQ(rows[2].ackState(), AckState::acked);
        EXPECT_TRUE(rows[2].isOutgoing());

        // Live: the emoji and the relay count only grow, the time stays.
        MirrorMessage again = message(12, u"x"_s, 2002);
        again.receivedAt = utc(11);
        again.emoji = 0;
        insertMessage(
            MessagesCompanion::insert(1, 0xa, broadcast, u"реакция"_s, utc(3), { .emoji = 5 }));
        MirrorMessage reaction = message(14, u"x"_s, 1);
        reaction.emoji = 2;
        ingest(mirror->messages({ again, reaction }, true));
        const QList<Message> after = messages();
        EXPECT_EQ(after[1].rxTime(), utc(9));
        EXPECT_EQ(after[1].relayCount(), 1);
        EXPECT_EQ(after[3].emoji(), 5);
    }

    TEST_F(MirrorIngestTest, OneRowPerMirrorIdWhateverItsPacketIdOrSender)
    {
        ingest(mirror->messages({ message(77, u"без пакета"_s) }));
        ASSERT_EQ(messages().size(), 1);
        EXPECT_EQ(messages().first().packetId(), -77);

        // Delivered again without a packet id: the same row.
        ingest(mirror->messages({ message(77, u"без пакета"_s) }));
        ASSERT_EQ(messages().size(), 1);

        // Delivered with its real packet id, then under another sender, each in a batch with
        // later messages: the row found by the mirror id is updated and the rest is stored.
        MirrorMessage real = message(77, u"без пакета"_s, 5555);
        real.emoji = 3;
        MirrorMessage otherSender = message(77, u"без пакета"_s, 5555);
        otherSender.fromId = u"!0000000b"_s;
        otherSender.isBot = true;
        ingest(mirror->messages(
            { real, message(78, u"после"_s, 5556), otherSender, message(79, u"и ещё"_s, 5557) }));
        const QList<Message> rows = messages();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].mirrorId(), 77);
        EXPECT_EQ(rows[0].packetId(), 5555) << "the stand-in id gives way to the real one";
        EXPECT_EQ(rows[0].fromNum(), 0xa);
        EXPECT_EQ(rows[0].emoji(), 3);
        EXPECT_TRUE(rows[0].isBot());
        EXPECT_EQ(rows[1].body(), u"после"_s);
        EXPECT_EQ(rows[2].body(), u"и ещё"_s);

        // The radio's copy of a message the mirror stored under its stand-in id keeps its own
        // row; the mirror row keeps the stand-in.
        insertMessage(MessagesCompanion::insert(
            6000, 0xa, broadcast, u"радио"_s, utc(10), { .heardOnRadio = true }));
        ingest(mirror->messages({ message(80, u"зеркало"_s) }));
        ingest(mirror->messages({ message(80, u"зеркало"_s, 6000) }));
        const QList<Message> last = messages();
        ASSERT_EQ(last.size(), 5);
        EXPECT_EQ(last[4].packetId(), -80);
        EXPECT_EQ(last[4].mirrorId(), 80);
        EXPECT_FALSE(last[3].mirrorId());
    }

    TEST_F(MirrorIngestTest, SkipsMirrorIdsWhoseStandInDoesNotFit)
    {
        constexpr qint64 lowest = std::numeric_limits<qint64>::min();
        ingest(mirror->messages({ message(lowest, u"без пакета"_s),
            message(lowest, u"с пакетом"_s, 4242), message(lowest + 1, u"крайний"_s) }));
        const QList<Message> rows = messages();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].body(), u"крайний"_s);
        EXPECT_EQ(rows[0].packetId(), std::numeric_limits<qint64>::max());
        EXPECT_EQ(rows[0].mirrorId(), lowest + 1);
    }

    TEST_F(MirrorIngestTest, NamesTheSenders)
    {
        insertNode(NodesCompanion { .num = 0xb, .longName = u"Известный"_s, .onRadio = true });
        MirrorMessage named = message(1, u"a"_s, 1);
        named.longName = u"Отправитель"_s;
        named.shortName = u"OT"_s;
        MirrorMessage known = message(2, u"b"_s, 2);
        known.fromId = u"!0000000b"_s;
        known.longName = u"Другое имя"_s;
        known.shortName = u"KN"_s;
        MirrorMessage anonymous = message(3, u"c"_s, 3);
        anonymous.fromId = u"!0000000c"_s;
        ingest(mirror->messages({ named, known, anonymous }));

        const Node sender = *node(0xa);
        EXPECT_EQ(sender.userId(), u"!0000000a"_s);
        EXPECT_EQ(sender.longName(), u"Отправитель"_s);
        EXPECT_EQ(sender.shortName(), u"OT"_s);
        EXPECT_TRUE(sender.onMirror());
        const Node knownRow = *node(0xb);
        EXPECT_EQ(knownRow.longName(), u"Известный"_s);
        EXPECT_EQ(knownRow.shortName(), u"KN"_s) << "only empty names are filled";
        EXPECT_TRUE(knownRow.onMirror());
        EXPECT_TRUE(knownRow.onRadio());
        EXPECT_FALSE(node(0xc)) << "no name, no node row";
    }

    TEST_F(MirrorIngestTest, CountsEachRelayOnce)
    {
        // A relay reported before its message is remembered and counted with it.
        ingest(mirror->relay(50, { u"!00000001"_s }));
        MirrorMessage relayed = message(50, u"эстафета"_s, 3000);
        relayed.relays = { { u"!00000001"_s }, { u"!00000002"_s } };
        ingest(mirror->messages({ relayed }));
        EXPECT_EQ(messages().first().relayCount(), 2);

        ingest(mirror->relay(50, { u"!00000002"_s }));
        ingest(mirror->relay(50, { u"!00000003"_s }));
        ingest(mirror->relay(50, { u"!00000003"_s }));
        EXPECT_EQ(messages().first().relayCount(), 3);
        // Without a node id every report counts.
        ingest(mirror->relay(50, { std::nullopt }));
        ingest(mirror->relay(50, { std::nullopt }));
        EXPECT_EQ(messages().first().relayCount(), 5);
        EXPECT_EQ(mirror->relaySeen().value(50).size(), 3);

        // A fresh ingest remembers nothing.
        MirrorIngest fresh(*db);
        ingest(fresh.relay(50, { u"!00000001"_s }));
        EXPECT_EQ(messages().first().relayCount(), 6);
    }

    TEST_F(MirrorIngestTest, AFailingStatementKeepsTheRowsBeforeIt)
    {
        await(db->database().execute(
            u"CREATE TRIGGER refuse BEFORE INSERT ON messages "
            u"WHEN NEW.body = 'сбой' BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
        const QString error = test::errorText(test::runTask(mirror->messages(
            { message(1, u"первое"_s, 1), message(2, u"сбой"_s, 2), message(3, u"третье"_s, 3) })));
        EXPECT_NE(error, u"<no error>"_s);
        const QList<Message> rows = messages();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().body(), u"первое"_s);

        // The ingest outlives its database without a crash.
        MirrorIngest orphan(*db);
        db.reset();
        EXPECT_EQ(test::errorText(test::runTask(orphan.nodes({ mirrorNode(u"!0000000a"_s) }))),
            u"Ошибка базы данных: the node database is closed"_s);
    }

} // namespace
} // namespace korvane
