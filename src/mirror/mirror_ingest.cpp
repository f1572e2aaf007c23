#include "mirror/mirror_ingest.h"

#include "data/database/app_database.h"
#include "data/database/database_error.h"

#include <QCoroFuture>
#include <QPointer>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {

struct MirrorIngest::State {
    QPointer<AppDatabase> db;
    const LocalTime* localTime = nullptr;
    QHash<qint64, QSet<QString>> relaySeen;

    AppDatabase& database() const
    {
        if (!db)
            throw DatabaseError(SQLITE_MISUSE, u"the node database is closed"_s);
        return *db;
    }
};

namespace {

    // One message as it will be written, decided on the UI thread.
    struct MessageWrite {
        qint64 packetId = 0;
        // The mirror gave a packet id (packetId is not the stand-in).
        bool realPacketId = false;
        qint64 fromNum = 0;
        qint64 toNum = 0;
        QString body;
        QString channelKey;
        qint64 emoji = 0;
        std::optional<qint64> replyId;
        QDateTime rxTime;
        std::optional<double> snr;
        std::optional<qint64> rssi;
        qint64 mirrorId = 0;
        qint64 relayCount = 0;
        bool isBot = false;
        // The sender's node id as given and its names, when the mirror gave a name.
        QString fromId;
        std::optional<QString> longName;
        std::optional<QString> shortName;
    };

    // Runs `body` in one transaction, keeping what was written before a failure: the batch costs
    // one commit, and a failing statement leaves the rows before it stored, as separate commits
    // would.
    template <class F> void keepingWrittenRows(Connection& connection, F&& body)
    {
        connection.beginTransaction();
        try {
            body();
        } catch (...) {
            try {
                connection.commitTransaction();
            } catch (...) {
                connection.rollbackTransaction();
            }
            throw;
        }
        connection.commitTransaction();
    }

    SqlExpression idIs(const ColumnInfo& column, qint64 value)
    {
        return SqlExpression::equal(SqlExpression::column(column), SqlExpression::value(value));
    }

    void writeNode(Connection& connection, const MirrorNode& node, qint64 num,
        const std::optional<quint32>& ownNum)
    {
        const std::optional<Node> stored = AppDatabase::readNode(connection, quint32(num));
        // The fill rule: a value the mirror gives is written unless the node is on the radio and
        // the radio's value is there (not none, not empty text).
        const bool onRadio = stored && stored->onRadio();

        NodesCompanion row { .num = num, .onMirror = true };
        if (!(onRadio && !stored->userId().isEmpty()))
            row.userId = node.nodeId;
        if (node.longName && !(onRadio && !stored->longName().isEmpty()))
            row.longName = *node.longName;
        if (node.shortName && !(onRadio && !stored->shortName().isEmpty()))
            row.shortName = *node.shortName;
        // Model 0 is the radio's "unset", so the mirror's model replaces it.
        if (node.hwModel && !(onRadio && stored->hwModel() != 0))
            row.hwModel = *node.hwModel;
        if (const std::optional<QByteArray> key = node.publicKeyBytes()) {
            if (!stored || !stored->publicKey() || stored->publicKey()->isEmpty())
                row.publicKey = key;
        }
        // The own node's firmware comes from the radio itself.
        if (node.firmwareVersion && !(ownNum && qint64(*ownNum) == num))
            row.firmwareVersion = node.firmwareVersion;
        if (node.lastSeenAt
            && (!stored || !stored->lastHeard() || *stored->lastHeard() < *node.lastSeenAt))
            row.lastHeard = node.lastSeenAt;
        if (node.lastSnr && !(onRadio && stored->snr()))
            row.snr = node.lastSnr;
        if (node.lastLat && node.lastLon) {
            row.mirrorLat = node.lastLat;
            row.mirrorLon = node.lastLon;
            row.mirrorCorrected = node.positionCorrected;
            row.mirrorPositionAt = node.positionAt;
        }
        // The good position is one triple: written whole, or cleared whole.
        if (node.lastGoodLat && node.lastGoodLon && node.lastGoodAt) {
            row.mirrorGoodLat = node.lastGoodLat;
            row.mirrorGoodLon = node.lastGoodLon;
            row.mirrorGoodAt = node.lastGoodAt;
        } else {
            row.mirrorGoodLat = std::optional<double>();
            row.mirrorGoodLon = std::optional<double>();
            row.mirrorGoodAt = std::optional<QDateTime>();
        }
        if (node.batteryLevel && !(onRadio && stored->batteryLevel()))
            row.batteryLevel = node.batteryLevel;
        if (node.modemPreset
            && !(onRadio && stored->modemPreset() && !stored->modemPreset()->isEmpty()))
            row.modemPreset = node.modemPreset;

        connection.upsert(NodesTable(), row, { &NodesTable::num });
    }

    void writeSender(Connection& connection, const MessageWrite& message)
    {
        const QString longName = message.longName.value_or(QString());
        const QString shortName = message.shortName.value_or(QString());
        const std::optional<Node> stored
            = AppDatabase::readNode(connection, quint32(message.fromNum));
        if (!stored) {
            connection.insert(NodesTable(),
                NodesCompanion { .num = message.fromNum,
                    .userId = message.fromId,
                    .longName = longName,
                    .shortName = shortName,
                    .onMirror = true });
            return;
        }
        // Names already stored stay; only empty ones are filled.
        NodesCompanion change { .onMirror = true };
        if (stored->longName().isEmpty())
            change.longName = longName;
        if (stored->shortName().isEmpty())
            change.shortName = shortName;
        connection.update(NodesTable(), change, idIs(NodesTable::num, message.fromNum));
    }

    void writeMessage(Connection& connection, const MessageWrite& message, bool live)
    {
        // The mirror id is unique: a row that already carries it is this message, whatever packet
        // id or sender it was stored under.
        std::optional<Message> stored
            = AppDatabase::messageByMirrorIdIn(connection, message.mirrorId);
        const bool foundByMirrorId = stored.has_value();
        if (!stored)
            stored = AppDatabase::messageIn(connection, message.packetId, message.fromNum);

        if (!stored) {
            connection.insert(MessagesTable(),
                MessagesCompanion::insert(message.packetId, message.fromNum, message.toNum,
                    message.body, message.rxTime,
                    { .channelKey = message.channelKey,
                        .replyId = message.replyId,
                        .emoji = message.emoji,
                        .rxSnr = message.snr,
                        .rxRssi = message.rssi,
                        .heardOnMirror = true,
                        .mirrorId = std::optional<qint64>(message.mirrorId),
                        .relayCount = message.relayCount,
                        .isBot = message.isBot }));
        } else {
            MessagesCompanion change {
                .emoji = std::max(stored->emoji(), message.emoji),
                .heardOnMirror = true,
                .mirrorId = std::optional<qint64>(message.mirrorId),
                .relayCount
                = live ? std::max(stored->relayCount(), message.relayCount) : message.relayCount,
                .isBot = message.isBot,
            };
            // The radio's or our own time of a message stays; a mirror-only row takes the
            // mirror's history time.
            if (!live && !stored->heardOnRadio() && !stored->isOutgoing())
                change.rxTime = message.rxTime;
            // A row first stored under the stand-in id (the negated mirror id) takes the real
            // packet id once the mirror knows it, so the radio's copy of the message finds it.
            if (foundByMirrorId && message.realPacketId && stored->packetId() == -message.mirrorId
                && stored->fromNum() == message.fromNum
                && !AppDatabase::messageIn(connection, message.packetId, message.fromNum))
                change.packetId = message.packetId;
            connection.update(MessagesTable(), change, idIs(MessagesTable::id, stored->id()));
        }
        if (message.longName || message.shortName)
            writeSender(connection, message);
    }

} // namespace

MirrorIngest::MirrorIngest(AppDatabase& db, const LocalTime& localTime)
    : m_state(std::make_shared<State>())
{
    m_state->db = &db;
    m_state->localTime = &localTime;
}

MirrorIngest::~MirrorIngest() = default;

const QHash<qint64, QSet<QString>>& MirrorIngest::relaySeen() const { return m_state->relaySeen; }

std::optional<quint32> MirrorIngest::nodeNumOf(QStringView nodeId)
{
    const QStringView digits = nodeId.startsWith(u'!') ? nodeId.mid(1) : nodeId;
    // A sign or a prefix would pass a lenient number parser; only the eight digits are a node.
    if (digits.size() != 8)
        return std::nullopt;
    for (const QChar c : digits) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    return quint32(digits.toUInt(nullptr, 16));
}

QCoro::Task<void> MirrorIngest::nodes(QList<MirrorNode> mirrorNodes)
{
    const std::shared_ptr<State> state = m_state;
    AppDatabase& db = state->database();
    // Each wait is on a named future: temporaries inside a co_await expression are not safe with
    // this compiler.
    const QFuture<void> written
        = db.database().run([mirrorNodes = std::move(mirrorNodes)](Connection& connection) {
              keepingWrittenRows(connection, [&] {
                  const std::optional<MyNodeRecord> own = AppDatabase::readMyNode(connection);
                  const std::optional<quint32> ownNum
                      = own ? std::optional<quint32>(quint32(own->myNodeNum())) : std::nullopt;
                  for (const MirrorNode& node : mirrorNodes) {
                      if (const std::optional<quint32> num = nodeNumOf(node.nodeId))
                          writeNode(connection, node, qint64(*num), ownNum);
                  }
              });
          });
    co_await written;
    const QFuture<qint64> filled = state->database().fillFirstHeard();
    co_await filled;
}

QCoro::Task<void> MirrorIngest::messages(QList<MirrorMessage> mirrorMessages, bool live)
{
    const std::shared_ptr<State> state = m_state;
    const QFuture<QStringList> hiddenRead = state->database().hiddenChannels();
    const QStringList hiddenList = co_await hiddenRead;
    const QSet<QString> hidden(hiddenList.cbegin(), hiddenList.cend());
    const QDateTime now = state->localTime->toLocal(state->database().clock().now());

    QList<MessageWrite> writes;
    writes.reserve(mirrorMessages.size());
    for (const MirrorMessage& message : std::as_const(mirrorMessages)) {
        if (!message.text || message.text->isEmpty() || !message.channel)
            continue;
        const std::optional<quint32> from = nodeNumOf(message.fromId);
        if (!from)
            continue;
        // The stand-in packet id is the negated mirror id; an id whose negation does not fit is
        // out of range like any other number that does not fit.
        if (message.id == std::numeric_limits<qint64>::min())
            continue;
        const QString channelKey = message.channel->toLower();
        if (hidden.contains(channelKey))
            continue;

        QSet<QString>& relays = state->relaySeen[message.id];
        for (const MirrorRelay& relay : message.relays) {
            if (relay.nodeId)
                relays.insert(*relay.nodeId);
        }
        const std::optional<quint32> to
            = message.toId ? nodeNumOf(*message.toId) : std::optional<quint32>();

        MessageWrite write;
        write.realPacketId = message.packetId.has_value();
        write.packetId = message.packetId.value_or(-message.id);
        write.fromNum = qint64(*from);
        write.toNum = to ? qint64(*to) : broadcastNum;
        write.body = *message.text;
        write.channelKey = channelKey;
        write.emoji = message.emoji.value_or(0);
        write.replyId = message.replyToPacketId;
        write.rxTime = live ? now : message.receivedAt.value_or(message.sentAt.value_or(now));
        write.snr = message.snr;
        write.rssi = message.rssi;
        write.mirrorId = message.id;
        write.relayCount = relays.size();
        write.isBot = message.isBot;
        write.fromId = message.fromId;
        write.longName = message.longName;
        write.shortName = message.shortName;
        writes.append(std::move(write));
    }
    if (writes.isEmpty())
        co_return;
    const QFuture<void> written = state->database().database().run(
        [writes = std::move(writes), live](Connection& connection) {
            keepingWrittenRows(connection, [&] {
                for (const MessageWrite& write : writes)
                    writeMessage(connection, write, live);
            });
        });
    co_await written;
}

QCoro::Task<void> MirrorIngest::relay(qint64 mirrorMessageId, MirrorRelay relay)
{
    const std::shared_ptr<State> state = m_state;
    if (relay.nodeId) {
        QSet<QString>& seen = state->relaySeen[mirrorMessageId];
        if (seen.contains(*relay.nodeId))
            co_return;
        seen.insert(*relay.nodeId);
    }
    const QFuture<qint64> counted = state->database().addMirrorRelay(mirrorMessageId);
    co_await counted;
}

} // namespace korvane
