/*
 * Checks key backups at three levels: one record, the file that carries a list of them, and the
 * secure store that keeps one per node. Records are made from a private key, and the public key is
 * derived from it, so a key pair cannot disagree with itself. Files wrap the records' JSON in a
 * format name and a version. The store keeps each record in its own entry plus an index of node
 * numbers, and its asynchronous calls are run to completion through the fixture. Published test
 * keys make the derived values checkable.
 */
#include "data/settings/key_backup.h"
#include "data/settings/key_backup_file.h"
#include "data/settings/key_backup_format_error.h"
#include "data/settings/key_backup_store.h"
#include "data/settings/secure_store_error.h"
#include "data/settings/security_key.h"

#include "core/async/virtual_clock.h"
#include "core/common/error.h"
#include "core/common/file_error.h"

#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    // RFC 7748, section 6.1: Alice's key pair.
    const QString alicePrivate = SecurityKey::encode(
        QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    // Because this value is published together with the private key, comparing with it tests the
    // derivation itself and not merely that two calls agree.
    const QString alicePublic = SecurityKey::encode(
        QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    // Bob's private key of the same section.
    const QString bobPrivate = SecurityKey::encode(
        QByteArray::fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    const QString bobPublic = SecurityKey::encode(
        QByteArray::fromHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
    // Valid Base64 of the wrong length: 31 bytes where a key has 32. It reaches the length check,
    // which a garbled text would not.
    const QString shortKey = QString::fromLatin1(QByteArray(31, 'k').toBase64());

    // UTC: a local value made before the test main pins the zone would move with it.
    const QDateTime madeAt = QDateTime::fromMSecsSinceEpoch(1717243200123LL, Qt::UTC);

    QByteArray record(const QString& members) { return (u"{"_s + members + u"}"_s).toUtf8(); }

    // A record with every member, `override` members replacing or adding to them.
    QByteArray fullRecord(
        const QString& num = u"3735928559"_s, const QString& time = u"1717243200123"_s)
    {
        // The members stand in the same order and spacing as toJson writes them, because the
        // reading test compares the two byte for byte.
        return record(
            u"\"num\":%1,\"pub\":\"%2\",\"priv\":\"%3\",\"time\":%4,\"name\":\"Base\""_s.arg(
                num, alicePublic, alicePrivate, time));
    }

    TEST(KeyBackupTest, MakesRecordsWithTheDerivedPublicKeyAndLabelsThem)
    {
        // 0xdeadbeef is above the signed 32-bit range. It has to appear as 3735928559 in the JSON
        // and as eight hex digits in the label, not as a negative number.
        const std::optional<KeyBackup> named
            = KeyBackup::make(0xdeadbeef, alicePrivate, u"Base"_s, madeAt);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->pub(), alicePublic);
        EXPECT_EQ(named->label(), u"Base (!deadbeef)"_s);
        EXPECT_EQ(QString::fromUtf8(named->toJson()),
            (u"{\"num\":3735928559,\"pub\":\"%1\",\"priv\":\"%2\",\"time\":1717243200123,"
             "\"name\":\"Base\"}"_s)
                .arg(alicePublic, alicePrivate));

        // A missing name leaves the member out of the JSON entirely. The label is then just the
        // node id padded to eight digits, and an empty name gives the same label.
        const std::optional<KeyBackup> unnamed = KeyBackup::make(1, alicePrivate, {}, madeAt);
        ASSERT_TRUE(unnamed);
        EXPECT_FALSE(unnamed->toJson().contains("name"));
        EXPECT_EQ(unnamed->label(), u"(!00000001)"_s);
        EXPECT_EQ(KeyBackup::make(1, alicePrivate, u""_s, madeAt)->label(), u"(!00000001)"_s);

        // Even a valid key followed by one space is refused, so key text is not trimmed before
        // decoding.
        for (const QString& bad : { shortKey, QString(), u"not a key"_s, alicePrivate + u" "_s }) {
            SCOPED_TRACE(bad.toStdString());
            EXPECT_FALSE(KeyBackup::make(1, bad, {}, madeAt));
        }
    }

    TEST(KeyBackupTest, ReadsRecordsStrictlyAndDerivesThePublicKey)
    {
        const std::optional<KeyBackup> read = KeyBackup::fromJson(fullRecord());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->num(), 0xdeadbeefU);
        EXPECT_EQ(read->priv(), alicePrivate);
        EXPECT_EQ(read->time().toMSecsSinceEpoch(), 1717243200123LL);
        EXPECT_EQ(read->name(), u"Base"_s);
        EXPECT_EQ(read->toJson(), fullRecord());

        // Whatever "pub" the record says, or none, the key pair stays one pair.
        for (const QString& pub : { u"\"pub\":\"%1\","_s.arg(bobPublic), QString() }) {
            // arg() belongs to the literal on its right only, so the text already in pub is joined
            // on unchanged.
            const std::optional<KeyBackup> backup = KeyBackup::fromJson(
                record(pub + u"\"num\":1,\"priv\":\"%1\",\"time\":0"_s.arg(alicePrivate)));
            ASSERT_TRUE(backup);
            EXPECT_EQ(backup->pub(), alicePublic);
            EXPECT_FALSE(backup->name());
        }

        struct Case {
            const char* what;
            QByteArray text;
        };
        const QString priv = alicePrivate;
        // Each row breaks one thing, so a refusal can be traced to it. Integers must be written as
        // integers: 1.0 and 1e3 are refused although their values are whole. The last time value
        // fits in 64 bits but lies beyond what a date can represent. A wrong "pub" string is
        // ignored, yet a "pub" that is not a string refuses the record.
        const Case refused[] = {
            { "not JSON", "{\"num\":1," },
            { "malformed UTF-8", "{\"num\":1,\"priv\":\"\xff\xfe\",\"time\":0}" },
            { "an array", "[1]" },
            { "31-byte key", record(u"\"num\":1,\"priv\":\"%1\",\"time\":0"_s.arg(shortKey)) },
            { "no key", record(u"\"num\":1,\"time\":0"_s) },
            { "key not a string", record(u"\"num\":1,\"priv\":5,\"time\":0"_s) },
            { "num real", fullRecord(u"1.0"_s) },
            { "num exponent", fullRecord(u"1e3"_s) },
            { "num negative", fullRecord(u"-1"_s) },
            { "num over 32 bits", fullRecord(u"4294967296"_s) },
            { "num text", fullRecord(u"\"1\""_s) },
            { "time real", fullRecord(u"1"_s, u"1.5"_s) },
            { "time missing", record(u"\"num\":1,\"priv\":\"%1\""_s.arg(priv)) },
            { "time out of range", fullRecord(u"1"_s, u"9223372036854775807"_s) },
            { "pub not a string",
                record(u"\"num\":1,\"pub\":1,\"priv\":\"%1\",\"time\":0"_s.arg(priv)) },
            { "name not a string",
                record(u"\"num\":1,\"priv\":\"%1\",\"time\":0,\"name\":[]"_s.arg(priv)) },
        };
        for (const Case& c : refused) {
            SCOPED_TRACE(c.what);
            EXPECT_FALSE(KeyBackup::fromJson(c.text));
        }
        // 4294967295 is the largest node number, one below the refused 4294967296, so the limit is
        // tested from both sides.
        EXPECT_TRUE(KeyBackup::fromJson(fullRecord(u"4294967295"_s)));
    }

    // --- the key file

    QByteArray keyFile(const QString& version, const QString& keys)
    {
        // A null string leaves its member out, while any other text is inserted as raw JSON. That
        // lets a row supply a quoted or fractional version.
        QString text = u"{\"format\":\"korvane-mesh-keys\""_s;
        if (!version.isNull())
            text += u",\"version\":"_s + version;
        if (!keys.isNull())
            text += u",\"keys\":"_s + keys;
        return (text + u"}"_s).toUtf8();
    }

    // Turns the outcome into text, with a prefix for the error type, so the table can compare type
    // and message in one string. A successful decode gives a text that no failure row expects.
    QString decodeFailure(QByteArrayView bytes)
    {
        try {
            KeyBackupFile::decode(bytes);
        } catch (const KeyBackupFormatError& error) {
            return u"format: "_s + error.message();
        } catch (const Error& error) {
            return u"other: "_s + error.message();
        }
        return u"<decoded>"_s;
    }

    TEST(KeyBackupFileTest, DecodeTable)
    {
        const QString good = QString::fromUtf8(fullRecord());
        const QString notKeyFile = u"format: Файл не похож на резервную копию ключа"_s;
        const QString newer = u"format: Файл сохранён более новой версией приложения"_s;
        const QString noKeys = u"format: В файле нет ключей"_s;
        struct Case {
            const char* what;
            QByteArray bytes;
            QString failure; // empty: decodes
            int keys = 0;
        };
        // Version 0 is accepted like 1, but a version that is missing or not an integer is
        // reported as a newer file, not as a damaged one. Broken records are skipped as long as
        // one good record remains; if none does, the answer is the same as for a file without
        // keys. A "keys" member that is not an array is a different error type.
        const Case cases[] = {
            { "version 1", keyFile(u"1"_s, u"["_s + good + u"]"_s), {}, 1 },
            { "version 0", keyFile(u"0"_s, u"["_s + good + u"]"_s), {}, 1 },
            { "version 2", keyFile(u"2"_s, u"["_s + good + u"]"_s), newer },
            { "version \"1\"", keyFile(u"\"1\""_s, u"["_s + good + u"]"_s), newer },
            { "version 1.0", keyFile(u"1.0"_s, u"["_s + good + u"]"_s), newer },
            { "version missing", keyFile({}, u"["_s + good + u"]"_s), newer },
            { "other format", QByteArray("{\"format\":\"other-keys\",\"version\":1,\"keys\":[]}"),
                notKeyFile },
            { "no format", QByteArray("{\"version\":1,\"keys\":[]}"), notKeyFile },
            { "not an object", QByteArray("[]"), notKeyFile },
            { "not JSON", QByteArray("korvane-mesh-keys"), notKeyFile },
            { "malformed UTF-8", QByteArray("{\"format\":\"korvane-mesh-keys\xc3\x28\"}"),
                notKeyFile },
            { "empty", QByteArray(), notKeyFile },
            { "keys missing", keyFile(u"1"_s, {}), noKeys },
            { "keys not an array", keyFile(u"1"_s, u"{}"_s),
                u"other: Список ключей в файле повреждён"_s },
            { "all broken", keyFile(u"1"_s, u"[1,\"x\",{\"num\":1}]"_s), noKeys },
            { "one good one bad", keyFile(u"1"_s, u"[{\"num\":2},"_s + good + u"]"_s), {}, 1 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.failure.isEmpty())
                EXPECT_EQ(KeyBackupFile::decode(c.bytes).size(), c.keys);
            else
                EXPECT_EQ(decodeFailure(c.bytes), c.failure);
        }
    }

    TEST(KeyBackupFileTest, EncodesIndentedAndReadsItsOwnFilesBack)
    {
        // The quote in the name has to be escaped, while Ω is written as plain UTF-8. The expected
        // text below shows both.
        const KeyBackup a = *KeyBackup::make(0xdeadbeef, alicePrivate, u"Base \"Ω\""_s, madeAt);
        // No name and a slightly different time, so the round trip also covers the absent member
        // and milliseconds.
        const KeyBackup b = *KeyBackup::make(7, bobPrivate, {}, madeAt.addMSecs(-5));
        const QByteArray one = KeyBackupFile::encode({ a });
        EXPECT_EQ(QString::fromUtf8(one),
            (u"{\n  \"format\": \"korvane-mesh-keys\",\n  \"version\": 1,\n  \"keys\": [\n"
             "    {\n      \"num\": 3735928559,\n      \"pub\": \"%1\",\n      \"priv\": \"%2\",\n"
             "      \"time\": 1717243200123,\n      \"name\": \"Base \\\"Ω\\\"\"\n    }\n  ]\n}\n"_s)
                .arg(alicePublic, alicePrivate));
        const QList<KeyBackup> back = KeyBackupFile::decode(KeyBackupFile::encode({ a, b }));
        ASSERT_EQ(back.size(), 2);
        EXPECT_EQ(back.at(0), a);
        EXPECT_EQ(back.at(1), b);
        // The public key is compared with the published one as well, since both sides of the
        // equality above come from the same derivation.
        EXPECT_EQ(back.at(1).pub(), bobPublic);
        EXPECT_EQ(KeyBackupFile::fileName(0xdeadbeef), u"meshtastic-key-deadbeef.json"_s);
        // 10 becomes 0000000a: the number is padded to eight hex digits, matching the form used in
        // labels.
        EXPECT_EQ(KeyBackupFile::fileName(10), u"meshtastic-key-0000000a.json"_s);
    }

    TEST(KeyBackupFileTest, SavesOwnerOnlyAndRefusesLargeFilesUnread)
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(KeyBackupFile::fileName(1));
        // A file that was there, readable by all, is replaced by an owner-only one.
        {
            // The inner block closes the file before save replaces it. The mode gives the owner
            // read and write, and everyone else read.
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.setPermissions(QFileDevice::Permissions(0x6644));
        }
        const KeyBackup a = *KeyBackup::make(1, alicePrivate, u"Base"_s, madeAt);
        KeyBackupFile::save(path, { a });
        struct stat status { };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The mask drops the file type bits that st_mode also carries, leaving just the
        // permissions. 0600 shows that the looser mode of the old file was not inherited.
        EXPECT_EQ(status.st_mode & 0777, 0600U);
        // No partly written file may stay behind, as it would hold the private key too.
        EXPECT_FALSE(QFileInfo::exists(path + u".part"_s));
        EXPECT_EQ(KeyBackupFile::load(path), QList<KeyBackup> { a });

        const QString big = dir.filePath(u"big.json"_s);
        {
            QFile file(big);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Sparse: 10 MB long without writing them.
            ASSERT_TRUE(file.resize(10 * 1024 * 1024));
        }
        // The two handlers separate a size refusal from a format failure. An all-zero file of this
        // size would also fail as a format error if it were parsed, so the error type shows that
        // the size was checked first.
        try {
            KeyBackupFile::load(big);
            FAIL() << "loaded";
        } catch (const KeyBackupFormatError&) {
            FAIL() << "a size refusal is not a format failure";
        } catch (const Error& error) {
            EXPECT_EQ(error.message(), u"Файл слишком большой для резервной копии ключа"_s);
        }
        EXPECT_THROW(KeyBackupFile::load(dir.filePath(u"missing.json"_s)), FileError);
        // Saving into a missing folder fails; the folders on the way are not created.
        EXPECT_THROW(KeyBackupFile::save(dir.filePath(u"no/such/folder.json"_s), { a }), FileError);
    }

    // --- the store

    class KeyBackupStoreTest : public ::testing::Test {
    protected:
        // Runs a task to its end and returns its result. A failed task leaves out empty, so the
        // caller gets a default value, which looks like "no backup" or an empty list. Tests that
        // expect a failure must therefore look at lastOutcome, which each call overwrites.
        template <class T> T run(QCoro::Task<T> task)
        {
            std::optional<T> out;
            // The task is passed as a parameter and not captured, so it is moved into the
            // coroutine's own frame. The result is written through a reference, which is valid
            // because run waits here before returning.
            auto wrapper = [](QCoro::Task<T> inner, std::optional<T>& result) -> QCoro::Task<void> {
                result = co_await std::move(inner);
            };
            lastOutcome = test::runTask(wrapper(std::move(task), out), 5s);
            EXPECT_TRUE(lastOutcome.finished);
            return out.value_or(T {});
        }
        QString failure(QCoro::Task<void> task)
        {
            return test::errorText(test::runTask(std::move(task), 5s));
        }

        test::FakeSecureStore secure;
        VirtualClock clock;
        // Declared after secure and clock because it is built from them. Members are destroyed in
        // reverse order, so the store goes before what it points to.
        KeyBackupStore store { &secure, clock };
        test::TaskOutcome lastOutcome;
    };

    TEST_F(KeyBackupStoreTest, SaveReplacesPerNodeAllListsNewestFirstDeleteRemoves)
    {
        const std::optional<KeyBackup> first = run(store.save(1, alicePrivate, u"One"_s));
        ASSERT_TRUE(first);
        // The clock moves only when told to. Without these steps all backups would carry the same
        // time and the newest-first order would not be determined.
        clock.advance(1s);
        ASSERT_TRUE(run(store.save(2, bobPrivate, u"Two"_s)));
        clock.advance(1s);
        const std::optional<KeyBackup> replaced = run(store.save(1, bobPrivate, u"One again"_s));
        ASSERT_TRUE(replaced);

        // The second save for node 1 replaces its record and adds no second number to the index.
        // The index keeps its order [1,2], while all() puts node 1 first because its backup is now
        // the newest.
        EXPECT_EQ(secure.entries.value(u"keyBackup.1"_s), replaced->toJson());
        EXPECT_EQ(secure.entries.value(u"keyBackups"_s), "[1,2]");
        QList<KeyBackup> all = run(store.all());
        ASSERT_EQ(all.size(), 2);
        EXPECT_EQ(all.at(0), *replaced);
        EXPECT_EQ(all.at(1).num(), 2U);

        EXPECT_EQ(failure(store.remove(1)), u"<no error>"_s);
        EXPECT_FALSE(secure.entries.contains(u"keyBackup.1"_s));
        EXPECT_EQ(secure.entries.value(u"keyBackups"_s), "[2]");
        // Removing a node that has no backup succeeds, so callers need not check for one
        // beforehand.
        EXPECT_EQ(failure(store.remove(99)), u"<no error>"_s);
        all = run(store.all());
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(all.at(0).num(), 2U);
    }

    TEST_F(KeyBackupStoreTest, InvalidKeysWriteNothingAndUnreadableEntriesAreSkipped)
    {
        // The key is checked before anything is stored, so a refused save leaves neither a record
        // nor an index entry.
        EXPECT_FALSE(run(store.save(1, shortKey, {})));
        EXPECT_TRUE(secure.entries.isEmpty());

        ASSERT_TRUE(run(store.save(1, alicePrivate, {})));
        // Stale and damaged entries: a number without a backup, a record with a 31-byte key,
        // an entry of another kind that the index does not name.
        secure.entries.insert(u"keyBackups"_s, "[1,2,3,\"x\",1.0]");
        secure.entries.insert(
            u"keyBackup.3"_s, record(u"\"num\":3,\"priv\":\"%1\",\"time\":0"_s.arg(shortKey)));
        secure.entries.insert(u"nodeKey.1"_s, "secret");
        // Of the five index items only the first yields a backup. 2 has no record, the record of 3
        // has a bad key, "x" is not a number, and 1.0 is a real number and so does not list node 1
        // twice.
        const QList<KeyBackup> all = run(store.all());
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(all.at(0).num(), 1U);

        // A damaged index names nothing; the next save starts a new one.
        secure.entries.insert(u"keyBackups"_s, "{oops");
        // The new index names only node 4. Node 1 is not recovered by searching the entries, so a
        // backup is listed only while the index names it.
        ASSERT_TRUE(run(store.save(4, bobPrivate, {})));
        EXPECT_EQ(secure.entries.value(u"keyBackups"_s), "[4]");
    }

    TEST_F(KeyBackupStoreTest, SavesStartedTogetherAllReachTheIndex)
    {
        std::optional<KeyBackup> a;
        std::optional<KeyBackup> b;
        std::optional<KeyBackup> c;
        // The saves are started without waiting for one another. Each has to read the index, add
        // its number and write it back; if two of them interleaved, the later write would drop the
        // other's number. The index [5,6,7] shows that none was lost and that the starting order
        // was kept.
        const auto first = test::startTask(test::storeResult(store.save(5, alicePrivate, {}), &a));
        const auto second = test::startTask(test::storeResult(store.save(6, bobPrivate, {}), &b));
        const auto third = test::startTask(test::storeResult(store.save(7, bobPrivate, {}), &c));
        ASSERT_TRUE(test::waitUntil(
            [&] { return first->finished && second->finished && third->finished; }));
        EXPECT_TRUE(a && b && c);
        EXPECT_EQ(secure.entries.value(u"keyBackups"_s), "[5,6,7]");
        EXPECT_EQ(run(store.all()).size(), 3);
    }

    TEST_F(KeyBackupStoreTest, StoreFailuresReachTheCallerAndAreNeverReadAsNoBackup)
    {
        ASSERT_TRUE(run(store.save(1, alicePrivate, {})));
        secure.failWith = SecureStoreError::Reason::Locked;
        // The returned list is ignored on purpose: it is empty after a failure too, and only the
        // outcome tells a locked store from one without backups.
        run(store.all());
        EXPECT_EQ(test::errorText(lastOutcome), u"Защищённое хранилище заблокировано"_s);
        run(store.save(2, bobPrivate, {}));
        EXPECT_EQ(test::errorText(lastOutcome), u"Защищённое хранилище заблокировано"_s);
        EXPECT_EQ(failure(store.remove(1)), u"Защищённое хранилище заблокировано"_s);
        secure.failWith.reset();
        // Once the store works again, the one backup is still there: the failed save added nothing
        // and the failed remove took nothing away.
        EXPECT_EQ(run(store.all()).size(), 1);

        // A null secure store is allowed and stands for a system without such a service. Saving
        // then fails with that reason instead of crashing or seeming to succeed.
        KeyBackupStore none(nullptr, clock);
        std::optional<KeyBackup> saved;
        const test::TaskOutcome outcome
            = test::runTask(test::storeResult(none.save(1, alicePrivate, {}), &saved));
        EXPECT_EQ(test::errorText(outcome),
            SecureStoreError::textFor(SecureStoreError::Reason::NoService));
    }

} // namespace
} // namespace korvane
