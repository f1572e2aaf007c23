#pragma once

// A container over temporary node databases with helpers that store chat rows: channels, nodes
// and messages received at fixed times, and the read marker of a chat.

#include "app/chat_providers.h"
#include "app/node_db_actions.h"
#include "app/settings_access.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "ui/kit/toasts.h"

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
    std::optional<qint64> replyId = {};
    qint64 emoji = 0;
    std::optional<qint64> mirrorId = {};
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
                        .replyId = row.replyId,
                        .emoji = row.emoji,
                        .heardOnRadio = row.heardOnRadio,
                        .heardOnMirror = !row.heardOnRadio,
                        .mirrorId = row.mirrorId }));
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

    // Stores a node row; with `key` its public key, with `newKey` a differing one it announced.
    void addNode(qint64 num, const QString& longName, const QString& shortName, bool withKey,
        NodesCompanion others = {})
    {
        std::optional<QByteArray> key;
        if (withKey)
            key = QByteArray(32, 'k');
        NodesCompanion row = NodesCompanion::insert({ .num = num,
            .longName = longName,
            .shortName = shortName,
            .publicKey = key,
            .onRadio = true });
        resultOf(database()->database().insert(NodesTable(), row.copyWith(others)));
    }

    // Stores an application setting and waits for the write.
    void setSetting(const QString& key, const QString& value)
    {
        resultOf(saveSetting(*container, key, value));
    }

    // Marks the chat read up to the message received `seconds` after base(), in the node
    // database in use, as the feed does.
    void markRead(const QString& chatId, qint64 seconds)
    {
        resultOf(saveReadMark(*container, chatId, base().addSecs(seconds)));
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

    // The texts of the toasts on screen, newest first.
    static QStringList toastTexts()
    {
        Toasts& toasts = *Toasts::instance();
        QStringList texts;
        for (int row = 0; row < toasts.rowCount(); ++row)
            texts << toasts.data(toasts.index(row), Toasts::TextRole).toString();
        return texts;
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
