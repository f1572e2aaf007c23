// Qt Quick Test runner for the owner editor and the security section's key cards: the pages run
// against a container over a temporary folder whose session talks to the fake radio on 127.0.0.1,
// with the fakes' secure store and file dialogs. The radio reports a security section with the
// private key of RFC 7748's first example and a status message module saying "idle". The rig
// singleton gives the QML cases what only C++ can do: connecting, the radio's reports (firmware,
// own names), the admin messages it received, the own row and the cached status row, the secure
// store's entries, key files and the file dialogs' answers, and the toasts.

#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/service_providers.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/settings/key_backup.h"
#include "data/settings/key_backup_file.h"
#include "data/settings/key_backup_store.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include "support/fake_file_dialogs.h"
#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/fake_secure_store.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"
#include "support/task_runner.h"

#include "meshtastic/admin.pb.h"
#include "meshtastic/portnums.pb.h"

#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

class OwnerKeysRig : public QObject {
    Q_OBJECT

public:
    OwnerKeysRig()
    {
        test::FakeNode& node = radio.node();
        meshtastic::Config security;
        security.mutable_security()->set_private_key(
            QByteArray::fromBase64("dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=").toStdString());
        security.mutable_security()->set_public_key(
            QByteArray::fromBase64("hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=").toStdString());
        node.configs << security;
        meshtastic::ModuleConfig status;
        status.mutable_statusmessage()->set_node_status("idle");
        node.moduleConfigs << status;
    }

    Q_INVOKABLE void connectRadio() { container->read(radioProvider)->connect(radio.target()); }
    Q_INVOKABLE bool radioReady()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
            && container->read(activeNodeDbProvider) == radio.node().num();
    }

    // The radio reports firmware `firmware`; seenFirmware() is what the pages read.
    Q_INVOKABLE void reportFirmware(const QString& firmware)
    {
        meshtastic::FromRadio message;
        *message.mutable_metadata() = radio.node().metadata;
        message.mutable_metadata()->set_firmware_version(firmware.toStdString());
        radio.send(message);
    }
    Q_INVOKABLE QString seenFirmware()
    {
        const auto device = container->read(ownDeviceProvider);
        return device.hasValue() ? device.value().firmware : u"(none)"_s;
    }

    // The radio reports its own node with the names `longName` and `shortName`.
    Q_INVOKABLE void reportOwnNames(const QString& longName, const QString& shortName)
    {
        meshtastic::FromRadio message;
        *message.mutable_node_info() = radio.node().nodes.first();
        message.mutable_node_info()->mutable_user()->set_long_name(longName.toStdString());
        message.mutable_node_info()->mutable_user()->set_short_name(shortName.toStdString());
        radio.send(message);
    }

    // The own node's row: "long/short"; "none" without a row.
    Q_INVOKABLE QString ownRow()
    {
        QFuture<std::optional<Node>> reading = database()->node(radio.node().num());
        reading.waitForFinished();
        const std::optional<Node> row = reading.result();
        return row ? row->longName() + u"/"_s + row->shortName() : u"none"_s;
    }
    Q_INVOKABLE void deleteOwnRow()
    {
        database()->deleteNode(radio.node().num()).waitForFinished();
    }

    // The cached status text; "none" without a row.
    Q_INVOKABLE QString cachedStatus()
    {
        QFuture<std::optional<ConfigBlob>> reading
            = database()->configBlob(u"module.statusmessage"_s);
        reading.waitForFinished();
        if (!reading.result())
            return u"none"_s;
        const auto config
            = proto::tryFromBuffer<meshtastic::ModuleConfig>(reading.result()->data());
        return config ? QString::fromStdString(config->statusmessage().node_status()) : u"?"_s;
    }

    // The admin messages received since forgetSent(): "status:<text>",
    // "owner:<long>/<short>/<flag>", "security" (a security section) and "other".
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
            if (!admin)
                out << u"?"_s;
            else if (admin->has_set_module_config()
                && admin->set_module_config().has_statusmessage())
                out << u"status:"_s
                        + QString::fromStdString(
                            admin->set_module_config().statusmessage().node_status());
            else if (admin->has_set_owner())
                out << u"owner:%1/%2/%3"_s.arg(
                    QString::fromStdString(admin->set_owner().long_name()),
                    QString::fromStdString(admin->set_owner().short_name()),
                    admin->set_owner().is_unmessagable() ? u"1"_s : u"0"_s);
            else if (admin->has_set_config() && admin->set_config().has_security())
                out << u"security"_s;
            else if (admin->has_set_config() || admin->has_set_module_config())
                out << u"other"_s;
        }
        return out;
    }
    Q_INVOKABLE void forgetSent() { m_seen = radio.packets().size(); }

    // The node numbers (hexadecimal) with a backup in the secure store, newest first.
    Q_INVOKABLE QStringList backupNodes()
    {
        QList<KeyBackup> all;
        test::runTask(test::storeResult(container->read(keyBackupStoreProvider)->all(), &all));
        QStringList out;
        for (const KeyBackup& backup : all)
            out << QString::number(backup.num(), 16);
        return out;
    }
    // The secure store's backup entries (the index left out).
    Q_INVOKABLE int backupEntries()
    {
        int count = 0;
        for (const QString& name : platform.secureStore->entries.keys())
            count += name.startsWith(u"keyBackup."_s) ? 1 : 0;
        return count;
    }
    // Drops every key backup (the node's own key entries stay).
    Q_INVOKABLE void clearBackups()
    {
        QMap<QString, QByteArray>& entries = platform.secureStore->entries;
        for (auto it = entries.begin(); it != entries.end();)
            it = it.key().startsWith(u"keyBackup"_s) ? entries.erase(it) : std::next(it);
    }
    // Stores a backup of `privateKey` for node `num` (hexadecimal) named `name`.
    Q_INVOKABLE bool storeBackup(const QString& num, const QString& privateKey, const QString& name)
    {
        std::optional<KeyBackup> saved;
        test::runTask(test::storeResult(container->read(keyBackupStoreProvider)
                                            ->save(num.toUInt(nullptr, 16), privateKey, name),
            &saved));
        return saved.has_value();
    }

    // A key file of the backups {num (hexadecimal), key, name}, in that order; its path.
    Q_INVOKABLE QString keyFile(const QVariantList& keys)
    {
        QList<KeyBackup> backups;
        for (const QVariant& key : keys) {
            const QVariantMap entry = key.toMap();
            backups << *KeyBackup::make(entry.value(u"num"_s).toString().toUInt(nullptr, 16),
                entry.value(u"key"_s).toString(), entry.value(u"name"_s).toString(),
                QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
        }
        return writeFile(KeyBackupFile::encode(backups));
    }
    // A file holding `text` as it is; its path.
    Q_INVOKABLE QString textFile(const QString& text) { return writeFile(text.toUtf8()); }
    // A file of `size` blanks; its path.
    Q_INVOKABLE QString blankFile(int size) { return writeFile(QByteArray(size, ' ')); }

    QString writeFile(const QByteArray& bytes)
    {
        const QString path = dir.path() + u"/key-file-%1.json"_s.arg(++m_files);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // The next file dialog answers `path` (empty: cancelled).
    Q_INVOKABLE void answerDialog(const QString& path)
    {
        platform.fileDialogs->answers
            << (path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    }

    // Types `text` into `item` key by key, as a keyboard whose keys give any letter would (the
    // test library's keyClick knows ASCII only).
    Q_INVOKABLE void typeText(QQuickItem* item, const QString& text)
    {
        for (const QChar letter : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
            QCoreApplication::sendEvent(item, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
            QCoreApplication::sendEvent(item, &release);
        }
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

    test::FakeRadio radio;
    test::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }

    qsizetype m_seen = 0;
    int m_files = 0;
};

class OwnerKeysTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new OwnerKeysRig();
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
    OwnerKeysRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(owner_keys, korvane::OwnerKeysTestSetup)

#include "owner_keys_quick_test.moc"
