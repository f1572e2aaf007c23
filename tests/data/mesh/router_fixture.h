#pragma once

// A node database on a real file (beside its application database, which keeps the settings), a
// secure store in memory, a fixed clock, and the helpers the packet router tests share: message
// builders, stored rows as texts, and snapshots of the node tables.

#include "core/async/virtual_clock.h"
#include "core/common/local_time.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/database/date_time_codec.h"
#include "data/mesh/packet_router.h"

#include "data/database/database_fixture.h"
#include "data/database/table_cases.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include "meshtastic/mesh.pb.h"
#include "meshtastic/portnums.pb.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace korvane::test {

using namespace Qt::StringLiterals;

inline constexpr quint32 ownNum = 0x1234abcd;
inline constexpr quint32 broadcastNum = 0xffffffff;

// The radio's reception stamp of the test packets: 2026-03-01 09:00:00 UTC; the clock stands an
// hour later.
inline const QDateTime receivedAt(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
inline const quint32 rxSeconds = quint32(receivedAt.toSecsSinceEpoch());
// A time stored by someone else (the mirror) earlier.
inline QDateTime mirrorTime() { return QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC); }

// The stored text of a date-time, and of Unix seconds as the router stores them (local time).
inline QString storedText(const QDateTime& value) { return DateTimeCodec::encode(value).value(); }
inline QString storedTime(quint32 seconds)
{
    return storedText(LocalTime::system().toLocal(qint64(seconds) * 1000));
}

inline QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

// A decoded packet from `from` to everyone on slot 0, with signal values and a reception time.
inline meshtastic::MeshPacket packet(
    quint32 from, meshtastic::PortNum port, const QByteArray& payload)
{
    meshtastic::MeshPacket p;
    p.set_from(from);
    p.set_to(broadcastNum);
    p.set_id(1001);
    p.set_channel(0);
    p.set_rx_time(rxSeconds);
    p.set_rx_snr(6.5f);
    p.set_rx_rssi(-90);
    p.set_hop_start(3);
    p.set_hop_limit(2);
    p.mutable_decoded()->set_portnum(port);
    p.mutable_decoded()->set_payload(payload.toStdString());
    return p;
}

inline meshtastic::MeshPacket textPacket(quint32 from, const QString& text)
{
    return packet(from, meshtastic::TEXT_MESSAGE_APP, text.toUtf8());
}

inline meshtastic::FromRadio myInfo(quint32 num, quint32 rebootCount = 1)
{
    meshtastic::FromRadio m;
    m.mutable_my_info()->set_my_node_num(num);
    m.mutable_my_info()->set_reboot_count(rebootCount);
    return m;
}

inline meshtastic::FromRadio configMessage(const meshtastic::Config& config)
{
    meshtastic::FromRadio m;
    *m.mutable_config() = config;
    return m;
}

// A node row with every column away from its default.
inline Node::Fields fullNode(qint64 num)
{
    Node::Fields fields = NodesCase::full();
    fields.num = num;
    return fields;
}

class RouterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_app = AppDatabase::openApp(m_dir.path(), m_clock);
        m_db = AppDatabase::forNode(ownNum, *m_app);
    }

    // Routes one message through a fresh router; the failure's text, empty when it succeeded.
    QString route(const meshtastic::FromRadio& message)
    {
        PacketRouter router(*m_db, m_store);
        const TaskOutcome outcome = runTask(router.handle(message));
        EXPECT_TRUE(outcome.finished);
        const QString text = errorText(outcome);
        return text == u"<no error>"_s ? QString() : text;
    }
    QString route(const meshtastic::MeshPacket& packet)
    {
        meshtastic::FromRadio message;
        *message.mutable_packet() = packet;
        return route(message);
    }
    template <class M> void routeOk(const M& message) { EXPECT_EQ(route(message), QString()); }

    // Each row of `sql` as its columns' texts joined by "|" (NULL as "NULL", bytes in hex).
    QStringList rows(const QString& sql, const QList<SqlValue>& parameters = {})
    {
        return await(m_db->database().select(sql, parameters, [](const ResultRow& row) {
            QStringList values;
            for (int i = 0; i < row.columnCount(); ++i)
                values << valueText(row.value(i));
            return values.join(u'|');
        }));
    }
    // The first column of each row.
    QStringList column(const QString& sql) { return rows(sql); }
    // The single value of `sql`.
    QString text(const QString& sql) { return rows(sql).value(0); }
    QByteArray blob(const QString& sql)
    {
        return await(m_db->database().run([sql](Connection& connection) {
            return connection.selectValue(sql).value_or(SqlValue()).blob();
        }));
    }

    std::optional<Node> nodeRow(quint32 num) { return await(m_db->node(num)); }
    QList<Message> messageRows()
    {
        return await(m_db->database().select(u"SELECT * FROM messages ORDER BY id"_s, {},
            [](const ResultRow& row) { return MessagesTable().map(row); }));
    }

    void seedNode(const Node::Fields& fields)
    {
        await(m_db->database().insert(NodesTable(), NodesCase::companion(fields)));
    }
    void seedChannel(qint64 index, const QString& name, meshtastic::Channel::Role role)
    {
        meshtastic::Channel channel;
        channel.set_index(int(index));
        channel.set_role(role);
        channel.mutable_settings()->set_name(name.toStdString());
        await(m_db->upsertChannel(channel));
    }
    void insertOutgoing(qint64 packetId, AckState state = AckState::pending)
    {
        await(m_db->database().insert(MessagesTable(),
            MessagesCompanion::insert(packetId, ownNum, broadcastNum, u"исходящее"_s, mirrorTime(),
                { .isOutgoing = true, .ackState = state })));
    }

    quint32 nowSeconds() const { return quint32(m_clock.now().toSecsSinceEpoch()); }

    // Every row of every table the router writes.
    std::map<QString, QStringList> snapshot()
    {
        std::map<QString, QStringList> tables;
        for (const QString& table :
            { u"nodes"_s, u"messages"_s, u"positions"_s, u"telemetry_log"_s, u"traceroutes"_s,
                u"neighbors"_s, u"channels"_s, u"config_blobs"_s, u"my_node"_s }) {
            tables[table] = rows(u"SELECT * FROM "_s + table + u" ORDER BY rowid"_s);
        }
        return tables;
    }
    static std::set<QString> changedTables(
        const std::map<QString, QStringList>& before, const std::map<QString, QStringList>& after)
    {
        std::set<QString> changed;
        for (const auto& [table, content] : after) {
            if (before.at(table) != content)
                changed.insert(table);
        }
        return changed;
    }

    QTemporaryDir m_dir;
    VirtualClock m_clock { receivedAt.addSecs(3600) };
    FakeSecureStore m_store;
    std::unique_ptr<AppDatabase> m_app;
    std::unique_ptr<AppDatabase> m_db;

private:
    static QString valueText(const SqlValue& value)
    {
        switch (value.type()) {
        case SqlValue::Type::Null:
            return u"NULL"_s;
        case SqlValue::Type::Integer:
            return QString::number(value.integer());
        case SqlValue::Type::Real:
            return QString::number(value.real());
        case SqlValue::Type::Text:
            return value.text();
        case SqlValue::Type::Blob:
            return hex(value.blob());
        }
        return {};
    }
};

} // namespace korvane::test
