// Qt Quick Test runner for the chat composer: a chat's feed with its composer against a container
// on a virtual clock, whose session talks to the fake radio on 127.0.0.1 (channels "LongFast" and
// "Тест канал") and whose pictures go to the image service's stand-in on loopback through the
// fake file dialog. The rig singleton gives the QML cases what only C++ can do: connecting,
// moving the clock, a text heard by the radio, picture files, scripted answers of the service,
// what the radio received, the settings and the newest toast.

#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/image_uploads.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/settings_access.h"
#include "core/async/virtual_clock.h"
#include "core/images/image_uploader.h"
#include "core/proto/mesh.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include "support/fake_file_dialogs.h"
#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/image_service_stand_in.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"
#include "support/test_pictures.h"
#include "support/test_support.h"

#include <QFile>
#include <QFuture>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {
    const QByteArray rigNodeKey = QByteArray(32, '\x51');
    const QByteArray rigServiceKey = QByteArray(32, '\x62');
    const QByteArray rigLabel = "korvane-image-test-v1!";
} // namespace

class ComposerRig : public QObject {
    Q_OBJECT

public:
    ComposerRig()
        : service(rigServiceKey, rigLabel)
    {
        radio.node().channels[1].mutable_settings()->set_name("Тест канал");
        service.knowNode(proto::nodeIdString(radio.node().num()),
            test::ImageServiceStandIn::publicKeyOf(rigNodeKey));
    }

    Q_INVOKABLE void connectRadio()
    {
        container->read(radioProvider)->connect(radio.target(clock));
    }
    // The session is ready and has written everything the radio said.
    Q_INVOKABLE bool radioReady()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
            && container->read(activeNodeDbProvider) == radio.node().num();
    }
    Q_INVOKABLE void dropLink() { radio.closeConnections(); }

    // Moves the container's clock on by `ms` milliseconds, a second at a time with the link's
    // traffic of each second through, so that the radio's answers to heartbeats arrive in their
    // window however slow the machine.
    Q_INVOKABLE void advance(int ms)
    {
        test::advanceKeepingTheLink(
            clock, radio, *container->read(radioProvider), std::chrono::milliseconds(ms));
    }

    // The radio hears `body` from node `from` on slot `slot`.
    // Returns the packet's id.
    Q_INVOKABLE double hear(double from, int slot, const QString& body)
    {
        meshtastic::FromRadio message;
        meshtastic::MeshPacket* packet = message.mutable_packet();
        packet->set_id(++m_nextPacket);
        packet->set_from(quint32(from));
        packet->set_to(0xFFFFFFFF);
        packet->set_channel(quint32(slot));
        packet->set_rx_time(1767268800);
        packet->mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
        packet->mutable_decoded()->set_payload(body.toStdString());
        radio.send(message);
        return double(packet->id());
    }

    // The row id of the newest stored message with `body`; -1 when there is none.
    Q_INVOKABLE double messageIdOf(const QString& body)
    {
        QFuture<qint64> finding
            = container->read(databaseProvider)->database().run([body](Connection& connection) {
                  const auto value
                      = connection.selectValue(u"SELECT coalesce(max(id), -1) FROM messages "
                                               u"WHERE body = ?1"_s,
                          { body });
                  return value->integer();
              });
        finding.waitForFinished();
        return double(finding.result());
    }

    // The texts the radio received, "slot|reply id|text", oldest first.
    Q_INVOKABLE QStringList sentTexts() { return radio.textMessages(); }

    // The newest toast's text, "" when none is shown; dismissAll() closes every toast.
    Q_INVOKABLE QString toast()
    {
        Toasts& toasts = *Toasts::instance();
        return toasts.rowCount() == 0 ? QString()
                                      : toasts.data(toasts.index(0), Toasts::TextRole).toString();
    }
    Q_INVOKABLE void dismissAll()
    {
        Toasts& toasts = *Toasts::instance();
        while (toasts.rowCount() > 0)
            toasts.dismiss(toasts.data(toasts.index(0), Toasts::IdRole).toInt());
    }

    // The stored text of an application setting, "" when unset.
    Q_INVOKABLE QString setting(const QString& key)
    {
        QFuture<std::optional<QString>> reading
            = container->read(databaseProvider)->getSetting(key);
        reading.waitForFinished();
        return reading.result().value_or(QString());
    }
    Q_INVOKABLE void setSetting(const QString& key, const QString& value)
    {
        saveSetting(*container, key, value).waitForFinished();
    }

    // A file in the rig's folder: "png" (a small picture), "huge" (a PNG whose header claims
    // 30000 by 30000 pixels), "text" (words under a .png name) or "large" (11 MiB); its path.
    Q_INVOKABLE QString pictureFile(const QString& kind)
    {
        const QString path = dir.filePath(kind + u".png"_s);
        if (kind == u"large"_s) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write("\x89PNG\r\n\x1a\n");
                file.resize(11LL * 1024 * 1024);
            }
            return path;
        }
        const QByteArray bytes = kind == u"huge"_s ? test::pngClaiming(30000, 30000)
            : kind == u"text"_s                    ? QByteArray("просто слова")
                                                   : test::pngClaiming(2, 2);
        test::writeTestFile(path, bytes);
        return path;
    }
    // The next file dialog picks `path`; an empty path cancels it.
    Q_INVOKABLE void answerDialog(const QString& path)
    {
        platform.fileDialogs->answers.append(
            path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    }
    Q_INVOKABLE int dialogRequests() { return int(platform.fileDialogs->requests.size()); }
    Q_INVOKABLE int uploadRequests() { return service.server.requestCount(uploadPath()); }
    // The next upload is answered with `status` and `body`, or never when `status` is 0.
    Q_INVOKABLE void scriptUpload(int status, const QString& body)
    {
        test::HttpResponse response = test::HttpResponse::withStatus(status, body.toUtf8());
        response.hold = status == 0;
        service.server.enqueue(uploadPath(), response);
    }
    // The body of the newest upload equals the file at `path`.
    Q_INVOKABLE bool lastUploadIs(const QString& path)
    {
        QFile file(path);
        return !service.server.requests().isEmpty() && file.open(QIODevice::ReadOnly)
            && service.server.requests().last().body == file.readAll();
    }
    // The upload runs out of its own time (on a clock of its own, so the link's heartbeats
    // are not skipped on the way).
    Q_INVOKABLE void expireUpload() { uploadClock.advance(ImageUploader::timeLimit); }

    VirtualClock clock;
    VirtualClock uploadClock;
    test::FakeRadio radio;
    test::FakePlatform platform;
    test::ImageServiceStandIn service;
    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;

private:
    static QString uploadPath() { return u"/img/api/v1/upload"_s; }

    quint32 m_nextPacket = 0x7000;
};

class ComposerTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new ComposerRig();
        auto container = std::make_unique<ProviderContainer>();
        container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        container->overrideValue(timeSourceProvider, static_cast<Clock*>(&m_rig->clock));
        container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        test::keepReleaseLookupLocal(*container, m_rig->clock);
        container->overrideWith(chatMirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
        container->overrideValue(imageUploaderProvider,
            std::make_shared<ImageUploader>(m_rig->service.baseUrl(), m_rig->service.publicKey(),
                rigLabel, m_rig->uploadClock));
        container->overrideValue(ownPrivateKeyProvider,
            PrivateKeySource(
                [](quint32) -> QCoro::Task<std::optional<QByteArray>> { co_return rigNodeKey; }));
        m_rig->container = std::move(container);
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
    ComposerRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(composer, korvane::ComposerTestSetup)

#include "composer_quick_test.moc"
