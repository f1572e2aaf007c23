// Qt Quick Test runner for the administration and backup pages against a container over a
// temporary folder on a virtual clock whose session talks to the fake radio on 127.0.0.1, with
// the fake file dialogs and the fake secure store. The radio knows three other nodes, keeps a
// security section with a key pair and runs an MQTT module. The rig singleton gives the QML cases
// what only C++ can do: connecting, moving the clock, scripting the radio's answers (also from a
// given admin message on, or a dropped link at the MQTT item), the admin messages it received,
// the node rows, the dialogs' answers, profile files to import and what an export wrote.

#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/service_providers.h"
#include "core/async/virtual_clock.h"
#include "core/proto/mesh.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/settings/device_profile.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include "support/fake_file_dialogs.h"
#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/fake_secure_store.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/portnums.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QByteArray adminRigPrivateKey = QByteArray(32, '\x11');
    const QByteArray adminRigPublicKey = QByteArray(32, '\x22');

    // "field" or "field=value" for each field an admin message sets (scalars show their value).
    QString adminFieldsText(const meshtastic::AdminMessage& admin)
    {
        using google::protobuf::FieldDescriptor;
        const google::protobuf::Reflection* reflection = admin.GetReflection();
        std::vector<const FieldDescriptor*> fields;
        reflection->ListFields(admin, &fields);
        QStringList out;
        for (const FieldDescriptor* field : fields) {
            QString text = QString::fromStdString(field->name());
            switch (field->cpp_type()) {
            case FieldDescriptor::CPPTYPE_BOOL:
                text += reflection->GetBool(admin, field) ? u"=true"_s : u"=false"_s;
                break;
            case FieldDescriptor::CPPTYPE_INT32:
                text += u"="_s + QString::number(reflection->GetInt32(admin, field));
                break;
            case FieldDescriptor::CPPTYPE_MESSAGE: {
                // The variant a config message carries: "set_module_config:mqtt".
                const google::protobuf::Message& inner = reflection->GetMessage(admin, field);
                std::vector<const FieldDescriptor*> innerFields;
                inner.GetReflection()->ListFields(inner, &innerFields);
                if (field->name() == "set_config" || field->name() == "set_module_config") {
                    for (const FieldDescriptor* f : innerFields)
                        text += u":"_s + QString::fromStdString(f->name());
                }
                break;
            }
            default:
                break;
            }
            out << text;
        }
        return out.join(u","_s);
    }

} // namespace

class AdminRig : public QObject {
    Q_OBJECT

public:
    AdminRig()
    {
        test::FakeNode& node = radio.node();
        node.addNeighbours(3);
        meshtastic::Config security;
        security.mutable_security()->set_private_key(adminRigPrivateKey.toStdString());
        security.mutable_security()->set_public_key(adminRigPublicKey.toStdString());
        security.mutable_security()->set_serial_enabled(true);
        node.configs << security;
        QObject::connect(&radio, &test::FakeRadio::messageReceived, this,
            [this](const test::FakeRadio::Received& received) { onReceived(received); });
    }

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
    Q_INVOKABLE bool sessionIdle()
    {
        return container->read(radioProvider)->state() == RadioState::idle;
    }
    // The link dropped and a reconnect waits on the clock.
    Q_INVOKABLE bool reconnectPending()
    {
        return container->read(radioProvider)->state() == RadioState::waitingReconnect;
    }

    // Moves the clock on by `ms` milliseconds, a second at a time with the link's traffic of each
    // second through, so that timeouts on the clock come due in order and a heartbeat's answer
    // always lands in its window.
    Q_INVOKABLE void advance(int ms)
    {
        test::advanceKeepingTheLink(
            clock, radio, *container->read(radioProvider), std::chrono::milliseconds(ms));
    }

    // How the radio answers packets from now on: "ack", "queueOnly", "reject", "routingError".
    Q_INVOKABLE void answerPackets(const QString& how)
    {
        m_switchAfter = -1;
        m_dropAtMqtt = false;
        setAnswer(how);
    }
    // The radio acknowledges `count` more admin messages, then answers as `how`.
    Q_INVOKABLE void answerAfter(int count, const QString& how)
    {
        setAnswer(u"ack"_s);
        m_switchAfter = count;
        m_switchTo = how;
    }
    // The radio acknowledges everything up to the commit, then ends the link on the MQTT item.
    Q_INVOKABLE void dropAtMqtt()
    {
        setAnswer(u"ack"_s);
        m_dropAtMqtt = true;
    }

    // The admin messages the radio received since the last forgetSent(), oldest first, each as
    // its fields ("nodedb_reset=true", "set_config:lora").
    Q_INVOKABLE QStringList adminSent()
    {
        QStringList out;
        const QList<meshtastic::MeshPacket> packets = radio.packets();
        for (qsizetype i = m_seen; i < packets.size(); ++i) {
            const auto admin = adminOf(packets[i]);
            if (admin)
                out << adminFieldsText(*admin);
        }
        return out;
    }
    Q_INVOKABLE void forgetSent() { m_seen = radio.packets().size(); }

    // The radio tells the own node's record again with device role `role`.
    Q_INVOKABLE void setOwnRole(int role)
    {
        meshtastic::FromRadio message;
        *message.mutable_node_info() = radio.node().nodes.first();
        message.mutable_node_info()->mutable_user()->set_role(
            meshtastic::Config_DeviceConfig_Role(role));
        radio.send(message);
    }

    // The radio tells the own node's record again with these names.
    Q_INVOKABLE void setOwnNames(const QString& longName, const QString& shortName)
    {
        meshtastic::FromRadio message;
        *message.mutable_node_info() = radio.node().nodes.first();
        message.mutable_node_info()->mutable_user()->set_long_name(longName.toStdString());
        message.mutable_node_info()->mutable_user()->set_short_name(shortName.toStdString());
        radio.send(message);
    }
    // The own node's stored short name.
    Q_INVOKABLE QString ownShortName()
    {
        QFuture<std::optional<Node>> reading = database()->node(radio.node().num());
        reading.waitForFinished();
        return reading.result() ? reading.result()->shortName() : QString();
    }
    // The local date of the clock as the file names carry it.
    Q_INVOKABLE QString clockDate() { return clock.now().toLocalTime().toString(u"yyyyMMdd"_s); }

    // "num:onRadio:favourite" of every node row (own node first), in hexadecimal numbers.
    Q_INVOKABLE QStringList nodeRows()
    {
        QFuture<QStringList> reading = database()->database().select(
            u"SELECT printf('%x', num) || ':' || on_radio || ':' || is_favorite FROM nodes "
            u"ORDER BY num <> ?1, num"_s,
            { SqlValue(qint64(radio.node().num())) },
            [](const ResultRow& row) { return row.value(0).text(); });
        reading.waitForFinished();
        return reading.result();
    }
    // Marks node `index` of the radio's other nodes as a favourite.
    Q_INVOKABLE void markFavorite(int index)
    {
        database()->setNodeFavorite(radio.node().nodes.at(index + 1).num(), true).waitForFinished();
    }

    // The next file dialog answers with the temporary file `name` ("" answers cancel).
    Q_INVOKABLE void answerDialog(const QString& name)
    {
        platform.fileDialogs->answers.append(
            name.isEmpty() ? std::nullopt : std::optional<QString>(path(name)));
    }
    // Forgets the answers no dialog took.
    Q_INVOKABLE void clearDialogAnswers() { platform.fileDialogs->answers.clear(); }
    // "title|suggested name" of each dialog shown so far.
    Q_INVOKABLE QStringList dialogsShown()
    {
        QStringList out;
        for (const FileDialogRequest& request : platform.fileDialogs->requests)
            out << request.title + u"|"_s + request.suggestedName;
        return out;
    }
    Q_INVOKABLE QString path(const QString& name) { return files.filePath(name); }
    Q_INVOKABLE bool fileExists(const QString& name) { return QFile::exists(path(name)); }
    Q_INVOKABLE void removeFile(const QString& name) { QFile::remove(path(name)); }
    // The owner-only mode bits of the file: true when only the owner may read and write it.
    Q_INVOKABLE bool ownerOnly(const QString& name)
    {
        return QFile::permissions(path(name))
            == (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                | QFileDevice::WriteUser);
    }
    // A folder in the place of the file `name`, so that nothing can be written there.
    Q_INVOKABLE void blockFile(const QString& name) { QDir(files.path()).mkpath(name); }

    // Whether the exported file parses back to the profile built from the database now, with
    // the security section the secure store completes; "" when it does, else what differs.
    Q_INVOKABLE QString exportDiffers(const QString& name)
    {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return u"unreadable"_s;
        const meshtastic::DeviceProfile saved = parseProfile(file.readAll());
        ProfileSource expected;
        const test::TaskOutcome loaded = test::runTask(
            test::storeResult(loadProfileSource(*database(), radio.node().num()), &expected));
        if (!loaded.finished || loaded.error)
            return u"no source"_s;
        const auto& security = container->read(configProvider(u"security"_s));
        if (security.hasValue() && security.value())
            expected.configs.insert(u"security"_s, *security.value());
        std::string differences;
        google::protobuf::util::MessageDifferencer differ;
        differ.ReportDifferencesToString(&differences);
        if (differ.Compare(buildProfile(expected), saved))
            return {};
        return QString::fromStdString(differences);
    }
    // The private key in the exported file, as hexadecimal.
    Q_INVOKABLE QString exportedPrivateKey(const QString& name)
    {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(QByteArray::fromStdString(
            parseProfile(file.readAll()).config().security().private_key())
                                       .toHex());
    }
    Q_INVOKABLE QString radioPrivateKey()
    {
        return QString::fromLatin1(adminRigPrivateKey.toHex());
    }

    // Writes a profile file `name` of kind: "securityOnly", "keyless" (security without keys),
    // "full" (owner, device, display, an MQTT module unlike the radio's, a serial module, a
    // ringtone and LoRa), "nothing" (only modules the import leaves out).
    Q_INVOKABLE void writeProfile(const QString& name, const QString& kind)
    {
        meshtastic::DeviceProfile profile;
        if (kind == u"securityOnly"_s || kind == u"keyless"_s) {
            meshtastic::Config_SecurityConfig& security
                = *profile.mutable_config()->mutable_security();
            security.set_serial_enabled(false);
            if (kind == u"securityOnly"_s) {
                security.set_private_key(std::string(32, '\x33'));
                security.set_public_key(std::string(32, '\x44'));
            }
        } else if (kind == u"full"_s) {
            profile.set_long_name("<b>Дом</b>");
            profile.set_short_name("ДОМ");
            profile.mutable_config()->mutable_device()->set_role(
                meshtastic::Config_DeviceConfig_Role_CLIENT_MUTE);
            profile.mutable_config()->mutable_display()->set_screen_on_secs(60);
            profile.mutable_module_config()->mutable_mqtt()->set_enabled(true);
            profile.mutable_module_config()->mutable_mqtt()->set_address("127.0.0.1");
            profile.mutable_module_config()->mutable_serial()->set_enabled(true);
            profile.mutable_module_config()->mutable_tak();
            profile.set_ringtone("d=4:c");
            profile.mutable_config()->mutable_lora()->set_region(
                meshtastic::Config_LoRaConfig_RegionCode_EU_868);
        } else if (kind == u"nothing"_s) {
            profile.mutable_module_config()->mutable_remote_hardware()->set_enabled(true);
        }
        writeBytes(name, proto::toBuffer(profile));
    }
    // Writes the file `name` with the bytes given as hexadecimal.
    Q_INVOKABLE void writeHex(const QString& name, const QString& hex)
    {
        writeBytes(name, QByteArray::fromHex(hex.toLatin1()));
    }
    // A file of `size` zero bytes.
    Q_INVOKABLE void writeZeros(const QString& name, double size)
    {
        writeBytes(name, QByteArray(qsizetype(size), '\0'));
    }
    // A sparse file of `gib` GiB: its length without its blocks.
    Q_INVOKABLE bool writeSparse(const QString& name, int gib)
    {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(gib) << 30);
    }
    // The process's resident memory in KiB.
    Q_INVOKABLE double residentKib()
    {
        QFile statm(u"/proc/self/statm"_s);
        if (!statm.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = statm.readAll().split(' ');
        return fields.size() > 1 ? fields[1].toDouble() * 4 : 0;
    }

    // The secure store fails (the keychain is locked) or works again; the cached security row
    // is written anew, so that the section is read from the store again.
    Q_INVOKABLE void failSecureStore(bool fail)
    {
        if (fail)
            platform.secureStore->failWith = SecureStoreError::Reason::Locked;
        else
            platform.secureStore->failWith.reset();
        QFuture<std::optional<ConfigBlob>> reading = database()->configBlob(u"config.security"_s);
        reading.waitForFinished();
        if (!reading.result())
            return;
        auto config = proto::tryFromBuffer<meshtastic::Config>(reading.result()->data());
        if (!config)
            return;
        config->mutable_security()->set_serial_enabled(!config->security().serial_enabled());
        database()
            ->storeConfigBlob(u"config.security"_s, proto::toBuffer(*config))
            .waitForFinished();
    }
    // The error state's text of the security section; "" when it has none.
    Q_INVOKABLE QString securityError()
    {
        return container->read(configProvider(u"security"_s)).errorText();
    }
    Q_INVOKABLE bool securityLoaded()
    {
        const auto& security = container->read(configProvider(u"security"_s));
        return !security.isLoading();
    }

    // The newest toast's text, "" when none is shown; clearToasts() closes them all.
    Q_INVOKABLE QString toast()
    {
        Toasts& toasts = *Toasts::instance();
        return toasts.rowCount() == 0 ? QString()
                                      : toasts.data(toasts.index(0), Toasts::TextRole).toString();
    }
    Q_INVOKABLE int toastCount() { return Toasts::instance()->rowCount(); }
    Q_INVOKABLE void clearToasts()
    {
        Toasts& toasts = *Toasts::instance();
        while (toasts.rowCount() > 0)
            toasts.dismiss(toasts.data(toasts.index(0), Toasts::IdRole).toInt());
    }

    QTemporaryDir dir;
    QTemporaryDir files;
    VirtualClock clock;
    test::FakeRadio radio;
    test::FakePlatform platform;
    std::unique_ptr<ProviderContainer> container;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }

    static std::optional<meshtastic::AdminMessage> adminOf(const meshtastic::MeshPacket& packet)
    {
        if (packet.decoded().portnum() != meshtastic::ADMIN_APP)
            return std::nullopt;
        return proto::tryFromBuffer<meshtastic::AdminMessage>(
            QByteArray::fromStdString(packet.decoded().payload()));
    }

    void setAnswer(const QString& how)
    {
        using PA = test::FakeRadio::PacketAnswer;
        if (how == u"reject"_s)
            radio.setPacketAnswer(PA::reject, 1);
        else if (how == u"queueOnly"_s)
            radio.setPacketAnswer(PA::queueStatusOnly);
        else if (how == u"routingError"_s)
            radio.setPacketAnswer(PA::routingError, 3);
        else if (how == u"nothing"_s)
            radio.setPacketAnswer(PA::nothing);
        else
            radio.setPacketAnswer(PA::acknowledge);
    }

    // Answers are given before this runs: a change here applies from the next message on.
    void onReceived(const test::FakeRadio::Received& received)
    {
        if (!received.message.has_packet())
            return;
        const auto admin = adminOf(received.message.packet());
        if (!admin)
            return;
        if (m_switchAfter > 0 && --m_switchAfter == 0) {
            m_switchAfter = -1;
            setAnswer(m_switchTo);
        }
        if (m_dropAtMqtt && admin->has_commit_edit_settings())
            setAnswer(u"nothing"_s);
        if (m_dropAtMqtt && admin->has_set_module_config()
            && admin->set_module_config().has_mqtt()) {
            m_dropAtMqtt = false;
            radio.closeConnections();
        }
    }

    void writeBytes(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    qsizetype m_seen = 0;
    int m_switchAfter = -1;
    QString m_switchTo;
    bool m_dropAtMqtt = false;
};

class AdminTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new AdminRig();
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
        delete m_rig;
    }

private:
    AdminRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(administration_page, korvane::AdminTestSetup)

#include "administration_page_quick_test.moc"
