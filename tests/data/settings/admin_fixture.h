#pragma once

#include "core/async/virtual_clock.h"
#include "core/proto/message_codec.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/settings/admin_settings.h"
#include "data/settings/private_key_vault.h"

#include "support/fake_radio.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/portnums.pb.h"

#include <QFuture>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace korvane::test {

using namespace Qt::StringLiterals;

// Blocks until the future is finished and returns its result; a stored error is rethrown.
template <class T> T await(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// The admin writer end to end: a radio session on a fake radio over loopback TCP, the writer bound
// to the session the way its provider binds it, a node database file of the own node beside an
// application database, and a key vault over an in-memory secure store.
class AdminFixture : public ::testing::Test {
protected:
    static constexpr quint32 ownNum = 0x1234abcd;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        appDb = AppDatabase::openApp(dir.path(), clock);
        db = AppDatabase::forNode(ownNum, *appDb);
        session.setAutoReconnect(false);
    }

    void TearDown() override
    {
        // Fire-and-forget requests still on their way end before the session goes.
        session.dispose();
    }

    void connectReady()
    {
        const auto outcome = startTask(session.connect(radio.target(clock)));
        ASSERT_TRUE(waitUntil([&] { return session.state() == RadioState::ready; }));
        ASSERT_TRUE(waitUntil([&] { return outcome->finished; }));
    }

    // Bound like the provider binds it: the session's sendPacket, the own number only while
    // ready, the queue's ids.
    AdminSettings settings(std::shared_ptr<PrivateKeyVault> keyVault = {})
    {
        return AdminSettings(
            [this](meshtastic::MeshPacket& packet) { return session.sendPacket(packet); },
            [this]() -> std::optional<quint32> {
                if (session.state() != RadioState::ready)
                    return std::nullopt;
                return session.myNodeNum();
            },
            [this] { return session.queue().nextId(); }, std::move(keyVault));
    }
    AdminSettings settingsWithVault() { return settings(vault); }

    // The admin messages the radio received, decoded, oldest first.
    QList<meshtastic::AdminMessage> adminReceived() const
    {
        QList<meshtastic::AdminMessage> messages;
        for (const meshtastic::MeshPacket& packet : radio.packets()) {
            if (packet.decoded().portnum() == meshtastic::ADMIN_APP)
                messages << proto::fromBuffer<meshtastic::AdminMessage>(
                    QByteArray::fromStdString(packet.decoded().payload()));
        }
        return messages;
    }

    // How the radio answers one admin packet.
    struct Answer {
        FakeRadio::PacketAnswer answer = FakeRadio::PacketAnswer::acknowledge;
        int number = 0;
    };

    // Answers by position of the packet: the radio plays the first answer for the next packet,
    // the second for the one after, and so on (the last one for every later packet).
    void script(QList<Answer> answers)
    {
        m_answers = std::move(answers);
        m_seen = 0;
        radio.setPacketAnswer(m_answers.first().answer, m_answers.first().number);
        QObject::disconnect(m_scripting);
        m_scripting = QObject::connect(&radio, &FakeRadio::messageReceived, &radio,
            [this](const FakeRadio::Received& received) {
                if (!received.message.has_packet())
                    return;
                ++m_seen;
                const Answer& next
                    = m_answers.at(std::min<qsizetype>(m_seen, m_answers.size() - 1));
                radio.setPacketAnswer(next.answer, next.number);
            });
    }

    // Runs `task` to its end and returns the result; `error` gets the failure's text, or
    // "<no error>".
    template <class T> std::optional<T> run(QCoro::Task<T> task, QString& error)
    {
        std::optional<T> value;
        auto wrapper = [](QCoro::Task<T> inner, std::optional<T>& out) -> QCoro::Task<void> {
            out = co_await std::move(inner);
        };
        const TaskOutcome outcome = runTask(wrapper(std::move(task), value));
        error = errorText(outcome);
        return value;
    }

    // Rows of the node database: the first column of each row as text (blobs as hex).
    QStringList rows(const QString& sql)
    {
        return await(db->database().select(sql, {}, [](const ResultRow& row) {
            const SqlValue value = row.value(0);
            switch (value.type()) {
            case SqlValue::Type::Null:
                return u"NULL"_s;
            case SqlValue::Type::Integer:
                return QString::number(value.integer());
            case SqlValue::Type::Blob:
                return hexText(value.blob());
            default:
                return value.text();
            }
        }));
    }

    // The cached row `key` as bytes; none when there is no such row.
    std::optional<QByteArray> blob(const QString& key)
    {
        const QList<QByteArray> data
            = await(db->database().select(u"SELECT data FROM config_blobs WHERE key = ?"_s, { key },
                [](const ResultRow& row) { return row.value(0).blob(); }));
        if (data.isEmpty())
            return std::nullopt;
        return data.first();
    }

    VirtualClock clock { QDateTime(QDate(2025, 5, 1), QTime(11, 5, 9), Qt::UTC) };
    Journal journal { clock };
    FakeRadio radio;
    RadioSession session { journal, clock };
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> appDb;
    std::unique_ptr<AppDatabase> db;
    FakeSecureStore store;
    std::shared_ptr<PrivateKeyVault> vault = std::make_shared<PrivateKeyVault>(store);

private:
    QList<Answer> m_answers;
    qsizetype m_seen = 0;
    QMetaObject::Connection m_scripting;
};

} // namespace korvane::test
