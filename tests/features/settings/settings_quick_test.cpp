// Qt Quick Test runner for the section editor: the pages run against a container over a temporary
// folder whose session talks to the fake radio on 127.0.0.1. The radio reports, besides its
// LoRa and device sections (a markup time zone), GPS in use, a network section, a
// security section with a private key, a display section whose units number has no option and
// every module section (TAK with unlisted numbers, MQTT with its proxy on and markup in its texts);
// it has neither Wi-Fi nor Ethernet. The rig singleton gives the QML cases what only C++ can do:
// connecting, storing rows, scripting the radio's answers and reports, reading what it received
// and what the cache holds, the time zone, the clipboard, and a form over the remote hardware
// section's fields.

#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/service_providers.h"
#include "core/proto/message_codec.h"
#include "core/proto/message_fields.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/settings/config_sections.h"
#include "data/settings/remote_hardware_section.h"
#include "data/settings/remote_pins.h"
#include "data/settings/settings_form.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"
#include "support/zone_override.h"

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

class SettingsRig : public QObject {
    Q_OBJECT

public:
    SettingsRig()
    {
        test::FakeNode& node = radio.node();
        meshtastic::Config position;
        position.mutable_position()->set_gps_mode(
            meshtastic::Config_PositionConfig_GpsMode_ENABLED);
        meshtastic::Config network;
        network.mutable_network()->set_ntp_server("<b>ntp</b>");
        meshtastic::Config security;
        security.mutable_security()->set_private_key(std::string(32, '\x11'));
        security.mutable_security()->set_public_key(std::string(32, '\x22'));
        meshtastic::Config display;
        // A units number the options do not list (the setter takes listed values only).
        meshtastic::Config_DisplayConfig* screen = display.mutable_display();
        screen->GetReflection()->SetEnumValue(
            screen, screen->GetDescriptor()->FindFieldByName("units"), 7);
        for (meshtastic::Config& config : node.configs) {
            if (config.has_device())
                config.mutable_device()->set_tzdef("<b>UTC</b>");
        }
        node.configs << position << network << security << display;

        // Every module section: TAK with a team and a role no list knows, MQTT with the module
        // and its client proxy on, markup in its broker address and topic, and a loopback
        // address so that nothing could leave the machine.
        node.moduleConfigs.clear();
        for (const SectionEntry& entry : moduleSections()) {
            meshtastic::ModuleConfig module;
            proto::mutableMessageField(module, entry.key);
            node.moduleConfigs << module;
        }
        for (meshtastic::ModuleConfig& module : node.moduleConfigs) {
            if (module.has_tak()) {
                meshtastic::ModuleConfig_TAKConfig* tak = module.mutable_tak();
                // Unlisted numbers go in through reflection; the setters take listed ones only.
                tak->GetReflection()->SetEnumValue(
                    tak, tak->GetDescriptor()->FindFieldByName("team"), 20);
                tak->GetReflection()->SetEnumValue(
                    tak, tak->GetDescriptor()->FindFieldByName("role"), 99);
            } else if (module.has_mqtt()) {
                module.mutable_mqtt()->set_enabled(true);
                module.mutable_mqtt()->set_proxy_to_client_enabled(true);
                module.mutable_mqtt()->set_address("<b>127.0.0.1</b>");
                module.mutable_mqtt()->set_root("<i>msh</i>");
            }
        }
    }

    // Starts the session's connection to the fake radio.
    Q_INVOKABLE void connectRadio() { container->read(radioProvider)->connect(radio.target()); }

    // The session is ready and has written everything the radio said.
    Q_INVOKABLE bool radioReady()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
            && container->read(activeNodeDbProvider) == radio.node().num();
    }

    // The radio goes away for good: no new connection is accepted.
    Q_INVOKABLE void loseRadio()
    {
        radio.stopListening();
        radio.closeConnections();
    }
    Q_INVOKABLE bool linkReady()
    {
        return container->read(radioProvider)->state() == RadioState::ready;
    }

    // Stores a LoRa section with `hopLimit` hops under "config.lora", or bytes that are no
    // configuration at all under "config." + `section`, in the database in use.
    Q_INVOKABLE void storeLora(int hopLimit)
    {
        meshtastic::Config config;
        config.mutable_lora()->set_hop_limit(hopLimit);
        wait(database()->storeConfigBlob(u"config.lora"_s, proto::toBuffer(config)));
    }
    Q_INVOKABLE void storeGarbage(const QString& section)
    {
        wait(database()->storeConfigBlob(u"config."_s + section, QByteArray("\xff\xff\xff")));
    }

    // The LoRa section as the cache holds it: "<hops>/<power>", "" without a row.
    Q_INVOKABLE QString cachedLora()
    {
        QFuture<std::optional<ConfigBlob>> reading = database()->configBlob(u"config.lora"_s);
        reading.waitForFinished();
        if (!reading.result())
            return {};
        const auto config = proto::tryFromBuffer<meshtastic::Config>(reading.result()->data());
        if (!config)
            return u"?"_s;
        return QString::number(config->lora().hop_limit()) + u'/'
            + QString::number(config->lora().tx_power());
    }

    // The radio reports a LoRa section (EU 868, preset) with `hopLimit` and `txPower`.
    Q_INVOKABLE void reportLora(int hopLimit, int txPower)
    {
        meshtastic::FromRadio message;
        auto* lora = message.mutable_config()->mutable_lora();
        lora->set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
        lora->set_use_preset(true);
        lora->set_hop_limit(hopLimit);
        lora->set_tx_power(txPower);
        radio.send(message);
    }

    // How the radio answers packets from now on: "ack", "reject" or "routing" (with `number`).
    Q_INVOKABLE void answerPackets(const QString& how, int number = 0)
    {
        using PA = test::FakeRadio::PacketAnswer;
        radio.setPacketAnswer(how == u"reject"_s ? PA::reject
                : how == u"routing"_s            ? PA::routingError
                                                 : PA::acknowledge,
            number);
    }

    // The set-config packets the radio received, each as "<section>:<value>" for the LoRa
    // power and the device role, oldest first.
    Q_INVOKABLE QStringList setConfigs()
    {
        QStringList out;
        for (const meshtastic::AdminMessage& admin : adminMessages()) {
            if (!admin.has_set_config())
                continue;
            const meshtastic::Config& config = admin.set_config();
            if (config.has_lora())
                out << u"lora:"_s + QString::number(config.lora().tx_power());
            else if (config.has_device())
                out << u"device:"_s + QString::number(config.device().role());
            else
                out << u"other"_s;
        }
        return out;
    }

    // The radio reports a LoRa section in the region numbered `region` (1 US, 3 EU_868).
    Q_INVOKABLE void reportRegion(int region)
    {
        meshtastic::FromRadio message;
        auto* lora = message.mutable_config()->mutable_lora();
        lora->set_region(meshtastic::Config_LoRaConfig_RegionCode(region));
        lora->set_use_preset(true);
        radio.send(message);
    }

    // The radio reports its firmware version `firmware` with its device metadata.
    Q_INVOKABLE void reportFirmware(const QString& firmware)
    {
        meshtastic::FromRadio message;
        *message.mutable_metadata() = radio.node().metadata;
        message.mutable_metadata()->set_firmware_version(firmware.toStdString());
        radio.send(message);
    }

    // The firmware version the database holds for the own radio.
    Q_INVOKABLE QString storedFirmware()
    {
        QFuture<std::optional<MyNodeRecord>> reading = database()->myNode();
        reading.waitForFinished();
        return reading.result() ? reading.result()->firmwareVersion() : QString();
    }

    // The firmware version of the own-device record the pages read; it follows the database a
    // moment after a write, as live queries settle.
    Q_INVOKABLE QString seenFirmware()
    {
        const auto device = container->read(ownDeviceProvider);
        return device.hasValue() ? device.value().firmware : QStringLiteral("(none)");
    }

    // The radio reports its own node with the device role `role`.
    Q_INVOKABLE void reportOwnRole(int role)
    {
        meshtastic::FromRadio message;
        *message.mutable_node_info() = radio.node().nodes.first();
        message.mutable_node_info()->mutable_user()->set_role(
            meshtastic::Config_DeviceConfig_Role(role));
        radio.send(message);
    }

    // The radio reports its primary channel with a key of `bytes` bytes.
    Q_INVOKABLE void reportPrimaryKey(int bytes)
    {
        meshtastic::FromRadio message;
        *message.mutable_channel() = radio.node().channels.first();
        message.mutable_channel()->mutable_settings()->set_psk(std::string(bytes, '\x2a'));
        radio.send(message);
    }

    // The variants of the set-module-config packets the radio received ("paxcounter"), oldest
    // first.
    Q_INVOKABLE QStringList setModuleConfigs()
    {
        QStringList out;
        for (const meshtastic::AdminMessage& admin : adminMessages()) {
            if (!admin.has_set_module_config())
                continue;
            const meshtastic::ModuleConfig& module = admin.set_module_config();
            const google::protobuf::FieldDescriptor* variant
                = module.GetReflection()->GetOneofFieldDescriptor(
                    module, module.GetDescriptor()->FindOneofByName("payload_variant"));
            out << (variant ? QString::fromStdString(variant->json_name()) : u"none"_s);
        }
        return out;
    }

    // The values of the module section `section` as its cache row holds them; empty without a
    // row.
    Q_INVOKABLE QVariantMap cachedModule(const QString& section)
    {
        QFuture<std::optional<ConfigBlob>> reading = database()->configBlob(u"module."_s + section);
        reading.waitForFinished();
        const SectionEntry* entry = findSection(section);
        if (!reading.result() || !entry)
            return {};
        const auto module
            = proto::tryFromBuffer<meshtastic::ModuleConfig>(reading.result()->data());
        return module ? entry->read(*module) : QVariantMap();
    }

    // How many times the radio was asked for its node database.
    Q_INVOKABLE int nodeDbRequests() { return int(radio.wantConfigIds().count(69421)); }

    // Moves the process to the time zone `zone` ("Europe/Moscow") until the rig goes.
    Q_INVOKABLE void setZone(const QString& zone)
    {
        m_zone.reset();
        m_zone = std::make_unique<test::ZoneOverride>(zone.toUtf8().constData());
    }

    Q_INVOKABLE void setClipboard(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
    }

    // A clean form over the remote hardware section's fields, with no pins; the rig keeps it.
    Q_INVOKABLE korvane::SettingsForm* remoteHardwareForm()
    {
        m_forms.push_back(std::make_unique<SettingsForm>(
            RemoteHardwareSection::fields(), RemoteHardwareSection::read({})));
        QQmlEngine::setObjectOwnership(m_forms.back().get(), QQmlEngine::CppOwnership);
        return m_forms.back().get();
    }

    // The GPIO numbers of the pin list of `form`, in order.
    Q_INVOKABLE QVariantList pinGpios(korvane::SettingsForm* form)
    {
        QVariantList out;
        const std::optional<RemotePins> pins
            = RemotePins::fromVariant(form->value(u"availablePins"_s));
        for (const RemotePin& pin : pins ? pins->pins() : QList<RemotePin>())
            out << pin.gpio;
        return out;
    }

    test::FakeRadio radio;
    test::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }
    // The admin messages the radio received, oldest first.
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
    template <class T> static void wait(QFuture<T> future) { future.waitForFinished(); }

    std::unique_ptr<test::ZoneOverride> m_zone;
    std::vector<std::unique_ptr<SettingsForm>> m_forms;
};

class SettingsTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new SettingsRig();
        m_rig->container = std::make_unique<ProviderContainer>();
        m_rig->container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        m_rig->container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        test::keepReleaseLookupLocal(*m_rig->container);
        // The MQTT page's proxy card follows the proxy, which would otherwise connect to the
        // radio's broker address (markup, not a loopback host): it never gets a target here.
        m_rig->container->overrideWith(_mqttProxyTargetProvider,
            [](ProviderRef<std::optional<MqttProxyConfig>>&) { return std::nullopt; });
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
    SettingsRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(settings, korvane::SettingsTestSetup)

#include "settings_quick_test.moc"
