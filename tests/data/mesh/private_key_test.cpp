/*
 * Feeds radio messages through the packet router and then searches what they left behind for the
 * node's private key: the cached config row, the secure store's entries, the database files, the
 * Qt log and the radio journal. Sections come from securityConfig, are read back with
 * cachedSecurity, and byte searches go through containsKey. Order matters in these tests: the log
 * capture must exist before the first message is routed, and the node database is closed before
 * its files are read. The last test repeats the core check against a real keychain instead of the
 * in-memory store.
 */
#include "router_fixture.h"

#include "core/radio/journal.h"
#include "core/radio/radio_session.h"
#include "data/settings/keychain_secure_store.h"
#include "data/settings/private_key_vault.h"
#include "data/settings/secure_store_error.h"

#include "support/fake_radio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using namespace test;

    // A key no other byte string of the tests resembles.
    QByteArray privateKey()
    {
        QByteArray key;
        // The bytes run from 0xa0 to 0xbf (0xa0 + 31). None of them is ASCII, so a hit for the raw
        // key cannot come from ordinary readable text.
        for (int i = 0; i < 32; ++i)
            key.append(char(0xa0 + i));
        return key;
    }

    // Fills other fields beside the key, so that comparing whole serialized sections also shows a
    // field lost while the key was taken out. An empty key leaves private_key at its proto3
    // default, which is not serialized, so the section looks like one sent without a key.
    meshtastic::Config securityConfig(const QByteArray& key)
    {
        meshtastic::Config config;
        auto* security = config.mutable_security();
        security->set_public_key(std::string(32, 'P'));
        security->set_private_key(key.toStdString());
        security->add_admin_key(std::string(32, 'A'));
        security->add_admin_key(std::string(32, 'B'));
        security->set_serial_enabled(true);
        security->set_packet_signature_policy(
            meshtastic::Config::SecurityConfig::PACKET_SIGNATURE_POLICY_STRICT);
        return config;
    }

    // The forms a key could take in a text or a file.
    QList<QByteArray> keyForms(const QByteArray& key)
    {
        // A byte search is exact, so each encoding needs its own entry, hex even one per letter
        // case. For 32 bytes standard Base64 gives 44 characters ending in one "="; the URL form
        // has 43 and writes "-" and "_" where the standard one has "+" and "/".
        return { key, key.toHex(), key.toHex().toUpper(), key.toBase64(),
            key.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) };
    }

    // The key must not be empty: an empty byte string is found in any haystack, and the result
    // would be true whatever was searched.
    bool containsKey(const QByteArray& haystack, const QByteArray& key)
    {
        for (const QByteArray& form : keyForms(key)) {
            if (haystack.contains(form))
                return true;
        }
        return false;
    }

    // Everything the files of a folder hold, the database's journal and WAL files included.
    QByteArray filesIn(const QString& folder)
    {
        QByteArray all;
        // Only the folder's own level is listed, without subfolders. The test folder holds the
        // application database as well as the node's, so both are searched.
        for (const QString& name : QDir(folder).entryList(QDir::Files)) {
            QFile file(QDir(folder).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    // Collects every Qt log message of the process while alive.
    class LogCapture {
    public:
        // Qt takes a plain function pointer as its handler, which is why the state is static. Keep
        // one capture alive at a time: a second one would store handle() itself as the previous
        // handler, and handle() would then call itself without end.
        LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
        ~LogCapture() { qInstallMessageHandler(s_previous); }
        static QByteArray text()
        {
            // Qt may call the handler from any thread that logs, so the text is copied out under
            // the same mutex that guards the appends.
            QMutexLocker lock(&s_mutex);
            return s_text;
        }

    private:
        static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
        {
            {
                // The inner block releases the mutex before the message is passed on. QMutex is
                // not recursive, so a previous handler that called text() would otherwise
                // deadlock.
                QMutexLocker lock(&s_mutex);
                s_text += text.toUtf8() + '\n';
            }
            if (s_previous)
                s_previous(type, context, text);
        }
        static inline QtMessageHandler s_previous = nullptr;
        static inline QMutex s_mutex;
        // Never cleared, so text() also returns what earlier captures in the same process
        // collected.
        static inline QByteArray s_text;
    };

    class PrivateKeyTest : public RouterFixture {
    protected:
        // A missing row is recorded as a failure and an empty Config is returned. That failure is
        // essential, because an empty Config has no private key either and would satisfy the
        // checks that the key is absent.
        meshtastic::Config cachedSecurity()
        {
            const std::optional<ConfigBlob> row = await(m_db->configBlob(u"config.security"_s));
            if (!row) {
                ADD_FAILURE() << "no cached security section";
                return {};
            }
            return proto::fromBuffer<meshtastic::Config>(row->data());
        }
    };

    TEST(PrivateKeyVaultNames, EntriesCannotBeMistakenForKeyBackups)
    {
        EXPECT_EQ(PrivateKeyVault::entryName(0), u"nodeKey.0"_s);
        // The number is written in unsigned decimal: 0x1234abcd is 305441741. The next case, the
        // largest 32-bit value, would turn into -1 if it passed through a signed int.
        EXPECT_EQ(PrivateKeyVault::entryName(0x1234abcd), u"nodeKey.305441741"_s);
        EXPECT_EQ(PrivateKeyVault::entryName(4294967295u), u"nodeKey.4294967295"_s);
        EXPECT_FALSE(PrivateKeyVault::entryName(42).startsWith(u"keyBackup."_s));
    }

    // The cache keeps the section without its private key, every other field as sent; the key
    // lives only in the secure store, under the own node's entry, and nowhere in the database
    // files or the log. A later section without a key removes the entry.
    TEST_F(PrivateKeyTest, SecuritySectionKeepsItsKeyOnlyInTheSecureStore)
    {
        LogCapture log;
        // The own number has to be known before the section arrives, or the key is filed under
        // node 0. Each routeOk builds a new PacketRouter, so the number must outlive the router
        // that received it.
        routeOk(myInfo(ownNum));
        const QByteArray key = privateKey();
        const meshtastic::Config sent = securityConfig(key);
        routeOk(configMessage(sent));

        meshtastic::Config expected = sent;
        expected.mutable_security()->clear_private_key();
        const meshtastic::Config cached = cachedSecurity();
        // Comparing the serialized bytes covers the whole section at once, including the order and
        // number of the admin keys.
        EXPECT_EQ(cached.SerializeAsString(), expected.SerializeAsString());
        EXPECT_TRUE(cached.security().private_key().empty());
        // The whole map is compared, so an additional entry under another name fails the test too.
        EXPECT_EQ(m_store.entries,
            (QMap<QString, QByteArray> { { PrivateKeyVault::entryName(ownNum), key } }));

        // Written, closed, and read back from disk.
        await(m_db->close());
        EXPECT_FALSE(containsKey(filesIn(m_dir.path()), key));
        EXPECT_FALSE(containsKey(log.text(), key));

        // routeOk and cachedSecurity both work through m_db, so the closed object is replaced
        // before the next message is routed.
        m_db = AppDatabase::forNode(ownNum, *m_app);
        routeOk(configMessage(securityConfig(QByteArray())));
        EXPECT_TRUE(m_store.entries.isEmpty());
        EXPECT_TRUE(cachedSecurity().security().private_key().empty());
        // The public key shows that the row still holds a full section and was not simply dropped
        // along with the key.
        EXPECT_EQ(cachedSecurity().security().public_key(), std::string(32, 'P'));
    }

    // Before the radio reported its number the entry belongs to node 0.
    TEST_F(PrivateKeyTest, KeyBeforeTheOwnNumberGoesToNodeZero)
    {
        routeOk(configMessage(securityConfig(privateKey())));
        EXPECT_EQ(m_store.entries.keys(), QStringList { u"nodeKey.0"_s });
    }

    // A secure store that fails never loses a key: the stored entry and the cached row stay as
    // they were, and the message fails with a readable reason.
    TEST_F(PrivateKeyTest, SecureStoreFailureKeepsWhatWasStored)
    {
        routeOk(myInfo(ownNum));
        const QByteArray key = privateKey();
        routeOk(configMessage(securityConfig(key)));
        // The cached data has no key in it, so a row rewritten by either case below would hold the
        // same bytes. Only the updated column can give such a rewrite away.
        const QStringList row = rows(u"SELECT hex(data), updated FROM config_blobs"_s);
        const QMap<QString, QByteArray> entries = m_store.entries;

        // The first case makes storing fail and the second makes removal fail. The expected text
        // joins what was attempted with the store's reason, so both halves differ between the
        // cases.
        const struct {
            const char* name;
            SecureStoreError::Reason reason;
            QByteArray sentKey;
            QString error;
        } cases[] = {
            { "new key, locked", SecureStoreError::Reason::Locked, QByteArray(32, 'n'),
                u"Не удалось сохранить закрытый ключ ноды: Защищённое хранилище заблокировано"_s },
            { "no key, no service", SecureStoreError::Reason::NoService, QByteArray(),
                u"Не удалось удалить закрытый ключ ноды: Защищённое хранилище недоступно: служба "
                "секретов не отвечает"_s },
        };
        // The test clock stands still by itself. Without this step a rewritten row would get the
        // same time as before and go unnoticed.
        m_clock.advance(std::chrono::minutes(5));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            m_store.failWith = c.reason;
            EXPECT_EQ(route(configMessage(securityConfig(c.sentKey))), c.error);
            // The same section can also arrive as an admin response from the own node. That path
            // must report the same error and leave the same state as the direct config message.
            meshtastic::AdminMessage admin;
            *admin.mutable_get_config_response() = securityConfig(c.sentKey);
            EXPECT_EQ(
                route(packet(ownNum, meshtastic::ADMIN_APP, proto::toBuffer(admin))), c.error);
            EXPECT_EQ(rows(u"SELECT hex(data), updated FROM config_blobs"_s), row);
            EXPECT_EQ(m_store.entries, entries);
        }
        // Once the store works again, the section that failed before is accepted and its key
        // replaces the old one, so a failure does not block a later attempt.
        m_store.failWith.reset();
        routeOk(configMessage(securityConfig(QByteArray(32, 'n'))));
        EXPECT_EQ(m_store.entries.value(PrivateKeyVault::entryName(ownNum)), QByteArray(32, 'n'));
    }

    // The whole road: a radio's handshake over TCP, every message routed in arrival order, one
    // at a time. The own key never reaches the journal, its file lines or the database files.
    TEST_F(PrivateKeyTest, HandshakeOfARadioIsRoutedWithoutLeakingTheKey)
    {
        const QByteArray key = privateKey();
        FakeRadio radio;
        radio.node().configs << securityConfig(key);
        radio.node().addNeighbours(20);
        Journal journal;
        QStringList fileLines;
        journal.setFileSink([&](const JournalLine& line) { fileLines << line.fileLine(); });
        RadioSession session(journal);
        QList<meshtastic::FromRadio> inbox;
        // The slot only queues. If it routed here, a message arriving while routeOk waits could
        // start before the one ahead of it had finished.
        QObject::connect(&session, &RadioSession::packets, &session,
            [&](const meshtastic::FromRadio& message) { inbox << message; });
        LogCapture log;

        // Routes what has arrived, strictly one message after the other.
        auto drain = [&] {
            // The list is checked again after each message, so whatever arrives while one is being
            // routed is handled in the same call, in order.
            while (!inbox.isEmpty())
                routeOk(inbox.takeFirst());
        };
        // Started without waiting for its end, because messages must be routed while the handshake
        // is still running. The outcome is checked on the last line of the test.
        const auto connected = startTask(session.connect(radio.target()));
        ASSERT_TRUE(waitUntil([&] {
            drain();
            return session.state() == RadioState::ready && inbox.isEmpty();
        }));
        drain();

        meshtastic::FromRadio heard;
        *heard.mutable_packet() = textPacket(0x10000005, u"Как слышно?"_s);
        // textPacket puts its packet on slot 0. Slot 1 is the named channel, so the stored row
        // below must carry that channel's key.
        heard.mutable_packet()->set_channel(1);
        radio.send(heard);
        ASSERT_TRUE(waitUntil([&] {
            drain();
            return !rows(u"SELECT body FROM messages"_s).isEmpty();
        }));

        EXPECT_EQ(rows(u"SELECT my_node_num, reboot_count, firmware_version FROM my_node"_s),
            QStringList { u"305441741|3|2.5.0.fake"_s });
        // The 20 neighbours added above and the own node.
        EXPECT_EQ(text(u"SELECT count(*) FROM nodes WHERE on_radio = 1"_s), u"21"_s);
        // The metadata came before the node list, when the own node had no row to copy the
        // version to; the my-node row has it.
        EXPECT_EQ(rows(u"SELECT long_name, firmware_version FROM nodes WHERE num = 305441741"_s),
            QStringList { u"Base|NULL"_s });
        EXPECT_EQ(text(u"SELECT count(*) FROM nodes WHERE first_heard IS NULL"_s), u"0"_s);
        EXPECT_EQ(column(u"SELECT key FROM config_blobs ORDER BY key"_s),
            (QStringList {
                u"config.device"_s, u"config.lora"_s, u"config.security"_s, u"module.mqtt"_s }));
        // The column name is quoted because INDEX is an SQL keyword. Role 1 is the primary
        // channel, here without a name, and role 2 a secondary one.
        EXPECT_EQ(rows(u"SELECT \"index\", name, role FROM channels ORDER BY \"index\""_s),
            (QStringList { u"0||1"_s, u"1|Дача|2"_s }));
        // 268435461 is 0x10000005 in decimal, and the channel key is the lower-case form of the
        // channel's name.
        EXPECT_EQ(rows(u"SELECT from_num, channel_key, body FROM messages"_s),
            QStringList { u"268435461|дача|Как слышно?"_s });
        EXPECT_TRUE(cachedSecurity().security().private_key().empty());
        EXPECT_EQ(m_store.entries.value(PrivateKeyVault::entryName(ownNum)), key);

        // The session ends before the journal is read, so lines written while disconnecting are
        // searched as well.
        runTask(session.disconnect(true));
        await(m_db->close());
        QByteArray journalText;
        for (const JournalLine& line : journal.lines())
            journalText += line.text().toUtf8() + '\n' + line.fileText().toUtf8() + '\n';
        EXPECT_FALSE(containsKey(journalText, key));
        EXPECT_FALSE(containsKey(fileLines.join(u'\n').toUtf8(), key));
        EXPECT_FALSE(containsKey(log.text(), key));
        EXPECT_FALSE(containsKey(filesIn(m_dir.path()), key));
        EXPECT_TRUE(connected->finished);
    }

    // The same protection against the desktop's real keychain (gnome-keyring on a private
    // session bus, started by scripts/test).
    TEST_F(PrivateKeyTest, RealKeychainHoldsAndForgetsTheKey)
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "DBUS_SESSION_BUS_ADDRESS is not set: the keychain test service runs "
                            "only under scripts/test";
        // The process id in the service name keeps entries of parallel or earlier runs apart from
        // this one.
        KeychainSecureStore keychain(
            u"Korvane Mesh router test %1"_s.arg(QCoreApplication::applicationPid()));
        // The fixture's route() is tied to the in-memory store, so this test builds its own router
        // around the keychain. Unlike route(), it returns "<no error>" on success, not an empty
        // text.
        auto routeWith = [&](const meshtastic::FromRadio& message) {
            PacketRouter router(*m_db, keychain);
            return errorText(runTask(router.handle(message), std::chrono::seconds(20)));
        };
        // The outer optional is empty when the read failed, the inner one when the read worked but
        // found no entry. A keychain that does not answer therefore cannot pass for one that has
        // forgotten the key.
        auto stored = [&]() -> std::optional<std::optional<QByteArray>> {
            std::optional<QByteArray> value;
            const TaskOutcome outcome
                = runTask(storeResult(keychain.read(PrivateKeyVault::entryName(ownNum)), &value),
                    std::chrono::seconds(20));
            if (errorText(outcome) != u"<no error>"_s)
                return std::nullopt;
            return value;
        };
        ASSERT_EQ(routeWith(myInfo(ownNum)), u"<no error>"_s);
        const QByteArray key = privateKey();
        ASSERT_EQ(routeWith(configMessage(securityConfig(key))), u"<no error>"_s);
        EXPECT_EQ(stored(), std::optional<std::optional<QByteArray>>(key));
        EXPECT_TRUE(cachedSecurity().security().private_key().empty());

        ASSERT_EQ(routeWith(configMessage(securityConfig(QByteArray()))), u"<no error>"_s);
        EXPECT_EQ(stored(), std::optional<std::optional<QByteArray>>(std::optional<QByteArray>()));
    }

} // namespace
} // namespace korvane
