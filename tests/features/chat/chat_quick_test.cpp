// Qt Quick Test runner for the chat screens: the pages run against a container over a temporary
// folder whose session talks to the fake radio on 127.0.0.1 (channels "LongFast" and
// "Тест канал"), with the application's own packet writer. The rig singleton gives the QML cases
// what only C++ can do: connecting, storing rows, reading settings, what the radio received and
// the newest toast.

#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/settings_access.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "data/database/connection.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/local_release_lookup.h"

#include "meshtastic/channel.pb.h"

#include <QFuture>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

using namespace Qt::StringLiterals;

namespace korvane {

class ChatRig : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 broadcast = 0xFFFFFFFF;

    ChatRig() { radio.node().channels[1].mutable_settings()->set_name("Тест канал"); }

    // Starts the session's connection to the fake radio.
    Q_INVOKABLE void connectRadio() { container->read(radioProvider)->connect(radio.target()); }

    // The session is ready and has written everything the radio said.
    Q_INVOKABLE bool radioReady()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
            && container->read(activeNodeDbProvider) == radio.node().num();
    }

    // The radio ends the link.
    Q_INVOKABLE void dropLink() { radio.closeConnections(); }
    Q_INVOKABLE bool linkReady()
    {
        return container->read(radioProvider)->state() == RadioState::ready;
    }

    // Stores `count` texts received from `from` (to the own node, or on the channel `key`
    // when given), `body` and a number, the first received at `first` seconds after a fixed
    // instant.
    Q_INVOKABLE void storeTexts(
        double from, const QString& key, int count, const QString& body, int first = 0)
    {
        Batch batch;
        const qint64 to = key.isEmpty() ? qint64(radio.node().num()) : broadcast;
        for (int i = 0; i < count; ++i) {
            const qint64 packetId = ++m_nextPacket;
            batch.insert(MessagesTable(),
                MessagesCompanion::insert(packetId, qint64(from), to,
                    count == 1 ? body : body + u' ' + QString::number(i + 1),
                    m_base.addSecs(first + i), { .channelKey = key, .heardOnRadio = true }));
        }
        wait(database()->database().batch(std::move(batch)));
    }

    // A message of channel `key` known only from the mirror; the chats then show such rows.
    Q_INVOKABLE void storeMirrorOnly(const QString& key)
    {
        Batch batch;
        batch.insert(MessagesTable(),
            MessagesCompanion::insert(++m_nextPacket, 5, broadcast, u"из зеркала"_s, m_base,
                { .channelKey = key, .heardOnMirror = true, .mirrorId = m_nextPacket }));
        wait(database()->database().batch(std::move(batch)));
        container->set(chatMirrorActiveProvider, true);
    }

    // Adds a secondary channel on slot `index` to the stored channels.
    Q_INVOKABLE void storeChannel(int index, const QString& name)
    {
        meshtastic::Channel channel;
        channel.set_index(index);
        channel.set_role(meshtastic::Channel::SECONDARY);
        channel.mutable_settings()->set_name(name.toStdString());
        wait(database()->storeChannels({ channel }));
    }

    // Stores node `num` with a public key and, when `newKey`, a differing one it announced.
    Q_INVOKABLE void storeNode(double num, const QString& longName, bool newKey)
    {
        NodesCompanion row = NodesCompanion::insert({ .num = qint64(num),
            .longName = longName,
            .shortName = longName.left(2),
            .publicKey = std::optional<QByteArray>(QByteArray(32, 'k')),
            .onRadio = true });
        if (newKey)
            row = row.copyWith({ .newPublicKey = std::optional<QByteArray>(QByteArray(32, 'n')) });
        wait(database()->database().insert(NodesTable(), row));
    }

    // Marks the chat read up to everything stored so far.
    Q_INVOKABLE void markAllRead(const QString& chatId)
    {
        wait(saveSetting(
            *container, readSettingKey(chatId), m_base.addDays(1).toString(Qt::ISODateWithMs)));
    }

    // The stored text of an application setting, "" when unset.
    Q_INVOKABLE QString setting(const QString& key)
    {
        QFuture<std::optional<QString>> reading = database()->getSetting(key);
        reading.waitForFinished();
        return reading.result().value_or(QString());
    }
    Q_INVOKABLE void setSetting(const QString& key, const QString& value)
    {
        wait(saveSetting(*container, key, value));
    }

    // Stored messages from or to node `num` that are not broadcasts.
    Q_INVOKABLE int directRows(double num)
    {
        const qint64 node = qint64(num);
        QFuture<qint64> counting = database()->database().run([node](Connection& connection) {
            return connection
                .selectValue(u"SELECT count(*) FROM messages WHERE to_num != 4294967295 "
                             u"AND (from_num = ?1 OR to_num = ?1)"_s,
                    { node })
                ->integer();
        });
        counting.waitForFinished();
        return int(counting.result());
    }

    // The texts the radio received, "slot|text", oldest first.
    Q_INVOKABLE QStringList sentTexts()
    {
        QStringList texts;
        for (const meshtastic::MeshPacket& packet : radio.packets()) {
            if (packet.decoded().portnum() == meshtastic::TEXT_MESSAGE_APP)
                texts << QString::number(packet.channel()) + u'|'
                        + QString::fromStdString(packet.decoded().payload());
        }
        return texts;
    }

    // The newest toast's text, "" when none is shown.
    Q_INVOKABLE QString toast()
    {
        Toasts& toasts = *Toasts::instance();
        return toasts.rowCount() == 0 ? QString()
                                      : toasts.data(toasts.index(0), Toasts::TextRole).toString();
    }

    test::FakeRadio radio;
    test::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }
    template <class T> static void wait(QFuture<T> future) { future.waitForFinished(); }

    QDateTime m_base = QDateTime(QDate(2026, 1, 10), QTime(9, 0), Qt::UTC);
    qint64 m_nextPacket = 0x6000;
};

class ChatTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new ChatRig();
        m_rig->container = std::make_unique<ProviderContainer>();
        m_rig->container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        m_rig->container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        test::keepReleaseLookupLocal(*m_rig->container);
        // The mirror's flag is the rig's to set, whatever the mirror's settings say.
        m_rig->container->overrideWith(
            chatMirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
        prepareNodeDb(*m_rig->container);
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(u"qrc:/qt/qml"_s);
        m_rig->container->attachTo(*engine);
        qmlRegisterSingletonInstance("KorvaneTest", 1, 0, "Rig", m_rig);
    }
    void cleanupTestCase()
    {
        m_rig->container->dispose();
        delete m_rig;
    }

private:
    ChatRig* m_rig = nullptr;
};

} // namespace korvane

QUICK_TEST_MAIN_WITH_SETUP(chat, korvane::ChatTestSetup)

#include "chat_quick_test.moc"
