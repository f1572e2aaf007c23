#include "app/config_providers.h"

#include "app/async_provider_values.h"
#include "app/core_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "core/common/error.h"
#include "core/proto/message_codec.h"
#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/config_blobs_table.h"
#include "data/database/connection.h"
#include "data/database/my_node_table.h"
#include "data/settings/key_backup_store.h"
#include "data/settings/node_text.h"
#include "data/settings/private_key_vault.h"
#include "data/settings/secure_store.h"

#include <QPointer>

#include <QCoroFuture>
#include <QCoroTask>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    const QString configBlobsTable = u"config_blobs"_s;

    Error damagedRow(const QString& key)
    {
        return Error(u"Сохранённые настройки «"_s + key + u"» повреждены"_s);
    }

    // The bytes of one cache row, live; none while there is no row.
    std::unique_ptr<LiveQuery<std::optional<QByteArray>>> watchRow(
        AppDatabase& db, const QString& key)
    {
        return db.watch<std::optional<QByteArray>>(
            { configBlobsTable }, [key](Connection& connection) -> std::optional<QByteArray> {
                const std::optional<ConfigBlob> blob = AppDatabase::readConfigBlob(connection, key);
                if (!blob)
                    return std::nullopt;
                return blob->data();
            });
    }

    // The value of one cache row, decoded by `decode` (which raises for bytes it cannot read:
    // the error state). The live query reports only rows that changed, but may hand its first
    // result over twice; bytes already decoded are not decoded again.
    template <class U, class Decode>
    AsyncValue<std::optional<U>> rowValue(
        ProviderRef<AsyncValue<std::optional<U>>>& ref, const QString& key, Decode decode)
    {
        using Value = AsyncValue<std::optional<U>>;
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        std::shared_ptr<LiveQuery<std::optional<QByteArray>>> live(watchRow(*db, key));
        auto set = ref.setter();
        auto seen = std::make_shared<std::optional<std::optional<QByteArray>>>();
        auto last = std::make_shared<std::optional<std::optional<U>>>();
        live->subscribe(
            live.get(),
            [set, seen, last, key, decode](const std::optional<QByteArray>& bytes) {
                if (seen->has_value() && **seen == bytes)
                    return;
                *seen = bytes;
                if (!bytes) {
                    *last = std::optional<U>();
                    set(Value::data(std::nullopt));
                    return;
                }
                try {
                    *last = std::optional<U>(decode(key, *bytes));
                    set(Value::data(**last));
                } catch (...) {
                    last->reset();
                    set(Value::failure(std::current_exception()));
                }
            },
            [set, seen, last](const QString& message) {
                // The next run is decoded again, whatever it gives.
                seen->reset();
                set(Value::failure(message, {}, *last));
            });
        ref.onDispose([live] { live->close(); });
        return Value::loading();
    }

    template <class M> M decodeMessage(const QString& key, const QByteArray& bytes)
    {
        std::optional<M> message = proto::tryFromBuffer<M>(bytes);
        if (!message)
            throw damagedRow(key);
        return std::move(*message);
    }

    // What the security section is made from: the cached row and the node whose key entry
    // belongs to it (the node database's own node, 0 before a radio reported itself).
    struct SecurityInput {
        std::optional<QByteArray> bytes;
        quint32 ownNum = 0;
        bool operator==(const SecurityInput&) const = default;
    };

    // The bytes of one cache row now; none while there is no row.
    QFuture<std::optional<QByteArray>> readSecurityRow(AppDatabase& db, const QString& key)
    {
        return db.database().run([key](Connection& connection) -> std::optional<QByteArray> {
            const std::optional<ConfigBlob> blob = AppDatabase::readConfigBlob(connection, key);
            if (!blob)
                return std::nullopt;
            return blob->data();
        });
    }

    // The cached security section with the private key put back. A row that still carries its
    // key is moved once: the key goes to the secure store and, only after that write succeeded,
    // the row is rewritten without it (and only if nobody wrote the row meanwhile). The move
    // runs in the turn of the node's key and first reads the row again: a newer section stored
    // meanwhile (its key already in the secure store) must not be overwritten by this older key;
    // that section is loaded instead. When the move fails the row keeps the key, so nothing is
    // lost and the section still has it; the failure goes to the journal.
    QCoro::Task<std::optional<meshtastic::Config>> loadSecurity(std::shared_ptr<AppDatabase> db,
        QPointer<SecureStore> store, std::shared_ptr<Journal> journal, QString key,
        SecurityInput input)
    {
        if (!input.bytes)
            co_return std::nullopt;
        meshtastic::Config config = decodeMessage<meshtastic::Config>(key, *input.bytes);
        if (!config.has_security())
            co_return config;
        if (!store)
            throw Error(u"Хранилище ключей недоступно — закрытый ключ ноды не прочитан"_s);
        PrivateKeyVault vault(*store);
        if (config.security().private_key().empty()) {
            auto restoring = vault.restore(input.ownNum, std::move(config));
            co_return co_await std::move(restoring);
        }
        std::optional<QByteArray> current = input.bytes;
        try {
            auto waiting = vault.turn(input.ownNum);
            const PrivateKeyVault::Turn turn = co_await std::move(waiting);
            QFuture<std::optional<QByteArray>> rereading = readSecurityRow(*db, key);
            current = co_await std::move(rereading);
            if (current == input.bytes) {
                auto protecting = vault.protect(input.ownNum, config);
                const meshtastic::Config stripped = co_await std::move(protecting);
                QFuture<qint64> rewriting
                    = db->replaceConfigBlob(key, *input.bytes, proto::toBuffer(stripped));
                co_await std::move(rewriting);
            }
        } catch (...) {
            journal->add(JournalKind::error,
                u"Закрытый ключ ноды не перенесён в защищённое хранилище: "_s
                    + errorMessage(std::current_exception()));
            co_return config;
        }
        if (current != input.bytes) {
            auto loading = loadSecurity(db, store, journal, key, { current, input.ownNum });
            co_return co_await std::move(loading);
        }
        co_return config;
    }

    AsyncValue<std::optional<meshtastic::Config>> securityValue(
        ProviderRef<AsyncValue<std::optional<meshtastic::Config>>>& ref, const QString& key)
    {
        using Value = AsyncValue<std::optional<meshtastic::Config>>;
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        PlatformServices* services = ref.read(platformServicesProvider);
        const QPointer<SecureStore> store = services ? services->secureStore() : nullptr;
        const std::shared_ptr<Journal> journal = ref.read(journalProvider);

        std::shared_ptr<LiveQuery<SecurityInput>> live(db->watch<SecurityInput>(
            { configBlobsTable, u"my_node"_s }, [key](Connection& connection) {
                SecurityInput input;
                if (const std::optional<ConfigBlob> blob
                    = AppDatabase::readConfigBlob(connection, key))
                    input.bytes = blob->data();
                if (const std::optional<MyNodeRecord> me = AppDatabase::readMyNode(connection))
                    input.ownNum = quint32(me->myNodeNum());
                return input;
            }));

        // Loads run one per new input; only the newest one's outcome is shown. An input that
        // failed is loaded again when the keychain turns available (a later job succeeded).
        struct State {
            quint64 latest = 0;
            std::optional<SecurityInput> input;
            bool failed = false;
        };
        auto state = std::make_shared<State>();
        auto set = ref.setter();
        auto load = std::make_shared<std::function<void()>>();
        *load = [db, store, journal, key, state, set] {
            const quint64 run = ++state->latest;
            const SecurityInput input = *state->input;
            auto deliver = [state, set, run](Value value) {
                if (run != state->latest)
                    return;
                state->failed = value.hasError();
                set(std::move(value));
            };
            auto loading = loadSecurity(db, store, journal, key, input);
            detail::deliverTask(std::move(loading), std::function<void(Value)>(std::move(deliver)));
        };
        live->subscribe(
            live.get(),
            [state, load](const SecurityInput& input) {
                state->input = input;
                (*load)();
            },
            [state, set](const QString& message) {
                ++state->latest;
                set(Value::failure(message));
            });
        if (store) {
            ref.keep(QObject::connect(
                store, &PlatformService::availabilityChanged, live.get(), [state, load, store] {
                    if (store && store->isAvailable() && state->failed && state->input)
                        (*load)();
                }));
        }
        ref.onDispose([live] { live->close(); });
        return Value::loading();
    }

    // The three operations of a service that sends for the user, bound to the one session.
    AdminSettings boundWriter(RadioSession& session, std::shared_ptr<PrivateKeyVault> vault)
    {
        const QPointer<RadioSession> link = &session;
        AdminSettings::SendPacket send = [link](meshtastic::MeshPacket& packet) {
            if (!link)
                return QtFuture::makeReadyFuture(DeliveryResult(DeliveryStatus::disconnected));
            return link->sendPacket(packet);
        };
        AdminSettings::OwnNum ownNum = [link]() -> std::optional<quint32> {
            if (!link || link->state() != RadioState::ready)
                return std::nullopt;
            return link->myNodeNum();
        };
        AdminSettings::NextId nextId
            = [link]() -> quint32 { return link ? link->queue().nextId() : 0; };
        return AdminSettings(
            std::move(send), std::move(ownNum), std::move(nextId), std::move(vault));
    }

} // namespace

const Provider<std::optional<quint32>> sessionOwnNumProvider(
    "sessionOwnNum", [](ProviderRef<std::optional<quint32>>& ref) {
        const std::shared_ptr<RadioSession> session = ref.read(radioProvider);
        RadioSession* raw = session.get();
        ref.keep(QObject::connect(raw, &RadioSession::changed, raw,
            [raw, set = ref.setter()] { set(raw->myNodeNum()); }));
        return raw->myNodeNum();
    });

const ProviderFamily<QString, AsyncValue<std::optional<meshtastic::Config>>> configProvider(
    "config",
    [](ProviderRef<AsyncValue<std::optional<meshtastic::Config>>>& ref, const QString& section) {
        const QString key = u"config."_s + section;
        if (section == u"security"_s)
            return securityValue(ref, key);
        return rowValue<meshtastic::Config>(ref, key, decodeMessage<meshtastic::Config>);
    });

const ProviderFamily<QString, AsyncValue<std::optional<meshtastic::ModuleConfig>>>
    moduleConfigProvider("moduleConfig",
        [](ProviderRef<AsyncValue<std::optional<meshtastic::ModuleConfig>>>& ref,
            const QString& section) {
            return rowValue<meshtastic::ModuleConfig>(
                ref, u"module."_s + section, decodeMessage<meshtastic::ModuleConfig>);
        });

const ProviderFamily<QString, AsyncValue<std::optional<QString>>> nodeTextProvider(
    "nodeText", [](ProviderRef<AsyncValue<std::optional<QString>>>& ref, const QString& key) {
        return rowValue<QString>(ref, key,
            [](const QString&, const QByteArray& bytes) { return NodeText::decode(bytes); });
    });

const Provider<AsyncValue<std::optional<QByteArray>>> nodePrivateKeyProvider(
    "nodePrivateKey", [](ProviderRef<AsyncValue<std::optional<QByteArray>>>& ref) {
        using Value = AsyncValue<std::optional<QByteArray>>;
        const auto& security = ref.watch(configProvider(u"security"_s));
        if (security.hasError())
            return Value::failure(security.errorText(), security.exception());
        if (!security.hasValue())
            return Value::loading();
        const std::optional<meshtastic::Config>& config = security.value();
        if (!config || !config->has_security() || config->security().private_key().empty())
            return Value::data(std::nullopt);
        return Value::data(QByteArray::fromStdString(config->security().private_key()));
    });

const Provider<AsyncValue<std::optional<Node>>> ownNodeProvider(
    "ownNode", [](ProviderRef<AsyncValue<std::optional<Node>>>& ref) {
        const std::optional<quint32> num = ref.watch(sessionOwnNumProvider);
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        if (!num)
            return AsyncValue<std::optional<Node>>::data(std::nullopt);
        return liveValue(ref,
            db->watch<std::optional<Node>>({ u"nodes"_s }, [num = *num](Connection& connection) {
                return AppDatabase::readNode(connection, num);
            }));
    });

const Provider<AsyncValue<OwnDevice>> ownDeviceProvider(
    "ownDevice", [](ProviderRef<AsyncValue<OwnDevice>>& ref) {
        const std::shared_ptr<AppDatabase> db = ref.watch(databaseProvider);
        // Decoded on the database's thread: a failure there is the provider's error state.
        return liveValue(ref, db->watch<OwnDevice>({ u"my_node"_s }, [](Connection& connection) {
            OwnDevice device;
            const std::optional<MyNodeRecord> me = AppDatabase::readMyNode(connection);
            if (!me)
                return device;
            device.firmware = me->firmwareVersion();
            if (me->metadata())
                device.metadata = decodeMessage<meshtastic::DeviceMetadata>(
                    u"my_node.metadata"_s, *me->metadata());
            return device;
        }));
    });

const Provider<AdminSettings> adminSettingsProvider(
    "adminSettings", [](ProviderRef<AdminSettings>& ref) {
        const std::shared_ptr<RadioSession> session = ref.read(radioProvider);
        PlatformServices* services = ref.read(platformServicesProvider);
        SecureStore* store = services ? services->secureStore() : nullptr;
        return boundWriter(*session, store ? std::make_shared<PrivateKeyVault>(*store) : nullptr);
    });

const Provider<std::shared_ptr<KeyBackupStore>> keyBackupStoreProvider(
    "keyBackupStore", [](ProviderRef<std::shared_ptr<KeyBackupStore>>& ref) {
        PlatformServices* services = ref.read(platformServicesProvider);
        return std::make_shared<KeyBackupStore>(
            services ? services->secureStore() : nullptr, *ref.read(timeSourceProvider));
    });

} // namespace korvane
