// Qt Quick Test runner for the chat screens: the pages run against a container over a temporary
// folder whose session talks to the fake radio on 127.0.0.1 (channels "LongFast" and
// "Тест канал"), with the application's own packet writer. The rig singleton gives the QML cases
// what only C++ can do: connecting, storing rows, reading settings, what the radio received and
// the newest toast. Pictures come from an https server on 127.0.0.1 with a private test CA, which
// plays both image hosts ("localhost" the image service, "127.0.0.1" the static host); reports and
// deletes go to the image service's stand-in; links open in the fake link opener.

#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/image_uploads.h"
#include "app/network_image_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/settings_access.h"
#include "core/images/image_uploader.h"
#include "core/images/uploaded_image.h"
#include "core/proto/mesh.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "data/database/connection.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include "support/fake_link_opener.h"
#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/fake_web_view.h"
#include "support/image_service_stand_in.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"
#include "support/test_pictures.h"
#include "support/tls_test_certificate.h"

#include "meshtastic/channel.pb.h"

#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <map>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {
    const QByteArray chatRigNodeKey = QByteArray(32, '\x51');
    const QByteArray chatRigServiceKey = QByteArray(32, '\x62');
    const QByteArray chatRigLabel = "korvane-image-test-v1!";

    QByteArray chatRigPicture(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(30, 140, 90));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
} // namespace

class ChatRig : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 broadcast = 0xFFFFFFFF;

    // The own node is "Василий" ("ВАСЯ"), so that texts can name it.
    ChatRig()
        : radio(test::FakeNode::standard(0x1234abcd, u"Василий"_s, u"ВАСЯ"_s))
        , service(chatRigServiceKey, chatRigLabel)
    {
        radio.node().channels[1].mutable_settings()->set_name("Тест канал");
        service.knowNode(proto::nodeIdString(radio.node().num()),
            test::ImageServiceStandIn::publicKeyOf(chatRigNodeKey));
        certificate = test::TlsTestCertificate::make(dir.path());
        if (certificate.isValid()) {
            certificate.trustCa();
            pictures = std::make_unique<test::HttpTestServer>(certificate.serverConfig);
        }
    }

    // --- pictures

    // The https server of both image hosts is up.
    Q_INVOKABLE bool picturesReady() { return pictures && pictures->isListening(); }
    // A link to picture `name` on the image service ("service", a 7-character id) or on the
    // static host ("static", a file name).
    Q_INVOKABLE QString pictureLink(const QString& host, const QString& name)
    {
        return u"https://%1:%2/%3"_s.arg(host == u"service"_s ? u"localhost"_s : u"127.0.0.1"_s)
            .arg(pictures ? pictures->port() : 0)
            .arg(name);
    }
    // Serves a picture of `width` by `height` at `/name`; 0 by 0 answers 404.
    Q_INVOKABLE void servePicture(const QString& name, int width, int height)
    {
        pictures->route(u"/"_s + name,
            width > 0 ? test::HttpResponse::ok(chatRigPicture(width, height))
                      : test::HttpResponse::withStatus(404));
    }
    Q_INVOKABLE int pictureRequests(const QString& name)
    {
        return pictures->requestCount(u"/"_s + name);
    }
    // `id` becomes one of the user's uploads: known to the service with a delete token, and
    // in the upload record.
    Q_INVOKABLE void recordUpload(const QString& id)
    {
        const QByteArray token = "token-" + id.toLatin1();
        service.images.insert(id, token);
        const UploadedImage image { id, pictureLink(u"service"_s, id), QString::fromLatin1(token),
            QDateTime::currentDateTimeUtc().addDays(3) };
        setSetting(ImageUploads::recordKey(),
            ImageUploads::recordText({ image }, QDateTime::currentDateTimeUtc()));
    }
    // The service knows `id` (somebody's picture that can be reported).
    Q_INVOKABLE void knowPicture(const QString& id) { service.images.insert(id, "token-other"); }
    Q_INVOKABLE bool serviceHas(const QString& id) { return service.images.contains(id); }
    // The next request of the service at `path` ("<id>" for a delete, "<id>/report") is
    // answered with `status`, or held unanswered when it is 0.
    Q_INVOKABLE void scriptService(const QString& path, int status)
    {
        test::HttpResponse response = test::HttpResponse::withStatus(status, "{}");
        response.hold = status == 0;
        service.server.enqueue(u"/img/api/v1/"_s + path, response);
    }
    // The body of the newest request the service received.
    Q_INVOKABLE QString lastServiceBody()
    {
        return service.server.requests().isEmpty()
            ? QString()
            : QString::fromUtf8(service.server.requests().last().body);
    }
    Q_INVOKABLE int serviceRequests(const QString& path)
    {
        return service.server.requestCount(u"/img/api/v1/"_s + path);
    }
    // The links the fake opener was given, in order.
    Q_INVOKABLE QStringList openedLinks()
    {
        QStringList links;
        for (const QUrl& url : platform.linkOpener->opened)
            links << url.toString(QUrl::FullyEncoded);
        return links;
    }
    Q_INVOKABLE void dismissToasts()
    {
        Toasts& toasts = *Toasts::instance();
        while (toasts.rowCount() > 0)
            toasts.dismiss(toasts.data(toasts.index(0), Toasts::IdRole).toInt());
    }

    // Closes every popup still shown in the window of `item` (viewers, sheets, dialogs), so that
    // a case that failed with one open leaves nothing over the next case.
    Q_INVOKABLE void closePopups(QQuickItem* item)
    {
        if (!item || !item->window())
            return;
        QList<QPointer<QObject>> popups;
        for (QObject* object : item->window()->contentItem()->findChildren<QObject*>()) {
            if (object->inherits("QQuickPopup"))
                popups << object;
        }
        for (const QPointer<QObject>& popup : popups) {
            if (popup && popup->property("visible").toBool())
                QMetaObject::invokeMethod(popup, "close");
        }
    }

    Q_INVOKABLE double ownNum() { return radio.node().num(); }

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
    // instant, `step` seconds apart.
    Q_INVOKABLE void storeTexts(double from, const QString& key, int count, const QString& body,
        int first = 0, int step = 1)
    {
        Batch batch;
        const qint64 to = key.isEmpty() ? qint64(radio.node().num()) : broadcast;
        for (int i = 0; i < count; ++i) {
            const qint64 packetId = ++m_nextPacket;
            batch.insert(MessagesTable(),
                MessagesCompanion::insert(packetId, qint64(from), to,
                    count == 1 ? body : body + u' ' + QString::number(i + 1),
                    m_base.addSecs(first + qint64(i) * step),
                    { .channelKey = key, .heardOnRadio = true }));
        }
        wait(database()->database().batch(std::move(batch)));
    }

    // Stores one message and returns its packet id. Fields: "from" (the own node for
    // "outgoing"), "to" (the own node, or broadcast with "key"), "key", "body", "at" (seconds
    // after the fixed instant), "packetId" (a new one when missing), "replyId", "emoji",
    // "outgoing", "ackState" (a state's name), "ackProof", "ackError", "snr", "rssi",
    // "hopStart", "hopLimit", "pki", "signed", "radio" (heard on the radio, on unless false),
    // "mirror", "mirrorId", "relayCount", "channel".
    Q_INVOKABLE double storeRow(const QVariantMap& fields)
    {
        const bool outgoing = fields.value(u"outgoing"_s).toBool();
        const QString key = fields.value(u"key"_s).toString();
        const qint64 own = radio.node().num();
        const qint64 packetId = fields.contains(u"packetId"_s)
            ? fields.value(u"packetId"_s).toLongLong()
            : ++m_nextPacket;
        const qint64 from = outgoing ? own : fields.value(u"from"_s).toLongLong();
        const qint64 to = fields.contains(u"to"_s) ? fields.value(u"to"_s).toLongLong()
            : !key.isEmpty()                       ? broadcast
                                                   : own;
        auto number = [&](const QString& name) {
            return fields.contains(name) ? std::optional<qint64>(fields.value(name).toLongLong())
                                         : std::nullopt;
        };
        AckState state = AckState::none;
        for (int i = 0; i < ackStateCount; ++i)
            if (ackStateName(AckState(i)) == fields.value(u"ackState"_s).toString())
                state = AckState(i);
        MessagesCompanion row = MessagesCompanion::insert(packetId, from, to,
            fields.value(u"body"_s).toString(), m_base.addSecs(fields.value(u"at"_s).toLongLong()),
            { .channel = number(u"channel"_s),
                .channelKey = key,
                .isOutgoing = outgoing,
                .replyId = number(u"replyId"_s),
                .emoji = fields.value(u"emoji"_s).toLongLong(),
                .rxSnr = fields.contains(u"snr"_s)
                    ? std::optional<double>(fields.value(u"snr"_s).toDouble())
                    : std::nullopt,
                .rxRssi = number(u"rssi"_s),
                .hopStart = number(u"hopStart"_s),
                .hopLimit = number(u"hopLimit"_s),
                .pkiEncrypted = fields.value(u"pki"_s).toBool(),
                .xeddsaSigned = fields.value(u"signed"_s).toBool(),
                .ackProof = number(u"ackProof"_s),
                .ackState = state,
                .ackError = number(u"ackError"_s),
                .heardOnRadio = fields.value(u"radio"_s, true).toBool(),
                .heardOnMirror = fields.value(u"mirror"_s).toBool(),
                .mirrorId = number(u"mirrorId"_s),
                .relayCount = fields.value(u"relayCount"_s).toLongLong() });
        wait(database()->database().insert(MessagesTable(), row));
        return double(packetId);
    }

    // The row id of the newest stored message with `body`; -1 for none.
    Q_INVOKABLE double messageId(const QString& body)
    {
        QFuture<qint64> finding = database()->database().run([body](Connection& connection) {
            const std::optional<SqlValue> id = connection.selectValue(
                u"SELECT id FROM messages WHERE body = ?1 ORDER BY id DESC LIMIT 1"_s, { body });
            return id && id->type() == SqlValue::Type::Integer ? id->integer() : qint64(-1);
        });
        finding.waitForFinished();
        return double(finding.result());
    }

    // Seconds from the fixed instant to the next local midnight.
    Q_INVOKABLE int secondsToMidnight()
    {
        const QDateTime local = m_base.toLocalTime();
        return int(local.secsTo(QDateTime(local.date().addDays(1), QTime(0, 0), Qt::LocalTime)));
    }

    // The read mark of `chatId` at `seconds` after the fixed instant, stored in the node
    // database in use as the feed stores it.
    Q_INVOKABLE void markReadAt(const QString& chatId, int seconds)
    {
        wait(saveReadMark(*container, chatId, m_base.addSecs(seconds)));
    }
    Q_INVOKABLE QString markText(int seconds)
    {
        return m_base.addSecs(seconds).toString(Qt::ISODateWithMs);
    }
    // The read mark the node database in use keeps for `chatId`; empty without one.
    Q_INVOKABLE QString readMark(const QString& chatId)
    {
        QFuture<std::optional<QString>> reading = database()->readMark(readSettingKey(chatId));
        reading.waitForFinished();
        return reading.result().value_or(QString());
    }

    // The text packets the radio received, "id|reply id|emoji|text", oldest first.
    Q_INVOKABLE QStringList sentPackets()
    {
        QStringList texts;
        for (const meshtastic::MeshPacket& packet : radio.packets()) {
            if (packet.decoded().portnum() == meshtastic::TEXT_MESSAGE_APP)
                texts << u"%1|%2|%3|%4"_s.arg(packet.id())
                             .arg(packet.decoded().reply_id())
                             .arg(packet.decoded().emoji())
                             .arg(QString::fromStdString(packet.decoded().payload()));
        }
        return texts;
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

    // The mirror counts as active, or not.
    Q_INVOKABLE void setMirrorActive(bool active)
    {
        container->set(chatMirrorActiveProvider, active);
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

    // Deletes the stored messages with `body`, as another screen deleting them would.
    Q_INVOKABLE void deleteMessage(const QString& body)
    {
        wait(database()->database().execute(u"DELETE FROM messages WHERE body = ?1"_s, { body }));
    }

    // The unread count of `chatId` as its provider holds it, kept counting from the first call
    // on (as the chat list keeps it); -1 while it has no value.
    Q_INVOKABLE double unreadCount(const QString& chatId)
    {
        if (!m_unreadWatches.contains(chatId))
            m_unreadWatches.emplace(chatId,
                container->listen(unreadCountProvider(chatId), [](const AsyncValue<qint64>&) {}));
        const AsyncValue<qint64>& count = container->read(unreadCountProvider(chatId));
        return count.hasValue() ? double(count.value()) : -1;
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

    // The page component the web view service offers ("" for none: pages go to the browser).
    Q_INVOKABLE void setWebViewComponent(const QString& url)
    {
        platform.webView->component = QUrl(url);
        Q_EMIT platform.webView->availabilityChanged();
    }
    // The newest toast's text, "" when none is shown.
    Q_INVOKABLE QString toast()
    {
        Toasts& toasts = *Toasts::instance();
        return toasts.rowCount() == 0 ? QString()
                                      : toasts.data(toasts.index(0), Toasts::TextRole).toString();
    }

    // The node rows are read again, and that reading waits, with everything else on the node
    // database, until releaseDatabase(): a chat opened meanwhile has no peer row yet. Nothing
    // that waits for the database may be called before the release.
    Q_INVOKABLE void holdNodeRows()
    {
        releaseDatabase();
        auto gate = std::make_shared<QSemaphore>();
        auto started = std::make_shared<QSemaphore>();
        QFuture<int> holding = database()->database().run([gate, started](Connection&) {
            started->release();
            gate->acquire();
            return 0;
        });
        started->acquire();
        m_databaseGate = gate;
        container->invalidate(nodeNamesProvider);
    }
    Q_INVOKABLE void releaseDatabase()
    {
        if (m_databaseGate)
            m_databaseGate->release();
        m_databaseGate.reset();
    }

    // Ends what unreadCount() keeps counting, before the container goes.
    void stopWatching()
    {
        releaseDatabase();
        m_unreadWatches.clear();
    }

    test::FakeRadio radio;
    test::FakePlatform platform;
    QTemporaryDir dir;
    test::ImageServiceStandIn service;
    test::TlsTestCertificate certificate;
    std::unique_ptr<test::HttpTestServer> pictures;
    std::unique_ptr<ProviderContainer> container;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }
    template <class T> static void wait(QFuture<T> future) { future.waitForFinished(); }

    std::map<QString, ProviderSubscription> m_unreadWatches;
    std::shared_ptr<QSemaphore> m_databaseGate;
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
        m_rig->container->overrideValue(
            imageHostsProvider, ImageHosts { u"localhost"_s, u"127.0.0.1"_s });
        m_rig->container->overrideValue(imageUploaderProvider,
            std::make_shared<ImageUploader>(m_rig->service.baseUrl(), m_rig->service.publicKey(),
                chatRigLabel, Clock::system()));
        m_rig->container->overrideValue(ownPrivateKeyProvider,
            PrivateKeySource([](quint32) -> QCoro::Task<std::optional<QByteArray>> {
                co_return chatRigNodeKey;
            }));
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
        m_rig->stopWatching();
        m_rig->container->dispose();
        delete m_rig;
    }

private:
    ChatRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(chat, korvane::ChatTestSetup)

#include "chat_quick_test.moc"
