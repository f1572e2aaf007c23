// Qt Quick Test runner for the channel share, import and scan pages: the pages run against a
// container over a temporary folder whose session talks to the fake radio on 127.0.0.1 (a
// primary channel without a name and "Дача"). The rig singleton gives the QML cases what only C++
// can do: connecting, channel links made and read back, the admin messages the radio received,
// the stored channels, the radio's answers, toasts, the clipboard and the camera.

#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/result_row.h"
#include "data/settings/channel_link.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/fake_qr_scanner.h"
#include "support/fake_radio.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/portnums.pb.h"

#include <QClipboard>
#include <QFuture>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

class ChannelRig : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE void connectRadio() { container->read(radioProvider)->connect(radio.target()); }

    Q_INVOKABLE bool radioReady()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
            && container->read(activeNodeDbProvider) == radio.node().num();
    }

    // The link of channels named `names` (32-byte keys; the default key for ""), add-only when
    // `add`, with LoRa settings when `lora`.
    Q_INVOKABLE QString link(const QStringList& names, bool add = false, bool lora = true)
    {
        meshtastic::ChannelSet set;
        for (const QString& name : names) {
            meshtastic::ChannelSettings* settings = set.add_settings();
            settings->set_name(name.toStdString());
            settings->set_psk(name.isEmpty() ? std::string(1, '\x01') : std::string(32, 'q'));
        }
        if (lora) {
            set.mutable_lora_config()->set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
            set.mutable_lora_config()->set_use_preset(true);
            set.mutable_lora_config()->set_hop_limit(6);
        }
        return ChannelLink::encode(set, add);
    }

    // A link read back: "names", "add", "lora"; "error" when it is none.
    Q_INVOKABLE QVariantMap parse(const QString& text)
    {
        try {
            const ChannelLink link = ChannelLink::parse(text);
            QStringList names;
            for (const meshtastic::ChannelSettings& settings : link.set.settings())
                names << QString::fromStdString(settings.name());
            return { { u"names"_s, names }, { u"add"_s, link.add },
                { u"lora"_s, link.set.has_lora_config() } };
        } catch (const std::exception&) {
            return { { u"error"_s, true } };
        }
    }

    // The admin messages the radio received: "begin", "channel:<index>", "lora", "commit".
    Q_INVOKABLE QStringList adminKinds()
    {
        QStringList kinds;
        for (const meshtastic::MeshPacket& packet : radio.packets()) {
            if (packet.decoded().portnum() != meshtastic::ADMIN_APP)
                continue;
            const auto admin = proto::tryFromBuffer<meshtastic::AdminMessage>(
                QByteArray::fromStdString(packet.decoded().payload()));
            if (!admin)
                continue;
            if (admin->has_begin_edit_settings())
                kinds << u"begin"_s;
            else if (admin->has_set_channel())
                kinds << u"channel:"_s + QString::number(admin->set_channel().index());
            else if (admin->has_set_config() && admin->set_config().has_lora())
                kinds << u"lora"_s;
            else if (admin->has_commit_edit_settings())
                kinds << u"commit"_s;
        }
        return kinds;
    }

    // The stored channels as "index|name|role".
    Q_INVOKABLE QStringList storedChannels()
    {
        QFuture<QList<QString>> reading = database()->database().select(
            u"SELECT printf('%d|%s|%d', \"index\", name, role) FROM channels ORDER BY \"index\""_s,
            {}, [](const ResultRow& row) { return row.value(0).text(); });
        reading.waitForFinished();
        return reading.result();
    }

    // The hop limit of the stored LoRa settings; -1 without them.
    Q_INVOKABLE int storedHopLimit()
    {
        QFuture<std::optional<ConfigBlob>> reading = database()->configBlob(u"config.lora"_s);
        reading.waitForFinished();
        if (!reading.result())
            return -1;
        const auto config = proto::tryFromBuffer<meshtastic::Config>(reading.result()->data());
        return config ? int(config->lora().hop_limit()) : -1;
    }

    // The radio rejects every packet after the `count`-th admin message.
    Q_INVOKABLE void rejectAfter(int count)
    {
        disconnect(m_rejecting);
        m_rejecting = connect(&radio, &test::FakeRadio::messageReceived, this, [this, count] {
            if (adminKinds().size() >= count)
                radio.setPacketAnswer(test::FakeRadio::PacketAnswer::reject, 1);
        });
    }
    Q_INVOKABLE void acknowledgeAll()
    {
        disconnect(m_rejecting);
        radio.setPacketAnswer(test::FakeRadio::PacketAnswer::acknowledge);
    }

    Q_INVOKABLE QStringList toasts()
    {
        Toasts& toasts = *Toasts::instance();
        QStringList texts;
        for (int row = 0; row < toasts.rowCount(); ++row)
            texts << toasts.data(toasts.index(row), Toasts::TextRole).toString();
        return texts;
    }
    Q_INVOKABLE void clearToasts()
    {
        Toasts& toasts = *Toasts::instance();
        while (toasts.rowCount() > 0)
            toasts.dismiss(toasts.data(toasts.index(0), Toasts::IdRole).toInt());
    }

    Q_INVOKABLE void setClipboard(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
    }
    // The clipboard holds a picture and no text.
    Q_INVOKABLE void setClipboardWithoutText()
    {
        auto* data = new QMimeData();
        data->setData(u"image/png"_s, QByteArray("\x89PNG", 4));
        QGuiApplication::clipboard()->setMimeData(data);
    }
    Q_INVOKABLE QString clipboard() { return QGuiApplication::clipboard()->text(); }

    Q_INVOKABLE void detect(const QStringList& texts) { platform.qrScanner->detect(texts); }
    Q_INVOKABLE void setCameraError(const QString& code) { platform.qrScanner->startError = code; }
    Q_INVOKABLE bool cameraRunning() { return platform.qrScanner->running; }

    test::FakeRadio radio;
    test::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }

    QMetaObject::Connection m_rejecting;
};

class ChannelTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new ChannelRig();
        m_rig->container = std::make_unique<ProviderContainer>();
        m_rig->container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        m_rig->container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        test::keepReleaseLookupLocal(*m_rig->container);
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
    ChannelRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(channels, korvane::ChannelTestSetup)

#include "channel_quick_test.moc"
