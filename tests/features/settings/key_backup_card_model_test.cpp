#include "../../app/app_fixture.h"

#include "app/config_providers.h"
#include "data/settings/key_backup_file.h"
#include "data/settings/key_backup_store.h"
#include "data/settings/secure_store_error.h"
#include "data/settings/security_key.h"
#include "data/settings/settings_form.h"
#include "data/settings/text_field_spec.h"
#include "features/settings/owner_keys/key_backup_card_model.h"
#include "features/settings/owner_keys/security_key_tiles_model.h"
#include "ui/kit/toasts.h"

#include "support/fake_file_dialogs.h"
#include "support/fake_secure_store.h"

#include <QFile>
#include <QLocale>
#include <QSignalSpy>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr quint32 keyCardOwnNum = 0x1234abcd;
    constexpr quint32 keyCardOtherNum = 0x0badcafe;
    // RFC 7748, section 6.1: Alice's private key and its public key.
    const QString keyCardAlicePrivate = u"dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo="_s;
    const QString keyCardAlicePublic = u"hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo="_s;
    // Bob's private key of the same section.
    const QString keyCardBobPrivate = u"XasIfmJKikt54X+Lg4AO5m87sSkmGLb9HC+LJ/+I4Os="_s;

    std::unique_ptr<SettingsForm> keyCardForm(const QString& privateKey)
    {
        FieldList fields;
        fields << std::make_shared<TextFieldSpec>(
            FieldBase { .key = u"privateKey"_s, .label = u"Закрытый ключ"_s }, 64);
        return std::make_unique<SettingsForm>(
            fields, QVariantMap { { u"privateKey"_s, privateKey } });
    }

    QString newestToast()
    {
        Toasts& toasts = *Toasts::instance();
        return toasts.rowCount() == 0 ? QString()
                                      : toasts.data(toasts.index(0), Toasts::TextRole).toString();
    }

    void clearKeyCardToasts()
    {
        Toasts& toasts = *Toasts::instance();
        while (toasts.rowCount() > 0)
            toasts.dismiss(toasts.data(toasts.index(0), Toasts::IdRole).toInt());
    }

    // The key cards against a container whose secure store and file dialogs are the fakes, with
    // the radio session's own number and the own node's row stood in.
    class KeyBackupCardModelTest : public test::AppFixture {
    protected:
        KeyBackupCardModelTest()
        {
            realWriter = true;
            makeContainer();
            container->overrideValue(sessionOwnNumProvider, std::optional<quint32>(keyCardOwnNum));
            container->overrideValue(
                ownNodeProvider, AsyncValue<std::optional<Node>>::data(std::nullopt));
            clearKeyCardToasts();
        }

        test::FakeSecureStore& secrets() { return *platform.secureStore; }
        test::FakeFileDialogs& dialogs() { return *platform.fileDialogs; }
        KeyBackupStore& backups() { return *container->read(keyBackupStoreProvider); }
        QList<KeyBackup> allBackups()
        {
            QList<KeyBackup> out;
            EXPECT_TRUE(test::runTask(test::storeResult(backups().all(), &out)).finished);
            return out;
        }

        // Runs `action` on the card and waits until it ended.
        static void run(KeyBackupCardModel& card, void (KeyBackupCardModel::*action)())
        {
            QSignalSpy finished(&card, &KeyBackupCardModel::actionFinished);
            (card.*action)();
            ASSERT_TRUE(finished.count() == 1 || finished.wait(5000));
        }

        // Starts `action` and waits until it asks for a pick.
        static void runToPick(KeyBackupCardModel& card, void (KeyBackupCardModel::*action)())
        {
            (card.*action)();
            ASSERT_TRUE(test::waitUntil([&] { return card.isPicking(); }));
        }

        void storeBackup(quint32 num, const QString& key, const QString& name)
        {
            std::optional<KeyBackup> saved;
            ASSERT_TRUE(test::runTask(
                test::storeResult(backups().save(num, key, std::optional<QString>(name)), &saved))
                            .finished);
            ASSERT_TRUE(saved.has_value());
        }

        QString writeFile(const QByteArray& bytes)
        {
            const QString path = dir.path() + u"/keys-%1.json"_s.arg(++m_files);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            return path;
        }

        static QByteArray keyFile(const QList<KeyBackup>& keys)
        {
            return KeyBackupFile::encode(keys);
        }

        KeyBackup backupOf(quint32 num, const QString& key, const QString& name)
        {
            return *KeyBackup::make(num, key, name, QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        }

        std::unique_ptr<SettingsForm> form = keyCardForm(keyCardAlicePrivate);
        int m_files = 0;
    };

    TEST_F(KeyBackupCardModelTest, TilesShowThePublicKeyOfTheFormsKeyAndOnlySetTheFormWhenRenewing)
    {
        SecurityKeyTilesModel tiles;
        tiles.setForm(form.get());
        ASSERT_TRUE(test::waitUntil([&] { return tiles.publicKey() == keyCardAlicePublic; }));
        EXPECT_TRUE(tiles.canCopy());
        tiles.copy();
        EXPECT_EQ(newestToast(), u"Скопировано"_s);

        // Keys the radio would not take show no public key.
        for (const QString& bad : { u"dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LA=="_s,
                 u"dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCoB"_s,
                 u" dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo="_s,
                 u"dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=\n"_s,
                 u"dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25L_o="_s, QString() }) {
            SCOPED_TRACE(bad.toStdString());
            form->set(u"privateKey"_s, bad);
            EXPECT_TRUE(tiles.publicKey().isEmpty());
            EXPECT_EQ(tiles.publicKeyText(), u"—"_s);
            EXPECT_FALSE(tiles.canCopy());
        }

        // A fresh key: 32 clamped bytes, only in the form; its public key follows.
        form->set(u"privateKey"_s, keyCardAlicePrivate);
        ASSERT_TRUE(test::waitUntil([&] { return tiles.publicKey() == keyCardAlicePublic; }));
        tiles.regenerate();
        const std::optional<QByteArray> fresh
            = SecurityKey::decode(form->value(u"privateKey"_s).toString());
        ASSERT_TRUE(fresh.has_value());
        EXPECT_EQ(quint8(fresh->at(0)) & 0x07, 0);
        EXPECT_EQ(quint8(fresh->at(31)) & 0xc0, 0x40);
        ASSERT_TRUE(test::waitUntil([&] {
            return tiles.publicKey() == SecurityKey::encode(*SecurityKey::publicOf(*fresh));
        }));
        EXPECT_TRUE(form->isDirty());
    }

    TEST_F(KeyBackupCardModelTest, RowsFollowTheOwnNumberAndTheKey)
    {
        KeyBackupCardModel card(*container);
        EXPECT_FALSE(card.isEnabled());
        card.setForm(form.get());
        EXPECT_TRUE(card.isEnabled());
        EXPECT_TRUE(card.isKeyValid());

        for (const QString& bad : { u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="_s,
                 QString(44, u'A'), u"dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25L Co="_s,
                 u"dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25L-o="_s }) {
            SCOPED_TRACE(bad.toStdString());
            form->set(u"privateKey"_s, bad);
            EXPECT_FALSE(card.isKeyValid());
            QSignalSpy finished(&card, &KeyBackupCardModel::actionFinished);
            card.store();
            card.saveToFile();
            EXPECT_TRUE(finished.isEmpty());
        }
        EXPECT_TRUE(secrets().entries.isEmpty());
        EXPECT_TRUE(dialogs().requests.isEmpty());

        container->set(sessionOwnNumProvider, std::optional<quint32>());
        EXPECT_TRUE(test::waitUntil([&] { return !card.isEnabled(); }));
    }

    TEST_F(KeyBackupCardModelTest, StoringTwiceKeepsOneEntryAndRestoreTakesTheOwnNodesNewest)
    {
        KeyBackupCardModel card(*container);
        card.setForm(form.get());
        run(card, &KeyBackupCardModel::store);
        EXPECT_EQ(newestToast(), u"Ключи надежно сохранены"_s);
        form->set(u"privateKey"_s, keyCardBobPrivate);
        clock.advance(std::chrono::minutes(1));
        run(card, &KeyBackupCardModel::store);
        QList<KeyBackup> all = allBackups();
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(all.first().priv(), keyCardBobPrivate);

        form->set(u"privateKey"_s, keyCardAlicePrivate);
        run(card, &KeyBackupCardModel::restore);
        EXPECT_EQ(form->value(u"privateKey"_s).toString(), keyCardBobPrivate);
        EXPECT_EQ(newestToast(), u"Ключ восстановлен — сохраните настройки"_s);
        // Nothing goes to the radio: the key only changed in the form.
        EXPECT_TRUE(form->isDirty());
    }

    TEST_F(KeyBackupCardModelTest, WithoutAKeychainStoreAndRestoreReportAndWriteNothing)
    {
        secrets().failWith = SecureStoreError::Reason::NoService;
        KeyBackupCardModel card(*container);
        card.setForm(form.get());
        run(card, &KeyBackupCardModel::store);
        EXPECT_TRUE(newestToast().startsWith(u"Не удалось сохранить: "_s))
            << newestToast().toStdString();
        run(card, &KeyBackupCardModel::restore);
        EXPECT_EQ(newestToast(), u"Не удалось восстановить ключи из резервной копии"_s);
        EXPECT_TRUE(secrets().entries.isEmpty());
        EXPECT_EQ(form->value(u"privateKey"_s).toString(), keyCardAlicePrivate);
    }

    TEST_F(KeyBackupCardModelTest, RestoreOfAnotherNodesBackupAsksAndDismissalChangesNothing)
    {
        KeyBackupCardModel card(*container);
        card.setForm(form.get());
        run(card, &KeyBackupCardModel::restore);
        EXPECT_EQ(newestToast(), u"Для этой ноды не найдено резервной копии ключа"_s);

        storeBackup(keyCardOtherNum, keyCardBobPrivate, u"Базовая"_s);
        runToPick(card, &KeyBackupCardModel::restore);
        EXPECT_EQ(card.pickPrompt(), KeyBackupCardModel::restorePrompt());
        ASSERT_EQ(card.pickOptions().size(), 1);
        EXPECT_TRUE(card.pickOptions().first().startsWith(
            u"Базовая (!0badcafe), резервное копирование "_s));
        {
            QSignalSpy finished(&card, &KeyBackupCardModel::actionFinished);
            card.choose(-1);
            ASSERT_TRUE(finished.wait(5000));
        }
        EXPECT_EQ(form->value(u"privateKey"_s).toString(), keyCardAlicePrivate);

        runToPick(card, &KeyBackupCardModel::restore);
        QSignalSpy finished(&card, &KeyBackupCardModel::actionFinished);
        card.choose(0);
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_EQ(form->value(u"privateKey"_s).toString(), keyCardBobPrivate);
    }

    TEST_F(KeyBackupCardModelTest, DeleteRemovesThePickedNodesEntryOnly)
    {
        storeBackup(keyCardOwnNum, keyCardAlicePrivate, u"Своя"_s);
        clock.advance(std::chrono::minutes(1));
        storeBackup(keyCardOtherNum, keyCardBobPrivate, u"Чужая"_s);
        KeyBackupCardModel card(*container);
        card.setForm(form.get());
        runToPick(card, &KeyBackupCardModel::remove);
        EXPECT_EQ(card.pickPrompt(), KeyBackupCardModel::deletePrompt());
        // Newest first.
        ASSERT_EQ(card.pickOptions().size(), 2);
        EXPECT_TRUE(card.pickOptions().at(0).startsWith(u"Чужая (!0badcafe)"_s));
        QSignalSpy finished(&card, &KeyBackupCardModel::actionFinished);
        card.choose(1);
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_EQ(newestToast(), u"Резервная копия ключа удалена"_s);
        const QList<KeyBackup> left = allBackups();
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(left.first().num(), keyCardOtherNum);
        EXPECT_FALSE(secrets().entries.contains(KeyBackupStore::entryName(keyCardOwnNum)));
    }

    TEST_F(KeyBackupCardModelTest, SaveToFileWritesOneKeyForItsOwnerOnly)
    {
        const QString path = dir.path() + u"/chosen.json"_s;
        dialogs().answers << std::optional<QString>(path) << std::nullopt;
        KeyBackupCardModel card(*container);
        card.setForm(form.get());
        run(card, &KeyBackupCardModel::saveToFile);
        EXPECT_EQ(newestToast(), u"Ключи сохранены в файл. Храните его в надёжном месте"_s);
        ASSERT_EQ(dialogs().requests.size(), 1);
        EXPECT_EQ(dialogs().requests.first().suggestedName, u"meshtastic-key-1234abcd.json"_s);
        EXPECT_EQ(QFile::permissions(path),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                | QFileDevice::WriteUser);
        const QList<KeyBackup> written = KeyBackupFile::load(path);
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(written.first().num(), keyCardOwnNum);
        EXPECT_EQ(written.first().pub(), keyCardAlicePublic);

        // Cancelled: no toast.
        clearKeyCardToasts();
        run(card, &KeyBackupCardModel::saveToFile);
        EXPECT_EQ(newestToast(), QString());
    }

    TEST_F(KeyBackupCardModelTest, LoadingFilesPutsTheRightKeyInOrSaysWhy)
    {
        KeyBackupCardModel card(*container);
        card.setForm(form.get());
        struct Case {
            const char* name;
            QByteArray bytes;
            QString toast; // a prefix for the read failures
            QString key;
        };
        const QByteArray big = QByteArray(2 * 1024 * 1024, ' ');
        const std::array cases {
            Case { "one key of another node",
                keyFile({ backupOf(keyCardOtherNum, keyCardBobPrivate, u"Боб"_s) }),
                u"Ключ Боб (!0badcafe) подставлен — сохраните настройки. Ставьте ключ только на "
                u"ту ноду, с которой он снят"_s,
                keyCardBobPrivate },
            Case { "the own node among others",
                keyFile({ backupOf(keyCardOtherNum, keyCardBobPrivate, u"Боб"_s),
                    backupOf(keyCardOwnNum, keyCardAlicePrivate, u"Алиса"_s) }),
                u"Ключ восстановлен — сохраните настройки"_s, keyCardAlicePrivate },
            Case { "malformed JSON", "{\"format\": ", u"Файл не похож на резервную копию ключа"_s,
                keyCardAlicePrivate },
            Case { "version 2", "{\"format\": \"korvane-mesh-keys\", \"version\": 2, \"keys\": []}",
                u"Файл сохранён более новой версией приложения"_s, keyCardAlicePrivate },
            Case { "version 1.0",
                "{\"format\": \"korvane-mesh-keys\", \"version\": 1.0, \"keys\": []}",
                u"Файл сохранён более новой версией приложения"_s, keyCardAlicePrivate },
            Case { "keys that are not objects",
                "{\"format\": \"korvane-mesh-keys\", \"version\": 1, \"keys\": [1, \"x\"]}",
                u"В файле нет ключей"_s, keyCardAlicePrivate },
            Case { "2 MB", big, u"Не удалось прочитать файл: "_s, keyCardAlicePrivate },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            form->set(u"privateKey"_s, keyCardAlicePrivate);
            form->reload({ { u"privateKey"_s, keyCardAlicePrivate } });
            clearKeyCardToasts();
            dialogs().answers << std::optional<QString>(writeFile(c.bytes));
            run(card, &KeyBackupCardModel::loadFromFile);
            EXPECT_TRUE(newestToast().startsWith(c.toast)) << newestToast().toStdString();
            EXPECT_EQ(form->value(u"privateKey"_s).toString(), c.key);
        }
        EXPECT_EQ(dialogs().requests.last().title, u"Загрузить из файла"_s);

        // Cancelled dialog: nothing at all.
        clearKeyCardToasts();
        run(card, &KeyBackupCardModel::loadFromFile);
        EXPECT_EQ(newestToast(), QString());
    }

    TEST_F(KeyBackupCardModelTest, AFileOfTwoOtherNodesIsPickedFromInFileOrder)
    {
        const QString third = SecurityKey::encode(SecurityKey::generatePrivate());
        // Two records of one node stay two options: the user sees what the file holds.
        dialogs().answers << std::optional<QString>(
            writeFile(keyFile({ backupOf(keyCardOtherNum, keyCardBobPrivate, u"Боб"_s),
                backupOf(0x00000042, third, QString()),
                backupOf(keyCardOtherNum, keyCardAlicePrivate, u"Боб"_s) })));
        KeyBackupCardModel card(*container);
        card.setForm(form.get());
        runToPick(card, &KeyBackupCardModel::loadFromFile);
        EXPECT_EQ(card.pickPrompt(), u"Выбери ключ для восстановления"_s);
        EXPECT_EQ(card.pickOptions(),
            QStringList({ u"Боб (!0badcafe), резервное копирование Mon, Jan 5"_s,
                u"(!00000042), резервное копирование Mon, Jan 5"_s,
                u"Боб (!0badcafe), резервное копирование Mon, Jan 5"_s }));
        QSignalSpy finished(&card, &KeyBackupCardModel::actionFinished);
        card.choose(1);
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_EQ(form->value(u"privateKey"_s).toString(), third);
        EXPECT_TRUE(newestToast().startsWith(u"Ключ (!00000042) подставлен"_s));
    }

    TEST_F(KeyBackupCardModelTest, ACardGoneWhileAskingTouchesNothing)
    {
        storeBackup(keyCardOtherNum, keyCardBobPrivate, u"Боб"_s);
        auto card = std::make_unique<KeyBackupCardModel>(*container);
        card->setForm(form.get());
        runToPick(*card, &KeyBackupCardModel::restore);
        clearKeyCardToasts();
        card.reset();
        test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(form->value(u"privateKey"_s).toString(), keyCardAlicePrivate);
        EXPECT_EQ(newestToast(), QString());

        // The same while the store is still writing.
        secrets().holdWrites = true;
        card = std::make_unique<KeyBackupCardModel>(*container);
        card->setForm(form.get());
        card->store();
        ASSERT_TRUE(test::waitUntil([&] { return !secrets().pendingWrites.isEmpty(); }));
        card.reset();
        while (!secrets().pendingWrites.isEmpty()) {
            secrets().completeWrite(0);
            test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
        }
        test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(newestToast(), QString());
    }

    TEST(KeyBackupCardOptionText, IsEnglishWhateverTheLocale)
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        const KeyBackup backup = *KeyBackup::make(keyCardOwnNum, keyCardAlicePrivate,
            u"<b>Алиса</b>"_s, QDateTime(QDate(2026, 1, 5), QTime(12, 0)));
        EXPECT_EQ(KeyBackupCardModel::optionText(backup),
            u"<b>Алиса</b> (!1234abcd), резервное копирование Mon, Jan 5"_s);
        QLocale::setDefault(before);
    }

} // namespace
} // namespace korvane
