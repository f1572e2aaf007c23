// Qt Quick Test runner for the channel list and the channel editor: the pages run against a
// container over a temporary folder whose session talks to the fake radio on 127.0.0.1 (an unnamed
// primary channel and the secondary "Дача", both with the one-byte default key). The rig singleton
// gives the QML cases what only C++ can do: connecting, storing channel rows, scripting the
// radio's answers and reading the admin messages it received.

#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/provider_subscription.h"
#include "app/radio_handler.h"
#include "app/service_providers.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/portnums.pb.h"

#include <QClipboard>
#include <QFuture>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

class ChannelsRig : public QObject {
    Q_OBJECT

public:
    // Starts the session's connection to the fake radio.
    Q_INVOKABLE void connectRadio() { container->read(radioProvider)->connect(radio.target()); }

    // The session is ready and has written everything the radio said.
    Q_INVOKABLE bool radioReady()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
            && container->read(activeNodeDbProvider) == radio.node().num();
    }

    // How the radio answers packets from now on: "ack" or "reject".
    Q_INVOKABLE void answerPackets(const QString& how)
    {
        radio.setPacketAnswer(how == u"reject"_s ? test::FakeRadio::PacketAnswer::reject
                                                 : test::FakeRadio::PacketAnswer::acknowledge,
            how == u"reject"_s ? 1 : 0);
    }

    // Stores slot `index` in the database in use: `role`, `name`, a key of `keyBytes` bytes (the
    // default key for 1) and the position precision `precision`.
    Q_INVOKABLE void storeChannel(
        int index, int role, const QString& name, int keyBytes, int precision = 0)
    {
        meshtastic::Channel channel;
        channel.set_index(index);
        channel.set_role(meshtastic::Channel_Role(role));
        channel.mutable_settings()->set_name(name.toStdString());
        channel.mutable_settings()->set_psk(
            keyBytes == 1 ? std::string(1, '\x01') : std::string(keyBytes, '\x2a'));
        if (precision > 0)
            channel.mutable_settings()->mutable_module_settings()->set_position_precision(
                quint32(precision));
        QFuture<qint64> storing = container->read(databaseProvider)->upsertChannel(channel);
        storing.waitForFinished();
    }

    // The set-channel messages the radio received, each as "<index>:<role>:<name>", oldest first.
    Q_INVOKABLE QStringList setChannels()
    {
        QStringList out;
        for (const meshtastic::AdminMessage& admin : adminMessages()) {
            if (admin.has_set_channel()) {
                const meshtastic::Channel& channel = admin.set_channel();
                out << QString::number(channel.index()) + u':' + QString::number(channel.role())
                        + u':' + QString::fromStdString(channel.settings().name());
            }
        }
        return out;
    }

    // The stored slot `index` as the pages see it: "<role>:<name>", "" without a row.
    Q_INVOKABLE QString listed(int index)
    {
        for (const MeshChannel& row : container->read(channelsProvider).valueOr({})) {
            if (row.index() == index)
                return QString::number(row.role()) + u':' + row.name();
        }
        return {};
    }

    Q_INVOKABLE void setClipboard(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
    }

    // How many admin messages the radio received.
    Q_INVOKABLE int adminCount() { return int(adminMessages().size()); }

    test::FakeRadio radio;
    test::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    // Keeps the stored table followed between the pages.
    ProviderSubscription channelsWatch;

private:
    QList<meshtastic::AdminMessage> adminMessages()
    {
        QList<meshtastic::AdminMessage> out;
        for (const meshtastic::MeshPacket& packet : radio.packets()) {
            if (packet.decoded().portnum() != meshtastic::ADMIN_APP)
                continue;
            if (const auto admin = proto::tryFromBuffer<meshtastic::AdminMessage>(
                    QByteArray::fromStdString(packet.decoded().payload())))
                out << *admin;
        }
        return out;
    }
};

class ChannelsTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new ChannelsRig();
        m_rig->container = std::make_unique<ProviderContainer>();
        m_rig->container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        m_rig->container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        test::keepReleaseLookupLocal(*m_rig->container);
        prepareNodeDb(*m_rig->container);
        m_rig->channelsWatch = m_rig->container->listen(
            channelsProvider, [](const AsyncValue<QList<MeshChannel>>&) {});
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(u"qrc:/qt/qml"_s);
        m_rig->container->attachTo(*engine);
        qmlRegisterSingletonInstance("KorvaneTest", 1, 0, "Rig", m_rig);
    }
    void cleanupTestCase()
    {
        m_rig->channelsWatch.reset();
        m_rig->container->dispose();
        delete m_rig;
    }

private:
    ChannelsRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(channels, korvane::ChannelsTestSetup)

#include "channels_quick_test.moc"
