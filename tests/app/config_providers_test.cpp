#include "app_fixture.h"

#include "app/config_providers.h"
#include "app/radio_handler.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "data/database/my_node_table.h"
#include "data/database/nodes_table.h"
#include "data/mesh/packet_router.h"
#include "data/settings/key_backup_store.h"
#include "data/settings/keychain_secure_store.h"
#include "data/settings/private_key_vault.h"
#include "data/settings/secure_store_error.h"
#include "data/settings/security_key.h"

#include "support/fake_radio.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::FakeRadio;
    using test::resultOf;

    constexpr quint32 radioA = 0x1234abcd;
    // RFC 7748, section 6.1.
    const QByteArray alicePrivate
        = QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray alicePublic
        = QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");

    meshtastic::Config securityConfig(
        const QByteArray& privateKey, const QByteArray& publicKey = alicePublic)
    {
        meshtastic::Config config;
        auto* security = config.mutable_security();
        security->set_private_key(privateKey.toStdString());
        security->set_public_key(publicKey.toStdString());
        security->set_serial_enabled(true);
        return config;
    }

    template <class V> bool loaded(const V& value) { return !value.isLoading(); }

    class ConfigProvidersTest : public test::AppFixture {
    protected:
        void prepare() { ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished); }
        void switchTo(quint32 nodeNum)
        {
            ASSERT_TRUE(test::runTask(switchNodeDb(*container, nodeNum)).finished);
        }

        std::shared_ptr<RadioSession> session() { return container->read(radioProvider); }

        void connectTo(FakeRadio& radio)
        {
            const auto link = session();
            test::startTask(link->connect(radio.target(clock)));
            ASSERT_TRUE(test::waitUntil([&] {
                return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy();
            }));
        }

        void store(const QString& key, const QByteArray& bytes)
        {
            resultOf(database()->storeConfigBlob(key, bytes));
        }

        std::optional<QByteArray> row(const QString& key)
        {
            const std::optional<ConfigBlob> blob = resultOf(database()->configBlob(key));
            return blob ? std::optional<QByteArray>(blob->data()) : std::nullopt;
        }

        // Waits until `provider` holds a value (or error) that `accept` takes.
        template <class P, class Accept> bool waitFor(const P& provider, Accept accept)
        {
            return test::waitUntil([&] {
                const auto& value = container->read(provider);
                return !value.isLoading() && accept(value);
            });
        }

        const AsyncValue<std::optional<meshtastic::Config>>& security()
        {
            return container->read(configProvider(u"security"_s));
        }

        bool securityKeyIs(const QByteArray& key)
        {
            return waitFor(configProvider(u"security"_s), [&](const auto& value) {
                return value.hasValue() && !value.hasError() && value.value()
                    && QByteArray::fromStdString(value.value()->security().private_key()) == key;
            });
        }
    };

    // The cache providers on a real node database: each follows its row through inserts,
    // changes and the deletion of the whole device configuration, shows undecodable bytes as an
    // error, and starts again on the database of another node.
    TEST_F(ConfigProvidersTest, CacheProvidersFollowTheirRows)
    {
        prepare();
        const auto lora = configProvider(u"lora"_s);
        const auto mqtt = moduleConfigProvider(u"mqtt"_s);
        const auto ringtone = nodeTextProvider(u"ringtone"_s);
        ASSERT_TRUE(waitFor(lora, [](const auto& v) { return v.hasValue() && !v.value(); }));
        ASSERT_TRUE(waitFor(mqtt, [](const auto& v) { return v.hasValue() && !v.value(); }));
        ASSERT_TRUE(waitFor(ringtone, [](const auto& v) { return v.hasValue() && !v.value(); }));

        meshtastic::Config loraConfig;
        loraConfig.mutable_lora()->set_hop_limit(5);
        store(u"config.lora"_s, proto::toBuffer(loraConfig));
        meshtastic::ModuleConfig mqttConfig;
        mqttConfig.mutable_mqtt()->set_address("broker.example");
        store(u"module.mqtt"_s, proto::toBuffer(mqttConfig));
        store(u"ringtone"_s,
            QByteArray("a\xff"
                       "b"));
        EXPECT_TRUE(waitFor(lora, [](const auto& v) {
            return v.hasValue() && v.value() && v.value()->lora().hop_limit() == 5;
        }));
        EXPECT_TRUE(waitFor(mqtt, [](const auto& v) {
            return v.hasValue() && v.value() && v.value()->mqtt().address() == "broker.example";
        }));
        EXPECT_TRUE(waitFor(
            ringtone, [](const auto& v) { return v.hasValue() && v.value() == u"a\uFFFDb"_s; }));

        loraConfig.mutable_lora()->set_hop_limit(3);
        store(u"config.lora"_s, proto::toBuffer(loraConfig));
        EXPECT_TRUE(waitFor(lora, [](const auto& v) {
            return v.hasValue() && v.value() && v.value()->lora().hop_limit() == 3;
        }));

        // Bytes that are not a Config: the error state, with the row's key in its text.
        store(u"config.device"_s, QByteArray("\xff\xff\xff"));
        EXPECT_TRUE(waitFor(configProvider(u"device"_s), [](const auto& v) {
            return v.hasError()
                && v.errorText() == u"Сохранённые настройки «config.device» повреждены"_s;
        }));

        resultOf(database()->clearDeviceConfig());
        EXPECT_TRUE(waitFor(lora, [](const auto& v) { return v.hasValue() && !v.value(); }));
        EXPECT_TRUE(waitFor(mqtt, [](const auto& v) { return v.hasValue() && !v.value(); }));
        EXPECT_TRUE(waitFor(ringtone, [](const auto& v) { return v.hasValue() && !v.value(); }));
        EXPECT_TRUE(waitFor(configProvider(u"device"_s),
            [](const auto& v) { return !v.hasError() && v.hasValue() && !v.value(); }));

        // Another node's database has its own cache.
        store(u"config.lora"_s, proto::toBuffer(loraConfig));
        ASSERT_TRUE(waitFor(lora, [](const auto& v) { return v.hasValue() && v.value(); }));
        switchTo(radioA);
        EXPECT_TRUE(waitFor(lora, [](const auto& v) { return v.hasValue() && !v.value(); }));
    }

    // The own node row appears only once a radio reported its number in this run; the device
    // facts follow the my_node row.
    TEST_F(ConfigProvidersTest, OwnNodeAndDevice)
    {
        prepare();
        EXPECT_TRUE(waitFor(ownDeviceProvider, [](const auto& v) {
            return v.hasValue() && v.value().firmware.isEmpty() && !v.value().metadata;
        }));

        switchTo(radioA);
        resultOf(database()->database().insert(NodesTable(),
            NodesCompanion::insert({ .num = qint64(radioA), .longName = u"Прошлый"_s })));
        // Read at once, without a query: nothing.
        const auto& before = container->read(ownNodeProvider);
        EXPECT_TRUE(before.hasValue() && !before.value());

        meshtastic::DeviceMetadata metadata;
        metadata.set_firmware_version("2.7.20");
        metadata.set_excluded_modules(0x8000);
        resultOf(database()->database().insert(MyNodeTable(),
            MyNodeCompanion::insert(qint64(radioA),
                { .id = 0,
                    .firmwareVersion = u"2.7.20"_s,
                    .metadata = proto::toBuffer(metadata) })));
        EXPECT_TRUE(waitFor(ownDeviceProvider, [](const auto& v) {
            return v.hasValue() && v.value().firmware == u"2.7.20"_s && v.value().metadata
                && v.value().metadata->excluded_modules() == 0x8000;
        }));

        FakeRadio radio;
        connectTo(radio);
        EXPECT_TRUE(waitFor(ownNodeProvider, [](const auto& v) {
            return v.hasValue() && v.value() && v.value()->longName() == u"Прошлый"_s;
        }));
        resultOf(database()->updateOwner(radioA, u"Новый"_s, u"NEW"_s, false));
        EXPECT_TRUE(waitFor(ownNodeProvider, [](const auto& v) {
            return v.hasValue() && v.value() && v.value()->longName() == u"Новый"_s;
        }));
        resultOf(database()->deleteNode(radioA));
        EXPECT_TRUE(
            waitFor(ownNodeProvider, [](const auto& v) { return v.hasValue() && !v.value(); }));

        // The admin writer is bound to the session: its own number while ready.
        EXPECT_EQ(container->read(adminSettingsProvider).ownNum(), radioA);
        ASSERT_TRUE(test::runTask(session()->disconnect(true)).finished);
        EXPECT_EQ(container->read(adminSettingsProvider).ownNum(), std::nullopt);
    }

    class ConfigProvidersKeyTest : public ConfigProvidersTest {
    protected:
        ConfigProvidersKeyTest()
        {
            realWriter = true;
            makeContainer();
        }
        test::FakeSecureStore& secure() { return *platform.secureStore; }
    };

    // A radio's security section goes through the router into the cache without its key, and
    // comes back out of the provider with it.
    TEST_F(ConfigProvidersKeyTest, SecuritySectionRoundTrip)
    {
        prepare();
        test::FakeNode node = test::FakeNode::standard();
        node.configs.append(securityConfig(alicePrivate));
        FakeRadio radio(node);
        connectTo(radio);

        const std::optional<QByteArray> cached = row(u"config.security"_s);
        ASSERT_TRUE(cached);
        const auto stripped = proto::tryFromBuffer<meshtastic::Config>(*cached);
        ASSERT_TRUE(stripped);
        EXPECT_TRUE(stripped->security().private_key().empty());
        EXPECT_EQ(secure().entries.value(PrivateKeyVault::entryName(radioA)), alicePrivate);

        EXPECT_TRUE(securityKeyIs(alicePrivate));
        EXPECT_TRUE(security().value()->security().serial_enabled());
        EXPECT_TRUE(waitFor(nodePrivateKeyProvider,
            [](const auto& v) { return v.hasValue() && v.value() == alicePrivate; }));

        // No entry is an answer: the section comes without a key.
        secure().entries.clear();
        meshtastic::Config other = *stripped;
        other.mutable_security()->set_serial_enabled(false);
        store(u"config.security"_s, proto::toBuffer(other));
        EXPECT_TRUE(securityKeyIs(QByteArray()));
        EXPECT_TRUE(waitFor(
            nodePrivateKeyProvider, [](const auto& v) { return v.hasValue() && !v.value(); }));
    }

    // A keychain that cannot be read is an error, never a section without its key; it is asked
    // again once the keychain answers.
    TEST_F(ConfigProvidersKeyTest, UnreadableKeychainIsAnError)
    {
        prepare();
        secure().entries.insert(PrivateKeyVault::entryName(0), alicePrivate);
        secure().failWith = SecureStoreError::Reason::Locked;
        store(u"config.security"_s, proto::toBuffer(securityConfig(QByteArray())));
        const QString text
            = u"Не удалось прочитать закрытый ключ ноды: Защищённое хранилище заблокировано"_s;
        EXPECT_TRUE(waitFor(configProvider(u"security"_s),
            [&](const auto& v) { return v.hasError() && !v.hasValue() && v.errorText() == text; }));
        EXPECT_TRUE(waitFor(nodePrivateKeyProvider, [&](const auto& v) { return v.hasError(); }));

        // Unrelated writes leave it; the keychain answering again (here for another entry)
        // brings the section.
        store(u"config.lora"_s, proto::toBuffer(meshtastic::Config()));
        secure().failWith.reset();
        ASSERT_TRUE(test::runTask(secure().write(u"other"_s, "x")).finished);
        EXPECT_TRUE(securityKeyIs(alicePrivate));
    }

    // A row cached with its key is moved once: the key is stored first, then the row is
    // rewritten without it. Later writes to the cache do not reach the keychain again.
    TEST_F(ConfigProvidersKeyTest, LegacyRowIsMovedOnce)
    {
        prepare();
        const QByteArray legacy = proto::toBuffer(securityConfig(alicePrivate));
        store(u"config.security"_s, legacy);
        EXPECT_TRUE(securityKeyIs(alicePrivate));
        ASSERT_TRUE(test::waitUntil([&] { return row(u"config.security"_s) != legacy; }));
        const auto stripped = proto::tryFromBuffer<meshtastic::Config>(*row(u"config.security"_s));
        ASSERT_TRUE(stripped);
        EXPECT_TRUE(stripped->security().private_key().empty());
        EXPECT_EQ(stripped->security().public_key(), alicePublic.toStdString());
        EXPECT_EQ(secure().entries.value(PrivateKeyVault::entryName(0)), alicePrivate);
        EXPECT_TRUE(securityKeyIs(alicePrivate));

        // Moved: an unrelated write no longer reads the (now locked) keychain.
        secure().failWith = SecureStoreError::Reason::Locked;
        store(u"config.lora"_s, proto::toBuffer(meshtastic::Config()));
        store(u"config.device"_s, proto::toBuffer(meshtastic::Config()));
        ASSERT_TRUE(waitFor(
            configProvider(u"device"_s), [](const auto& v) { return v.hasValue() && v.value(); }));
        EXPECT_FALSE(security().hasError());
        EXPECT_TRUE(securityKeyIs(alicePrivate));
    }

    // The radio's new security section arrives while an old row's key is being moved: whichever
    // keychain write completes last, the newest key ends up in the keychain, the row and the
    // section (the next save would push an older one to the radio).
    TEST_F(ConfigProvidersKeyTest, TheNewestKeyWinsWhateverOrderTheKeychainAnswersIn)
    {
        // RFC 7748, section 6.1: Bob's key, newer than Alice's in the old row, with its own
        // public key as a radio reports it. (With Alice's public key the two sections would
        // differ only in the key, so their rows without it would be the same, and the section,
        // which is read again when its row changes, would show whichever key the keychain held
        // when the move's row was stored.)
        const QByteArray newer = QByteArray::fromHex(
            "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
        const QByteArray newerPublic = QByteArray::fromHex(
            "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
        const struct {
            const char* name;
            // The router starts before the old row is loaded (else after).
            bool routerFirst;
        } cases[] = { { "move first, newest write lands first", false },
            { "router first, oldest write lands first", true } };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            makeContainer();
            prepare();
            const QString entry = PrivateKeyVault::entryName(0);
            secure().entries.clear();
            secure().holdWrites = true;
            store(u"config.security"_s, proto::toBuffer(securityConfig(alicePrivate)));

            ProviderSubscription watching;
            const auto watch = [&] {
                watching = container->listen(
                    configProvider(u"security"_s), [](const auto&) {}, true);
            };
            meshtastic::FromRadio section;
            *section.mutable_config() = securityConfig(newer, newerPublic);
            PacketRouter router(*database(), secure());
            std::shared_ptr<test::TaskOutcome> routing;
            const auto route = [&] { routing = test::startTask(router.handle(section)); };
            if (c.routerFirst) {
                route();
                ASSERT_TRUE(test::waitUntil([&] { return secure().pendingWrites.size() == 1; }));
                watch();
            } else {
                watch();
                ASSERT_TRUE(test::waitUntil([&] { return secure().pendingWrites.size() == 1; }));
                route();
            }
            // Time for a second write to start, where one can.
            test::waitUntil([&] { return secure().pendingWrites.size() == 2; }, 300ms);

            // The write of the old key lands last: in the first case it was issued first, in the
            // second last.
            ASSERT_TRUE(test::waitUntil([&] {
                if (!secure().pendingWrites.isEmpty())
                    secure().completeWrite(c.routerFirst ? 0 : secure().pendingWrites.size() - 1);
                return routing->finished && secure().pendingWrites.isEmpty();
            }));
            EXPECT_EQ(test::errorText(*routing), u"<no error>"_s);
            EXPECT_TRUE(securityKeyIs(newer));
            EXPECT_EQ(secure().entries.value(entry), newer);
            const auto cached = proto::tryFromBuffer<meshtastic::Config>(
                row(u"config.security"_s).value_or(QByteArray()));
            ASSERT_TRUE(cached);
            EXPECT_TRUE(cached->security().private_key().empty());
            // Settled: nothing writes the keychain again.
            QCoreApplication::processEvents();
            EXPECT_TRUE(secure().pendingWrites.isEmpty());
            EXPECT_EQ(secure().entries.value(entry), newer);
        }
    }

    // When the key cannot be stored, the row keeps it: nothing is lost, the section still has
    // its key, the journal says why, and the move is tried again later.
    TEST_F(ConfigProvidersKeyTest, LegacyRowStaysWhenTheKeyCannotBeStored)
    {
        prepare();
        const QByteArray legacy = proto::toBuffer(securityConfig(alicePrivate));
        store(u"config.security"_s, legacy);
        secure().failWith = SecureStoreError::Reason::NoService;
        EXPECT_TRUE(securityKeyIs(alicePrivate));
        ASSERT_TRUE(test::waitUntil([&] {
            return journalTexts().contains(
                u"Закрытый ключ ноды не перенесён в защищённое хранилище: Не удалось сохранить "
                "закрытый ключ ноды: "_s
                + SecureStoreError::textFor(SecureStoreError::Reason::NoService));
        }));
        EXPECT_EQ(row(u"config.security"_s), legacy);
        EXPECT_TRUE(secure().entries.isEmpty());

        secure().failWith.reset();
        container->invalidate(configProvider(u"security"_s));
        EXPECT_TRUE(securityKeyIs(alicePrivate));
        EXPECT_TRUE(test::waitUntil([&] { return row(u"config.security"_s) != legacy; }));
        EXPECT_EQ(secure().entries.value(PrivateKeyVault::entryName(0)), alicePrivate);
    }

    // Without a secure store on the platform: the security section and the key backups are
    // errors, the other sections work.
    TEST_F(ConfigProvidersTest, WithoutASecureStore)
    {
        prepare();
        store(u"config.security"_s, proto::toBuffer(securityConfig(QByteArray())));
        EXPECT_TRUE(waitFor(configProvider(u"security"_s), [](const auto& v) {
            return v.hasError()
                && v.errorText()
                == u"Хранилище ключей недоступно — закрытый ключ ноды не прочитан"_s;
        }));
        const std::shared_ptr<KeyBackupStore> backups = container->read(keyBackupStoreProvider);
        QList<KeyBackup> all;
        const test::TaskOutcome outcome = test::runTask(test::storeResult(backups->all(), &all));
        EXPECT_EQ(test::errorText(outcome),
            SecureStoreError::textFor(SecureStoreError::Reason::NoService));
        EXPECT_FALSE(container->read(adminSettingsProvider).keyVault());
    }

    // The same round trip, and the key backups, against gnome-keyring.
    class ConfigProvidersKeychainTest : public ConfigProvidersTest {
    protected:
        void SetUp() override
        {
            if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
                GTEST_SKIP() << "the keychain runs only under scripts/test";
            keychain = new KeychainSecureStore(
                u"Korvane Mesh config test %1"_s.arg(QCoreApplication::applicationPid()));
            services.registerSecureStore(std::unique_ptr<SecureStore>(keychain));
            container.reset();
            container = std::make_unique<ProviderContainer>();
            container->overrideValue(appPathsProvider, AppPaths::under(root));
            container->overrideValue(timeSourceProvider, static_cast<Clock*>(&clock));
            container->overrideValue(platformServicesProvider, &services);
        }
        void TearDown() override
        {
            if (!keychain)
                return;
            for (const QString& name : { PrivateKeyVault::entryName(radioA),
                     KeyBackupStore::entryName(radioA), KeyBackupStore::indexName() })
                test::runTask(keychain->remove(name), 20s);
        }

        PlatformServices services;
        KeychainSecureStore* keychain = nullptr;
    };

    TEST_F(ConfigProvidersKeychainTest, SecurityAndBackupsRoundTrip)
    {
        prepare();
        test::FakeNode node = test::FakeNode::standard();
        node.configs.append(securityConfig(alicePrivate));
        FakeRadio radio(node);
        const auto link = session();
        test::startTask(link->connect(radio.target(clock)));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
                    && row(u"config.security"_s);
            },
            20s));
        EXPECT_TRUE(waitFor(configProvider(u"security"_s), [](const auto& v) {
            return v.hasValue() && v.value()
                && QByteArray::fromStdString(v.value()->security().private_key()) == alicePrivate;
        }));

        const std::shared_ptr<KeyBackupStore> backups = container->read(keyBackupStoreProvider);
        std::optional<KeyBackup> saved;
        ASSERT_FALSE(test::runTask(
            test::storeResult(
                backups->save(radioA, SecurityKey::encode(alicePrivate), u"Base"_s), &saved),
            20s)
                         .error);
        ASSERT_TRUE(saved);
        QList<KeyBackup> all;
        ASSERT_FALSE(test::runTask(test::storeResult(backups->all(), &all), 20s).error);
        EXPECT_EQ(all, QList<KeyBackup> { *saved });
        EXPECT_FALSE(test::runTask(backups->remove(radioA), 20s).error);
        ASSERT_FALSE(test::runTask(test::storeResult(backups->all(), &all), 20s).error);
        EXPECT_TRUE(all.isEmpty());
    }

} // namespace
} // namespace korvane
