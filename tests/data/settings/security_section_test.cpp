/*
 * Tests the security section's conversion between the stored protobuf message and the form's value
 * map, along with the fields and rules the form builds on. Reading turns a message into eight
 * values, with keys as Base64 text; applying lays those values over a copy of the stored message
 * and either returns it or fails with a text for the user. Most tests therefore read a section,
 * change some values, apply them and compare the result. The remaining ones check the policy
 * field's notes and confirmations, and how managed mode follows the administrator keys.
 */
#include "core/proto/wire_enum.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/config_sections.h"
#include "data/settings/security_key.h"
#include "data/settings/security_section.h"
#include "data/settings/settings_form.h"
#include "data/settings/text_field_spec.h"

#include "section_test_helpers.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <google/protobuf/unknown_field_set.h>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::fieldOf;
    using test::keysOf;

    using Security = meshtastic::Config_SecurityConfig;

    // RFC 7748's Alice and Bob.
    const QByteArray alicePrivate
        = QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray alicePublic
        = QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    const QByteArray bobPrivate
        = QByteArray::fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const QByteArray bobPublic
        = QByteArray::fromHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    // The full refusal text, compared word for word, so that a failure for another reason cannot
    // pass as this one.
    const QString missingKeyText = u"Закрытый ключ ноды не удалось восстановить из хранилища "
                                   u"ключей, поэтому настройки безопасности не сохранены: нода "
                                   u"потеряла бы свои ключи. Введите закрытый ключ или "
                                   u"восстановите его из резервной копии."_s;

    // Protobuf keeps bytes fields in std::string; the conversion carries the length along, so zero
    // bytes inside a key survive.
    std::string bytes(const QByteArray& data) { return data.toStdString(); }

    // A radio's security section with its private key restored, two administrator keys and
    // the admin channel on.
    Security storedSecurity()
    {
        Security security;
        security.set_private_key(bytes(alicePrivate));
        security.set_public_key(bytes(alicePublic));
        security.add_admin_key(bytes(bobPublic));
        // Any 32 bytes have the form of a key; this one differs from bobPublic so that a swap of
        // the two entries would show.
        security.add_admin_key(bytes(QByteArray(32, '\x07')));
        security.set_is_managed(true);
        security.set_serial_enabled(true);
        // The form has no field for this flag, so it can survive a save only by being carried over
        // from the stored message.
        security.set_admin_channel_enabled(true);
        security.set_packet_signature_policy(meshtastic::
                Config_SecurityConfig_PacketSignaturePolicy_PACKET_SIGNATURE_POLICY_BALANCED);
        return security;
    }

    // The outcome of apply: the message, or the failure's text.
    struct Applied {
        std::optional<Security> message;
        QString error;
    };

    // Runs apply to its end and sorts the outcome. The message is handed over just when the task
    // finished without an error; otherwise result would still be a default message, and a failure
    // would look like an emptied section.
    Applied applied(const Security& stored, const QVariantMap& values)
    {
        Security result;
        const test::TaskOutcome outcome
            = test::runTask(test::storeResult(SecuritySection::apply(stored, values), &result));
        Applied out { std::nullopt, test::errorText(outcome) };
        if (outcome.finished && !outcome.error)
            out.message = result;
        return out;
    }

    TEST(SecuritySectionTest, ReadGivesKeyTextsAndExactlyThreeAdminEntries)
    {
        Security stored = storedSecurity();
        QVariantMap values = SecuritySection::read(stored);
        // The whole map is compared, so an extra or missing value fails as well. The two stored
        // administrator keys fill the first two slots and the third reads as an empty text.
        EXPECT_EQ(values,
            (QVariantMap { { u"packetSignaturePolicy"_s, qint64(1) },
                { u"privateKey"_s, SecurityKey::encode(alicePrivate) },
                { u"adminKey0"_s, SecurityKey::encode(bobPublic) },
                { u"adminKey1"_s, SecurityKey::encode(QByteArray(32, '\x07')) },
                { u"adminKey2"_s, QString() }, { u"serialEnabled"_s, true },
                { u"debugLogApiEnabled"_s, false }, { u"isManaged"_s, true } }));

        // An empty second entry reads as empty; a fourth entry is not read.
        stored.set_admin_key(1, "");
        // With both additions the stored list is bobPublic, empty, 0x01 bytes, 0x02 bytes. The
        // empty entry keeps its place, so adminKey2 gets the 0x01 key and the fourth entry has no
        // slot.
        stored.add_admin_key(bytes(QByteArray(32, '\x01')));
        stored.add_admin_key(bytes(QByteArray(32, '\x02')));
        stored.clear_private_key();
        values = SecuritySection::read(stored);
        EXPECT_EQ(values.value(u"adminKey1"_s), QString());
        EXPECT_EQ(values.value(u"adminKey2"_s), SecurityKey::encode(QByteArray(32, '\x01')));
        // An absent private key reads as the same empty text as a field the user cleared. The
        // values alone cannot tell the two apart, so apply has to look at the stored message as
        // well.
        EXPECT_EQ(values.value(u"privateKey"_s), QString());
        EXPECT_EQ(values.size(), 8);
    }

    TEST(SecuritySectionTest, ApplyWithEmptyNewAndUnchangedKeys)
    {
        // Two ways to lack a private key: here the public key is gone too, so there never was a
        // pair to lose, while below the public key remains and shows that a private key is
        // missing.
        Security withoutPair = storedSecurity();
        withoutPair.clear_private_key();
        withoutPair.clear_public_key();
        Security unrestored = storedSecurity();
        unrestored.clear_private_key();

        struct Case {
            const char* name;
            Security stored;
            QString privateText;
            std::optional<QByteArray> privateKey; // none: apply fails
            std::optional<QByteArray> publicKey; // none: absent from the message
        };
        // An empty private text has three outcomes, depending on the stored message. With a stored
        // pair it removes both keys, with neither key it changes nothing, and with a public key
        // alone it is refused.
        const std::array cases {
            Case { "unchanged key", storedSecurity(), SecurityKey::encode(alicePrivate),
                alicePrivate, alicePublic },
            Case { "new key with its derived public key", storedSecurity(),
                SecurityKey::encode(bobPrivate), bobPrivate, bobPublic },
            // The user emptied the field: the pair goes as a whole, never half of it.
            Case {
                "key removed on purpose", storedSecurity(), QString(), QByteArray(), std::nullopt },
            Case {
                "no key before and none now", withoutPair, QString(), QByteArray(), std::nullopt },
            // The key storage could not give the key back: refused, not wiped.
            Case { "key not restored", unrestored, QString(), std::nullopt, std::nullopt },
            Case { "key not restored but typed in again", unrestored,
                SecurityKey::encode(alicePrivate), alicePrivate, alicePublic },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The values start as the case's own section reads, so the private key text is the one
            // thing that can differ from what is stored.
            QVariantMap values = SecuritySection::read(c.stored);
            values.insert(u"privateKey"_s, c.privateText);
            const Applied result = applied(c.stored, values);
            if (!c.privateKey) {
                EXPECT_EQ(result.error, missingKeyText);
                continue;
            }
            ASSERT_TRUE(result.message) << result.error.toStdString();
            const Security& written = *result.message;
            // A removed key is still present in the message, as an empty field, whereas the public
            // key of a removed pair is absent altogether.
            EXPECT_TRUE(written.has_private_key());
            EXPECT_EQ(test::hexText(QByteArray::fromStdString(written.private_key())),
                test::hexText(*c.privateKey));
            EXPECT_EQ(written.has_public_key(), c.publicKey.has_value());
            if (c.publicKey) {
                EXPECT_EQ(test::hexText(QByteArray::fromStdString(written.public_key())),
                    test::hexText(*c.publicKey));
            }
            // Never an empty private key beside a public one.
            EXPECT_FALSE(written.private_key().empty() && !written.public_key().empty());
        }
    }

    // Clears, flips and changes values in one go, then checks that the edits arrive, that
    // untouched values stay, and that the flag the form does not know is carried over.
    TEST(SecuritySectionTest, ApplyWritesThreeAdminEntriesAndKeepsWhatTheFormLacks)
    {
        Security stored = storedSecurity();
        stored.set_admin_channel_enabled(true);
        QVariantMap values = SecuritySection::read(stored);
        values.insert(u"adminKey0"_s, QString());
        values.insert(u"isManaged"_s, false);
        values.insert(u"debugLogApiEnabled"_s, true);
        values.insert(u"packetSignaturePolicy"_s, qint64(2));

        const Applied result = applied(stored, values);
        ASSERT_TRUE(result.message) << result.error.toStdString();
        const Security& written = *result.message;
        ASSERT_EQ(written.admin_key_size(), 3);
        // The cleared first entry stays as an empty slot: the list becomes empty, 0x07 key, empty.
        // The second key must not move up, or the form's slots would no longer match the message.
        EXPECT_EQ(written.admin_key(0), "");
        EXPECT_EQ(written.admin_key(1), bytes(QByteArray(32, '\x07')));
        EXPECT_EQ(written.admin_key(2), "");
        EXPECT_FALSE(written.is_managed());
        EXPECT_TRUE(written.debug_log_api_enabled());
        EXPECT_TRUE(written.serial_enabled());
        EXPECT_TRUE(written.admin_channel_enabled());
        EXPECT_EQ(written.packet_signature_policy(),
            meshtastic::Config_SecurityConfig_PacketSignaturePolicy_PACKET_SIGNATURE_POLICY_STRICT);
        // The stored message is left as it was.
        EXPECT_EQ(stored.admin_key_size(), 2);
        EXPECT_TRUE(stored.is_managed());
    }

    // A policy number newer than the schema has to pass through the whole cycle of reading,
    // showing and applying without being replaced by a known one.
    TEST(SecuritySectionTest, APolicyTheSchemaLacksStaysAsStored)
    {
        Security stored = storedSecurity();
        // The known value has to go first; otherwise the message would carry the same tag twice,
        // once as a regular field and once as an unknown one.
        stored.clear_packet_signature_policy();
        stored.GetReflection()->MutableUnknownFields(&stored)->AddVarint(
            Security::kPacketSignaturePolicyFieldNumber, 7);
        // A trip through bytes leaves it to the parser where the number 7 ends up, as with a
        // message that came from a radio.
        stored = [&] {
            Security reparsed;
            reparsed.ParseFromString(stored.SerializeAsString());
            return reparsed;
        }();
        const QVariantMap values = SecuritySection::read(stored);
        EXPECT_EQ(values.value(u"packetSignaturePolicy"_s), QVariant(qint64(7)));

        const auto policy = std::dynamic_pointer_cast<const ChoiceFieldSpec>(
            fieldOf(SecuritySection::fields(true), u"packetSignaturePolicy"_s));
        // The choices are built from the current values: the unlisted 7 adds an option of its own
        // at the end, so the form can show the stored state instead of an empty selection.
        EXPECT_EQ(policy->choices(values).last(), (ChoiceOption { u"Unknown policy"_s, 7 }));
        EXPECT_EQ(policy->noteOf(7),
            u"This device reported a packet authenticity policy that this app version does not "
            u"recognize."_s);

        const Applied result = applied(stored, values);
        ASSERT_TRUE(result.message) << result.error.toStdString();
        // Read through the wire number, because the enum has no name for 7.
        EXPECT_EQ(
            proto::wireEnumNumber(*result.message, Security::kPacketSignaturePolicyFieldNumber), 7);
    }

    // The capability has three states, and the unknown one is a case of its own: the field is
    // disabled as for "not supported", but without claiming that the device lacks support.
    TEST(SecuritySectionTest, PolicyFieldFollowsTheSignatureCapability)
    {
        struct Case {
            const char* name;
            std::optional<bool> xeddsa;
            bool enabled;
            bool unsupportedNote;
        };
        const std::array cases {
            Case { "supported", true, true, false },
            Case { "not supported", false, false, true },
            Case { "unknown", std::nullopt, false, false },
        };
        const QString unsupported
            = u"Это подключенное устройство не поддерживает верификацию подписи пакетов."_s;
        const QVariantMap values = SecuritySection::read(storedSecurity());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const FieldList fields = SecuritySection::fields(c.xeddsa);
            // The capability changes how the policy field behaves, never which fields there are or
            // their order.
            EXPECT_EQ(keysOf(fields),
                (QStringList { u"packetSignaturePolicy"_s, u"privateKey"_s, u"adminKey0"_s,
                    u"adminKey1"_s, u"adminKey2"_s, u"serialEnabled"_s, u"debugLogApiEnabled"_s,
                    u"isManaged"_s }));
            const auto policy = std::dynamic_pointer_cast<const ChoiceFieldSpec>(
                fieldOf(fields, u"packetSignaturePolicy"_s));
            EXPECT_EQ(policy->enabled(values), c.enabled);
            // Each policy has a note in every case. When signatures are not supported, the same
            // unsupported text replaces all three; otherwise none of them shows it.
            for (qint64 value : { 0, 1, 2 }) {
                SCOPED_TRACE(value);
                EXPECT_EQ(policy->noteOf(value) == unsupported, c.unsupportedNote);
                EXPECT_TRUE(policy->noteOf(value).has_value());
            }
            EXPECT_EQ(policy->noteOf(1),
                c.unsupportedNote
                    ? unsupported
                    : u"Recommended. Reject unsigned downgrade attempts from nodes known to sign."_s);
            // Only the strict policy asks first.
            EXPECT_EQ(policy->confirmOf(0), std::nullopt);
            EXPECT_EQ(policy->confirmOf(1), std::nullopt);
            // The question belongs to the policy and not to the capability, so it is there even in
            // the cases where the field is disabled.
            EXPECT_TRUE(policy->confirmOf(2).has_value());
            EXPECT_TRUE(policy->confirmOf(2)->startsWith(u"Строгий игнорирует"_s));
        }
    }

    // Follows managed mode through a form as administrator keys come and go. The form's adjust
    // step has to clear the flag once no valid key is left, and the field's enabled state has to
    // follow the same rule.
    TEST(SecuritySectionTest, ManagedModeNeedsAValidAdminKey)
    {
        const SectionEntry* entry = findSection(u"security");
        ASSERT_NE(entry, nullptr);
        Security stored = storedSecurity();
        // Drops the 0x07 key, which leaves bobPublic in adminKey0 as the one valid administrator
        // key. Replacing that single text is then enough to end managed mode.
        stored.mutable_admin_key()->RemoveLast();
        meshtastic::Config envelope;
        *envelope.mutable_security() = stored;
        DeviceCaps caps;
        caps.xeddsa = true;
        SettingsForm form(entry->fields(caps), entry->read(envelope), entry->adjust, entry->check);
        // The field is fetched once and asked again with the form's current values after each
        // edit, since its enabled state is worked out from them.
        const auto managed = fieldOf(form.fields(), u"isManaged"_s);
        EXPECT_TRUE(managed->enabled(form.values()));
        EXPECT_EQ(form.value(u"isManaged"_s), QVariant(true));

        // A text that is no key does not count.
        ASSERT_TRUE(form.set(u"adminKey0"_s, u"not a key"_s));
        EXPECT_EQ(form.value(u"isManaged"_s), QVariant(false));
        EXPECT_FALSE(managed->enabled(form.values()));
        EXPECT_EQ(form.error(u"adminKey0"_s), u"Ключ — 32 байта в base64"_s);
        EXPECT_FALSE(form.canSave());

        // The valid key may sit in another slot: adminKey2 enables the switch although adminKey0
        // still holds the bad text.
        ASSERT_TRUE(form.set(u"adminKey2"_s, SecurityKey::encode(bobPublic)));
        EXPECT_TRUE(managed->enabled(form.values()));
        ASSERT_TRUE(form.set(u"isManaged"_s, true));
        EXPECT_EQ(form.value(u"isManaged"_s), QVariant(true));

        // Clearing the last valid key turns managed mode off in the form.
        ASSERT_TRUE(form.set(u"adminKey2"_s, QString()));
        EXPECT_EQ(form.value(u"isManaged"_s), QVariant(false));
        // An empty value map counts as having no administrator key.
        EXPECT_FALSE(SecuritySection::hasAdminKey({}));
    }

    // Bad key texts have to be stopped twice: by the field's own validation, and by apply for
    // values that never went through a form.
    TEST(SecuritySectionTest, BadKeyTextsAreRefusedInTheFormAndByApply)
    {
        const FieldList fields = SecuritySection::fields(true);
        const QString good = SecurityKey::encode(bobPrivate);
        // 44 characters of a valid key plus 20 more give 64, exactly the field's limit, so this
        // text passes uncut and has to fail as a key.
        const QString sixtyFour = good + u"AAAAAAAAAAAAAAAAAAAA"_s;
        ASSERT_EQ(sixtyFour.toUtf8().size(), 64);
        struct Case {
            const char* name;
            QString typed;
        };
        const std::array cases {
            Case { "trailing newline", good + u"\n"_s },
            Case { "line break inside", good.left(22) + u"\r\n"_s + good.mid(22) },
            Case { "64 bytes", sixtyFour },
            Case { "65 bytes cut to 64", sixtyFour + u"B"_s },
            Case { "URL-safe alphabet", u"-_"_s + good.mid(2) },
        };
        for (const QString& key : { u"privateKey"_s, u"adminKey1"_s }) {
            const auto field = std::dynamic_pointer_cast<const TextFieldSpec>(fieldOf(fields, key));
            ASSERT_TRUE(field);
            // The limit is wider than the 44 characters of a key on purpose of the check below:
            // cut at 44, a valid key followed by a newline would turn into a valid key, and the
            // bad input would go unnoticed.
            EXPECT_EQ(field->maxBytes(), 64);
            EXPECT_TRUE(field->obscure());
            for (const Case& c : cases) {
                SCOPED_TRACE(key.toStdString() + ": " + c.name);
                // Normalizing holds the text to 64 bytes, as for the 65-byte case, but must not
                // repair it: whatever comes out still has to fail validation.
                const QVariant stored = *field->normalize(c.typed);
                EXPECT_LE(stored.toString().toUtf8().size(), 64);
                EXPECT_EQ(field->validate(stored), u"Ключ — 32 байта в base64"_s);

                // A caller that skips the form gets a refusal, not an emptied key.
                QVariantMap values = SecuritySection::read(storedSecurity());
                values.insert(key, stored);
                const Applied result = applied(storedSecurity(), values);
                EXPECT_FALSE(result.message);
                // Just the end of the text is compared, because this loop runs for both a private
                // and an administrator key field.
                EXPECT_TRUE(result.error.endsWith(u"ключ — 32 байта в base64."_s))
                    << result.error.toStdString();
            }
        }
    }

    TEST(SecuritySectionTest, AMissingKeyInTheValuesFailsApply)
    {
        // Removes each of the eight values in turn. The list returned by keys() is independent of
        // the temporary map it came from, so the loop may go on after that map is gone.
        for (const QString& key : SecuritySection::read(storedSecurity()).keys()) {
            SCOPED_TRACE(key.toStdString());
            QVariantMap values = SecuritySection::read(storedSecurity());
            values.remove(key);
            const Applied result = applied(storedSecurity(), values);
            EXPECT_FALSE(result.message);
            // The failure names the absent value. Were it taken as empty instead, a map without
            // privateKey would look like a request to remove the key pair.
            EXPECT_EQ(result.error, u"в значениях формы нет ключа "_s + key);
        }
    }

} // namespace
} // namespace korvane
