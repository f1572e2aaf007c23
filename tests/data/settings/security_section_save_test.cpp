/*
 * Drives a save of the security section from a stored envelope through a form to the admin writer,
 * then looks at each place the data can end up: the messages the fake radio received, the cache
 * row and the key storage. A successful save splits the section, with the private key going to the
 * radio and the key storage but not to the cache. A section that has a public key but no private
 * one is refused before anything is sent or stored. The fixture supplies the radio, session,
 * database and key storage that the tests inspect.
 */
#include "admin_fixture.h"

#include "data/settings/config_sections.h"
#include "data/settings/config_writes.h"
#include "data/settings/private_key_vault.h"
#include "data/settings/security_key.h"
#include "data/settings/security_section.h"

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QByteArray alicePrivate
        = QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray alicePublic
        = QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    const QByteArray bobPrivate
        = QByteArray::fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    // Serves two roles: the public key expected for bobPrivate, and the administrator key in the
    // stored section.
    const QByteArray bobPublic
        = QByteArray::fromHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");

    // The security section saved the way the section page saves it: through its registry row,
    // a form and the admin writer, to the fake radio, the node database and the key vault.
    class SecuritySectionSaveTest : public test::AdminFixture {
    protected:
        // The stored section as the configuration providers hand it over: the private key put
        // back from the key storage (or not, when it could not be).
        static meshtastic::Config stored(bool keyRestored)
        {
            meshtastic::Config config;
            auto* security = config.mutable_security();
            if (keyRestored)
                security->set_private_key(alicePrivate.toStdString());
            // Set in both variants. A public key with no private key beside it is the mark of a
            // key that was not restored, and the save is refused on it.
            security->set_public_key(alicePublic.toStdString());
            security->add_admin_key(bobPublic.toStdString());
            return config;
        }

        const SectionEntry& security() const
        {
            const SectionEntry* entry = findSection(u"security");
            EXPECT_NE(entry, nullptr);
            return *entry;
        }

        // Submits the form through the registry row's save function and waits for the outcome. The
        // lambda captures the writer, the row and the envelope by reference, so the task has to
        // finish inside run, before these go out of scope. A refused save comes back as false with
        // its text in the form, not as a task error, which is why the error check holds for
        // refusals too.
        std::optional<bool> submit(SettingsForm& form, const meshtastic::Config& envelope)
        {
            const SectionEntry& entry = security();
            const AdminSettings writer = settingsWithVault();
            QString error;
            const std::optional<bool> saved
                = run(form.submit([&](QVariantMap values, const QVariantMap&) {
                      return entry.save(writer, *db, envelope, std::move(values), DeviceCaps {});
                  }),
                    error);
            EXPECT_EQ(error, u"<no error>"_s);
            return saved;
        }
    };

    TEST_F(SecuritySectionSaveTest, ANewKeyGoesOutWithItsPublicKeyAndStaysOutOfTheCache)
    {
        connectReady();
        const meshtastic::Config envelope = stored(true);
        // The form gets its fields, start values, adjusting and checking from the same registry
        // row that later saves it.
        SettingsForm form(security().fields(DeviceCaps {}), security().read(envelope),
            security().adjust, security().check);
        ASSERT_TRUE(form.set(u"privateKey"_s, SecurityKey::encode(bobPrivate)));
        EXPECT_EQ(submit(form, envelope), true);

        // One save makes two messages: the write itself, then a request to read the section back.
        // Both have to arrive before they can be looked at by index.
        ASSERT_TRUE(test::waitUntil([&] { return adminReceived().size() == 2; }));
        const QList<meshtastic::AdminMessage> received = adminReceived();
        ASSERT_TRUE(received.at(0).set_config().has_security());
        const auto& written = received.at(0).set_config().security();
        EXPECT_EQ(QByteArray::fromStdString(written.private_key()), bobPrivate);
        EXPECT_EQ(QByteArray::fromStdString(written.public_key()), bobPublic);
        // The stored section has one administrator key, but three entries go out: bobPublic, then
        // two empty ones for the form's unused slots.
        ASSERT_EQ(written.admin_key_size(), 3);
        EXPECT_EQ(QByteArray::fromStdString(written.admin_key(0)), bobPublic);
        EXPECT_EQ(written.admin_key(1), "");
        EXPECT_EQ(written.admin_key(2), "");
        EXPECT_EQ(received.at(1).get_config_request(),
            meshtastic::AdminMessage_ConfigType_SECURITY_CONFIG);

        // The key lives in the key storage, the cache row holds the rest.
        EXPECT_EQ(store.entries.value(PrivateKeyVault::entryName(ownNum)), bobPrivate);
        const std::optional<QByteArray> row = blob(u"config.security"_s);
        ASSERT_TRUE(row);
        const auto cached = proto::fromBuffer<meshtastic::Config>(*row);
        // The field has to be absent from the cached section, while the public key beside it
        // stays.
        EXPECT_FALSE(cached.security().has_private_key());
        EXPECT_EQ(QByteArray::fromStdString(cached.security().public_key()), bobPublic);
    }

    TEST_F(SecuritySectionSaveTest, AKeyThatWasNotRestoredBlocksTheSave)
    {
        connectReady();
        const meshtastic::Config envelope = stored(false);
        SettingsForm form(security().fields(DeviceCaps {}), security().read(envelope),
            security().adjust, security().check);
        // The edit has nothing to do with keys, and the form itself sees no obstacle to saving.
        // The refusal comes from the save function, which compares the values with the envelope.
        ASSERT_TRUE(form.set(u"serialEnabled"_s, true));
        ASSERT_TRUE(form.canSave());
        EXPECT_EQ(submit(form, envelope), false);
        EXPECT_EQ(form.saveErrorText(),
            u"Закрытый ключ ноды не удалось восстановить из хранилища ключей, поэтому настройки "
            u"безопасности не сохранены: нода потеряла бы свои ключи. Введите закрытый ключ или "
            u"восстановите его из резервной копии."_s);
        // The refused edit stays in the form, so the user can add the key and submit again without
        // repeating it.
        EXPECT_TRUE(form.isDirty());

        // Nothing went out and nothing was stored.
        EXPECT_EQ(session.queue().queuedCount(), 0);
        EXPECT_EQ(session.queue().awaitingCount(), 0);
        EXPECT_TRUE(adminReceived().isEmpty());
        EXPECT_EQ(blob(u"config.security"_s), std::nullopt);
        EXPECT_TRUE(store.entries.isEmpty());

        // Typing the key back in (or restoring a backup) lets the same form save.
        ASSERT_TRUE(form.set(u"privateKey"_s, SecurityKey::encode(alicePrivate)));
        // The envelope still lacks the private key; the typed one alone lifts the refusal. The
        // public key is derived from it and matches the stored one, and the earlier serialEnabled
        // edit goes out in the same message.
        EXPECT_EQ(submit(form, envelope), true);
        ASSERT_TRUE(test::waitUntil([&] { return !adminReceived().isEmpty(); }));
        const QList<meshtastic::AdminMessage> received = adminReceived();
        const auto& written = received.at(0).set_config().security();
        EXPECT_EQ(QByteArray::fromStdString(written.private_key()), alicePrivate);
        EXPECT_EQ(QByteArray::fromStdString(written.public_key()), alicePublic);
        EXPECT_TRUE(written.serial_enabled());
    }

    // Whoever builds the section, the write road itself never sends a public key whose private
    // key is missing.
    TEST_F(SecuritySectionSaveTest, TheWriteRoadRefusesAPublicKeyWithoutItsPrivateKey)
    {
        connectReady();
        QString error;
        // Without a form in between, the refusal arrives as a task error with no result, unlike
        // the false that submit returns.
        EXPECT_EQ(run(saveConfig(settingsWithVault(), *db, u"security"_s, stored(false)), error),
            std::nullopt);
        EXPECT_TRUE(error.startsWith(u"Закрытый ключ ноды не удалось восстановить"_s));
        // The values come from reading the same incomplete section, so their privateKey is an
        // empty text, which must not be taken for a wish to remove the key.
        EXPECT_EQ(run(SecuritySection::save(settingsWithVault(), *db, stored(false).security(),
                          SecuritySection::read(stored(false).security())),
                      error),
            std::nullopt);
        EXPECT_TRUE(error.startsWith(u"Закрытый ключ ноды не удалось восстановить"_s));
        // Looks at every packet the radio got, not just the admin messages, so a write in another
        // shape would show too.
        EXPECT_TRUE(radio.packets().isEmpty());
        EXPECT_EQ(blob(u"config.security"_s), std::nullopt);
    }

} // namespace
} // namespace korvane
