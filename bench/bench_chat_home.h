#pragma once

#include "bench_wait.h"

#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "data/database/messages_table.h"
#include "support/driven_host.h"
#include "support/fake_radio.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace korvane::bench {

// The texts a window benchmark finds in the primary channel when its host starts.
struct ChatHome {
    quint32 firstNeighbour = 0x10000001;
    int neighbours = 1;
    int read = 0;
    int unread = 0;
    // Without a read mark the chat was never read: every text counts as unread.
    bool marked = true;
    // A text's body from its number (1 up), "%1" standing for the number.
    QString body = QStringLiteral("Сообщение %1");
};

// Prepares `home` for the host: its application database remembers `radio` (the start connects
// to it) with the release check off, and the radio's node database holds the channel's texts
// from the neighbours in turn, 30 s apart up to a minute ago, `unread` of them after the read
// mark.
inline void prepareChatHome(
    const test::FakeRadio& radio, const QTemporaryDir& home, const ChatHome& chat)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime mark = now.addSecs(-60 - 30 * qint64(chat.unread));
    const std::unique_ptr<AppDatabase> app = radio.rememberIn(test::DrivenHost::dataFolder(home));
    if (chat.marked)
        awaitFuture(app->setSetting(
            QStringLiteral("chat.read.longfast"), mark.toString(Qt::ISODateWithMs)));
    {
        const std::unique_ptr<AppDatabase> node = AppDatabase::forNode(radio.node().num(), *app);
        Batch batch;
        for (int i = -chat.read; i < chat.unread; ++i) {
            const int number = i + chat.read;
            batch.insert(MessagesTable(),
                MessagesCompanion::insert(7000 + number,
                    qint64(chat.firstNeighbour) + number % chat.neighbours, 0xFFFFFFFF,
                    chat.body.arg(number + 1), mark.addSecs(30 * qint64(i) + 15),
                    { .channel = qint64(0),
                        .channelKey = QStringLiteral("longfast"),
                        .heardOnRadio = true }));
        }
        awaitFuture(node->database().batch(std::move(batch)));
        awaitFuture(node->close());
    }
    awaitFuture(app->close());
}

} // namespace korvane::bench
