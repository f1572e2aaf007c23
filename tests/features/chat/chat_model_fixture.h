#pragma once

// A container over temporary node databases with helpers that store chat rows: channels, nodes
// and messages received at fixed times, and the read marker of a chat.

#include "app/chat_providers.h"
#include "app/node_db_actions.h"
#include "app/settings_access.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"

#include "../../app/app_fixture.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include "meshtastic/channel.pb.h"

#include <QAbstractItemModel>
#include <QSemaphore>
#include <QStringList>

#include <vector>

namespace korvane::test {

inline constexpr qint64 broadcast = 0xFFFFFFFF;
inline constexpr qint64 ownNum = 1000;

// One stored message; received `packetId` seconds after ChatModelFixture::base().
struct StoredMessage {
    qint64 packetId;
    qint64 from;
    qint64 to;
    QString key = {};
    bool outgoing = false;
    bool heardOnRadio = true;
    QString body = QStringLiteral("привет");
};

class ChatModelFixture : public AppFixture {
protected:
    // The mirror's flag is the tests' to set: off until set, whatever the mirror's settings say.
    ChatModelFixture()
    {
        container->overrideWith(chatMirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
    }

    static QDateTime base() { return QDateTime(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC); }

    void prepare() { ASSERT_TRUE(runTask(prepareNodeDb(*container)).finished); }
    void switchTo(quint32 nodeNum)
    {
        ASSERT_TRUE(runTask(switchNodeDb(*container, nodeNum)).finished);
    }

    void store(const std::vector<StoredMessage>& rows)
    {
        Batch batch;
        for (const StoredMessage& row : rows)
            batch.insert(MessagesTable(),
                MessagesCompanion::insert(row.packetId, row.from, row.to, row.body,
                    base().addSecs(row.packetId),
                    { .channelKey = row.key,
                        .isOutgoing = row.outgoing,
                        .heardOnRadio = row.heardOnRadio,
                        .heardOnMirror = !row.heardOnRadio }));
        resultOf(database()->database().batch(std::move(batch)));
    }

    static meshtastic::Channel channel(int index, const char* name, meshtastic::Channel::Role role)
    {
        meshtastic::Channel result;
        result.set_index(index);
        result.set_role(role);
        result.mutable_settings()->set_name(name);
        return result;
    }

    // Marks the chat read up to the message received `seconds` after base().
    void markRead(const QString& chatId, qint64 seconds)
    {
        resultOf(saveSetting(*container, readSettingKey(chatId),
            base().addSecs(seconds).toString(Qt::ISODateWithMs)));
    }

    // Holds the node database's worker until the returned semaphore is released, so that the
    // jobs queued meanwhile run one after another later.
    std::shared_ptr<QSemaphore> holdDatabase()
    {
        auto gate = std::make_shared<QSemaphore>();
        auto started = std::make_shared<QSemaphore>();
        auto holding = database()->database().run([gate, started](Connection&) {
            started->release();
            gate->acquire();
            return 0;
        });
        started->acquire();
        return gate;
    }

    // Records reset announcements of a model, which a keyed list must never make.
    static void forbidResets(QAbstractItemModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, &model,
            [] { ADD_FAILURE() << "the model was reset"; });
        QObject::connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, &model,
            [] { ADD_FAILURE() << "the model's layout was replaced"; });
    }
};

} // namespace korvane::test
