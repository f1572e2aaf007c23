// Qt Quick Test runner for the section extras: the node text tile, the MQTT proxy card and the
// fixed position card with its picker, alone and on the section pages that show them, against a
// container over a temporary folder on a virtual clock whose session talks to the fake radio on
// 127.0.0.1. The radio has no GPS in use (so the position page shows the fixed position card) and
// its MQTT module hands its traffic to a client, on a private mosquitto that the cases may stop and
// start. The rig singleton gives the QML cases what only C++ can do: connecting, moving the clock,
// scripting the radio's answers, the admin messages it received, the cached rows, the computer's
// location, the broker and the toasts.

#include "app/app_router.h"
#include "app/app_setting_keys.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/service_providers.h"
#include "core/async/virtual_clock.h"
#include "core/proto/mesh.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "ui/kit/toasts.h"
#include "ui/map/map_tile_layer.h"
#include "ui/theme/theme.h"

#include "support/fake_location_service.h"
#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/local_release_lookup.h"
#include "support/mosquitto_process.h"
#include "support/qml_warnings.h"
#include "support/test_support.h"

#include "core/tiles/tile_fetcher.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/portnums.pb.h"

#include <QFuture>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

class ExtrasRig : public QObject {
    Q_OBJECT

public:
    ExtrasRig()
    {
        broker.start();
        test::FakeNode& node = radio.node();
        meshtastic::Config position;
        position.mutable_position()->set_gps_mode(
            meshtastic::Config_PositionConfig_GpsMode_NOT_PRESENT);
        node.configs << position;
        meshtastic::ModuleConfig notification;
        notification.mutable_external_notification()->set_enabled(true);
        meshtastic::ModuleConfig canned;
        canned.mutable_canned_message()->set_enabled(true);
        node.moduleConfigs << notification << canned;
        for (meshtastic::ModuleConfig& module : node.moduleConfigs) {
            if (!module.has_mqtt())
                continue;
            meshtastic::ModuleConfig_MQTTConfig& mqtt = *module.mutable_mqtt();
            mqtt.set_enabled(true);
            mqtt.set_proxy_to_client_enabled(true);
            mqtt.set_address(("127.0.0.1:" + QByteArray::number(broker.port())).toStdString());
        }
    }

    // Connects the session unless it is connected already.
    Q_INVOKABLE void connectRadio()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        if (link->state() == RadioState::idle)
            link->connect(radio.target(clock));
    }
    // The session is ready and has written everything the radio said.
    Q_INVOKABLE bool radioReady()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
            && container->read(activeNodeDbProvider) == radio.node().num();
    }

    // Moves the container's clock on by `ms` milliseconds, a second at a time with the link's
    // traffic of each second through, so that the radio's answers to heartbeats arrive in their
    // window however slow the machine.
    Q_INVOKABLE void advance(int ms)
    {
        test::advanceKeepingTheLink(
            clock, radio, *container->read(radioProvider), std::chrono::milliseconds(ms));
    }

    // How the radio answers packets from now on: "ack", "queueOnly" or "reject".
    Q_INVOKABLE void answerPackets(const QString& how)
    {
        using PA = test::FakeRadio::PacketAnswer;
        radio.setPacketAnswer(how == u"reject"_s ? PA::reject
                : how == u"queueOnly"_s          ? PA::queueStatusOnly
                                                 : PA::acknowledge,
            how == u"reject"_s ? 1 : 0);
    }

    // The admin messages the radio received since the last forgetSent(), oldest first:
    // "getRingtone", "getCanned" (with "+response" when an answer was wanted), "setRingtone:"
    // and "setCanned:" with the text, "setFixed:<lat>,<lon>,<alt or ->,<source>", "removeFixed".
    Q_INVOKABLE QStringList adminSent()
    {
        QStringList out;
        const QList<meshtastic::MeshPacket> packets = radio.packets();
        for (qsizetype i = m_seen; i < packets.size(); ++i) {
            const meshtastic::MeshPacket& packet = packets[i];
            if (packet.decoded().portnum() != meshtastic::ADMIN_APP)
                continue;
            const auto admin = proto::tryFromBuffer<meshtastic::AdminMessage>(
                QByteArray::fromStdString(packet.decoded().payload()));
            if (!admin) {
                out << u"?"_s;
                continue;
            }
            const QString response = packet.decoded().want_response() ? u"+response"_s : QString();
            if (admin->has_get_ringtone_request())
                out << u"getRingtone"_s + response;
            else if (admin->has_get_canned_message_module_messages_request())
                out << u"getCanned"_s + response;
            else if (admin->has_set_ringtone_message())
                out << u"setRingtone:"_s + QString::fromStdString(admin->set_ringtone_message());
            else if (admin->has_set_canned_message_module_messages())
                out << u"setCanned:"_s
                        + QString::fromStdString(admin->set_canned_message_module_messages());
            else if (admin->has_set_fixed_position()) {
                const meshtastic::Position& p = admin->set_fixed_position();
                out << u"setFixed:%1,%2,%3,%4"_s.arg(p.latitude_i())
                           .arg(p.longitude_i())
                           .arg(p.has_altitude() ? QString::number(p.altitude()) : u"-"_s)
                           .arg(QString::fromStdString(
                               meshtastic::Position_LocSource_Name(p.location_source())));
            } else if (admin->has_remove_fixed_position())
                out << u"removeFixed"_s;
            else
                out << u"other"_s;
        }
        return out;
    }
    Q_INVOKABLE void forgetSent() { m_seen = radio.packets().size(); }

    // The session has read the radio's answer about every packet it wrote: none is queued or
    // waits for its queue status. A packet that wants an acknowledgement waits for it from that
    // answer on, so the clock may move only after it.
    Q_INVOKABLE bool sendsSettled()
    {
        SendQueue& queue = container->read(radioProvider)->queue();
        return queue.queuedCount() == 0 && !queue.inFlightId();
    }
    // Packets accepted by the radio whose acknowledgement the session still waits for.
    Q_INVOKABLE int awaitingAcknowledgement()
    {
        return container->read(radioProvider)->queue().awaitingCount();
    }

    // The radio answers a get request for `key` ("ringtone", "cannedMessages") with `text`.
    Q_INVOKABLE void answerText(const QString& key, const QString& text)
    {
        meshtastic::AdminMessage admin;
        if (key == u"ringtone"_s)
            admin.set_get_ringtone_response(text.toStdString());
        else
            admin.set_get_canned_message_module_messages_response(text.toStdString());
        meshtastic::FromRadio message;
        meshtastic::MeshPacket* packet = message.mutable_packet();
        packet->set_id(++m_nextPacket);
        packet->set_from(radio.node().num());
        packet->set_to(radio.node().num());
        packet->mutable_decoded()->set_portnum(meshtastic::ADMIN_APP);
        packet->mutable_decoded()->set_payload(proto::toBuffer(admin).toStdString());
        radio.send(message);
    }

    // The row cached under `key` as hexadecimal UTF-8 bytes; "none" without a row.
    Q_INVOKABLE QString storedBytes(const QString& key)
    {
        QFuture<std::optional<ConfigBlob>> reading = database()->configBlob(key);
        reading.waitForFinished();
        return reading.result() ? QString::fromLatin1(reading.result()->data().toHex()) : u"none"_s;
    }

    // The cached position section's fixed position flag.
    Q_INVOKABLE bool cachedFixed()
    {
        QFuture<std::optional<ConfigBlob>> reading = database()->configBlob(u"config.position"_s);
        reading.waitForFinished();
        if (!reading.result())
            return false;
        const auto config = proto::tryFromBuffer<meshtastic::Config>(reading.result()->data());
        return config && config->position().fixed_position();
    }
    // Stores the position section without GPS and with the fixed position flag `fixed`.
    Q_INVOKABLE void storePosition(bool fixed)
    {
        meshtastic::Config config;
        config.mutable_position()->set_gps_mode(
            meshtastic::Config_PositionConfig_GpsMode_NOT_PRESENT);
        config.mutable_position()->set_fixed_position(fixed);
        database()
            ->storeConfigBlob(u"config.position"_s, proto::toBuffer(config))
            .waitForFinished();
    }

    // The computer's location: switched on or off, and the reading it gives.
    Q_INVOKABLE void setLocation(bool enabled, double latitude, double longitude, double altitude)
    {
        platform.location->enabled = enabled;
        platform.location->reading = LocationReading { latitude, longitude, altitude, {} };
    }
    // The own node's stored point.
    Q_INVOKABLE void setOwnPoint(double latitude, double longitude, int altitude)
    {
        database()
            ->setNodePoint(radio.node().num(), latitude, longitude, qint64(altitude))
            .waitForFinished();
    }

    // The router of the container, the one the pages push their pickers on.
    Q_INVOKABLE korvane::AppRouter* router()
    {
        AppRouter* shared = container->read(appRouterProvider).get();
        QQmlEngine::setObjectOwnership(shared, QQmlEngine::CppOwnership);
        return shared;
    }

    // The newest toast's text, "" when none is shown; clearToasts() closes them all.
    Q_INVOKABLE QString toast()
    {
        Toasts& toasts = *Toasts::instance();
        return toasts.rowCount() == 0 ? QString()
                                      : toasts.data(toasts.index(0), Toasts::TextRole).toString();
    }
    Q_INVOKABLE void clearToasts()
    {
        Toasts& toasts = *Toasts::instance();
        while (toasts.rowCount() > 0)
            toasts.dismiss(toasts.data(toasts.index(0), Toasts::IdRole).toInt());
    }

    // The broker: stopped (its clients see the connection drop) and started again.
    Q_INVOKABLE void stopBroker() { broker.stop(); }
    Q_INVOKABLE bool startBroker() { return broker.start(); }
    // The radio hands a message to the proxy for the broker.
    Q_INVOKABLE void radioPublishes()
    {
        meshtastic::FromRadio up;
        meshtastic::MqttClientProxyMessage& message = *up.mutable_mqtt_client_proxy_message();
        message.set_topic(
            (u"msh/2/stat/"_s + proto::nodeIdString(radio.node().num())).toStdString());
        message.set_text("online");
        radio.send(up);
    }
    // The stored text of "mqtt.proxyLocal"; "none" when missing.
    Q_INVOKABLE QString proxyLocalSetting()
    {
        QFuture<std::optional<QString>> reading
            = database()->getSetting(AppSettingKeys::mqttProxyLocal());
        reading.waitForFinished();
        return reading.result().value_or(u"none"_s);
    }

    QTemporaryDir dir;
    QTemporaryDir brokerDir;
    test::MosquittoProcess broker { brokerDir.path() };
    VirtualClock clock;
    test::FakeRadio radio;
    test::FakePlatform platform;
    std::unique_ptr<TileFetcher> tiles;
    std::unique_ptr<ProviderContainer> container;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }

    qsizetype m_seen = 0;
    quint32 m_nextPacket = 0x5000;
};

class ExtrasTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new ExtrasRig();
        // Tiles from no server at all: no case reaches the network.
        m_rig->tiles = std::make_unique<TileFetcher>(
            m_rig->dir.path() + u"/tiles"_s, TileServers {}, m_rig->clock);
        MapTileLayer::setDefaultFetcher(m_rig->tiles.get());
        auto container = std::make_unique<ProviderContainer>();
        container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        container->overrideValue(timeSourceProvider, static_cast<Clock*>(&m_rig->clock));
        container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        test::keepReleaseLookupLocal(*container, m_rig->clock);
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
        MapTileLayer::setDefaultFetcher(nullptr);
        delete m_rig;
    }

private:
    ExtrasRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(section_extras, korvane::ExtrasTestSetup)

#include "section_extras_quick_test.moc"
