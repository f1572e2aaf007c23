/*
 * Checks the rules for editing one channel, from the stored settings to the message that is sent.
 * read() or fresh() makes the map of form values, adjust() repairs key, size and position values
 * after an edit, check() decides whether the result may be saved, and apply() builds the Channel
 * from a copy of the stored settings. Key generation takes its bytes from a function passed in, so
 * the tests can predict generated keys. The last tests cover the helpers around the form: settings
 * of a database row, precision labels, reserved names and the next free slot.
 */
#include "data/database/channels_table.h"
#include "data/settings/channel_edit.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/settings_form.h"

#include "core/proto/message_codec.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Key bytes 0, 1, 2, ... so that generated keys can be written down.
    ChannelEdit::RandomByte counting()
    {
        // The counter sits behind a shared pointer because the generator is passed on by value.
        // Copies then share one count, and a second key continues where the first ended; a counter
        // held in the lambda would restart in each copy. After 255 the byte wraps to 0.
        auto next = std::make_shared<quint8>(0);
        return [next] { return (*next)++; };
    }

    // The precision is set even when it is 0, so the module settings are present in each message
    // made here.
    meshtastic::ChannelSettings settingsWith(QByteArray psk, int precision, const char* name = "")
    {
        meshtastic::ChannelSettings settings;
        settings.set_name(name);
        settings.set_psk(psk.toStdString());
        settings.mutable_module_settings()->set_position_precision(quint32(precision));
        return settings;
    }

    // The channel form as the editor builds it, with keys from `random`.
    std::unique_ptr<SettingsForm> formOf(
        const QVariantMap& values, ChannelEdit::RandomByte random = counting())
    {
        // Wires the form as a pair of hooks: adjust() changes the values after an edit, check()
        // gives the error for the whole form. The default generator is created anew for each call
        // of formOf, so the keys of each form start at byte 0.
        return std::make_unique<SettingsForm>(
            ChannelEdit::fields(), values,
            [random](QVariantMap& v) { ChannelEdit::adjust(v, random); }, &ChannelEdit::check);
    }

    TEST(ChannelEditTest, ReadTurnsAStoredChannelIntoFormValues)
    {
        struct Case {
            const char* name;
            QByteArray psk;
            int precision;
            qint64 keySize;
            QString key;
            bool positions;
            bool precise;
            qint64 shownPrecision;
        };
        const QByteArray key16 = test::fromHex("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f");
        // Size -1 stands for the default key, the single byte 1, while any other single byte has
        // size 1. A stored precision of 32 means the exact position, which needs a longer key:
        // with no key or one byte it is shown as 14 with the exact switch off, with 16 bytes it
        // stays 32. A length such as 5 is kept as its own size.
        const std::array cases {
            Case { "default key", QByteArray(1, 1), 0, -1, u"AQ=="_s, false, false, 0 },
            Case { "one byte 2", QByteArray(1, 2), 13, 1, u"Ag=="_s, true, false, 13 },
            Case { "no key and the exact position", {}, 32, 0, u""_s, true, false, 14 },
            Case { "default key and the exact position", QByteArray(1, 1), 32, -1, u"AQ=="_s, true,
                false, 14 },
            Case { "16 bytes and the exact position", key16, 32, 16, u"AAECAwQFBgcICQoLDA0ODw=="_s,
                true, true, 32 },
            Case { "an odd length from the radio", QByteArray(5, 7), 15, 5, u"BwcHBwc="_s, true,
                false, 15 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            meshtastic::ChannelSettings settings = settingsWith(c.psk, c.precision, "Base");
            settings.set_uplink_enabled(true);
            const QVariantMap values = ChannelEdit::read(settings, 2);
            EXPECT_EQ(values.value(u"name"_s), u"Base"_s);
            EXPECT_EQ(values.value(u"keySize"_s), QVariant(c.keySize));
            EXPECT_EQ(values.value(u"key"_s), c.key);
            EXPECT_EQ(values.value(u"role"_s), QVariant(qint64(2)));
            EXPECT_EQ(values.value(u"positionsEnabled"_s), c.positions);
            EXPECT_EQ(values.value(u"preciseLocation"_s), c.precise);
            EXPECT_EQ(values.value(u"positionPrecision"_s), QVariant(c.shownPrecision));
            EXPECT_EQ(values.value(u"uplink"_s), true);
            EXPECT_EQ(values.value(u"downlink"_s), false);
            // The underscored entries start out equal to their visible counterparts. After an edit
            // they hold the earlier state until adjust() brings them up to date, so a newly read
            // channel must not look like one whose key size has just changed.
            EXPECT_EQ(values.value(u"_keySize"_s), values.value(u"keySize"_s));
            EXPECT_EQ(values.value(u"_positions"_s), values.value(u"positionsEnabled"_s));
            EXPECT_EQ(values.value(u"_precise"_s), values.value(u"preciseLocation"_s));
        }
    }

    TEST(ChannelEditTest, AdjustKeepsKeyAndPositionConsistentThroughASequenceOfEdits)
    {
        struct Step {
            const char* what;
            QString key;
            QVariant value;
            qint64 keySize;
            QString keyText;
            bool positions;
            bool precise;
            qint64 precision;
        };
        // 16 bytes 00..0f to start with; generated keys continue the count from 0.
        const QString start = u"AAECAwQFBgcICQoLDA0ODw=="_s;
        const QString generated32 = u"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="_s;
        // Bytes 0x20 to 0x2f. The 32-byte key used up counts 0 to 31, and switching to the default
        // key in between draws nothing from the generator.
        const QString generated16 = u"ICEiIyQlJicoKSorLC0uLw=="_s;
        // The steps form one chain, so each expected row depends on the rows before it. Turning
        // positions on from 0 gives 15, while leaving the exact position gives 14, whether the
        // user switches it off or a weak key forces it. The approximate choice of 18 is not
        // remembered: after exact is turned on and lost again the value is 14. Changing the order
        // of the steps changes the expected keys and precisions.
        const std::array steps {
            Step { "128 to 256 bits: a fresh 32-byte key", u"keySize"_s, 32.0, 32, generated32,
                false, false, 0 },
            Step { "the default key", u"keySize"_s, -1.0, -1, u"AQ=="_s, false, false, 0 },
            Step { "positions on from precision 0", u"positionsEnabled"_s, true, -1, u"AQ=="_s,
                true, false, 15 },
            Step { "the exact position with a weak key is undone", u"preciseLocation"_s, true, -1,
                u"AQ=="_s, true, false, 14 },
            Step { "back to 128 bits", u"keySize"_s, 16.0, 16, generated16, true, false, 14 },
            Step {
                "the exact position", u"preciseLocation"_s, true, 16, generated16, true, true, 32 },
            Step { "the approximate position again", u"preciseLocation"_s, false, 16, generated16,
                true, false, 14 },
            Step { "another approximate precision", u"positionPrecision"_s, 18.0, 16, generated16,
                true, false, 18 },
            Step { "the exact position once more", u"preciseLocation"_s, true, 16, generated16,
                true, true, 32 },
            Step { "a weak key switches the exact position off", u"keySize"_s, -1.0, -1, u"AQ=="_s,
                true, false, 14 },
            Step { "positions off", u"positionsEnabled"_s, false, -1, u"AQ=="_s, false, false, 0 },
            Step { "no key", u"keySize"_s, 0.0, 0, u""_s, false, false, 0 },
        };
        const auto form = formOf(ChannelEdit::read(
            settingsWith(test::fromHex("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"), 0), 2));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            // Stops at the first refused edit, since the later steps build on its result.
            ASSERT_TRUE(form->set(step.key, step.value));
            EXPECT_EQ(form->value(u"keySize"_s), QVariant(step.keySize));
            EXPECT_EQ(form->value(u"key"_s), step.keyText);
            EXPECT_EQ(form->value(u"positionsEnabled"_s), step.positions);
            EXPECT_EQ(form->value(u"preciseLocation"_s), step.precise);
            EXPECT_EQ(form->value(u"positionPrecision"_s), QVariant(step.precision));
            // adjust() must move the remembered size along with the visible one. If it lagged
            // behind, the next edit of another field would look like a size change and could
            // replace the key.
            EXPECT_EQ(form->value(u"_keySize"_s), QVariant(step.keySize));
            // Holds after each step because the key is replaced together with its size, so the
            // form does not pass through a state where the two disagree.
            EXPECT_TRUE(form->isValid()) << form->formErrorText().toStdString();
        }
    }

    // Both position rules apply at once here. Turning positions off also ends the exact position,
    // and ending that leaves 14 in the map, whereas the step sequence above went from 14 to 0.
    // apply() looks at the positions switch, so the 14 that is left over is not sent.
    TEST(ChannelEditTest, SwitchingPositionsOffWhileExactLeavesFourteenButSendsZero)
    {
        const meshtastic::ChannelSettings stored = settingsWith(QByteArray(16, 9), 32);
        QVariantMap values = ChannelEdit::read(stored, 2);
        values.insert(u"positionsEnabled"_s, false);
        ChannelEdit::adjust(values, counting());
        EXPECT_EQ(values.value(u"positionPrecision"_s), QVariant(qint64(14)));
        EXPECT_EQ(values.value(u"preciseLocation"_s), false);
        // The stored message still holds 32, so the 0 shows that apply() writes the precision even
        // when positions are off and does not keep the stored one.
        EXPECT_EQ(
            ChannelEdit::apply(stored, 1, values).settings().module_settings().position_precision(),
            0u);
    }

    TEST(ChannelEditTest, NameLosesBlanksAndIsCutToElevenBytes)
    {
        struct Case {
            const char16_t* typed;
            const char16_t* stored;
        };
        // The limit counts UTF-8 bytes, not letters: twelve Latin letters lose one, while a
        // Cyrillic letter takes two bytes. In the Cyrillic case three letters, a blank and two
        // letters make 6 + 1 + 4 = 11 bytes, and five letters remain. The tab stays, because the
        // ordinary blank is what gets removed.
        const std::array cases {
            Case { u"My Chan", u"MyChan" },
            Case { u"abcdefghijkl", u"abcdefghijk" },
            Case { u" a b ", u"ab" },
            // Cut to 11 bytes first (five letters of two bytes and the blank), then the blank goes.
            Case { u"Кан ал связи", u"Канал" },
            Case { u"Tab\there", u"Tab\there" },
        };
        const auto form = formOf(ChannelEdit::read(settingsWith(QByteArray(1, 1), 0), 2));
        for (const Case& c : cases) {
            SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
            // set() reports success although the stored name differs from the typed one. Callers
            // have to read the value back to see what was kept.
            ASSERT_TRUE(form->set(u"name"_s, QString::fromUtf16(c.typed)));
            EXPECT_EQ(form->value(u"name"_s), QString::fromUtf16(c.stored));
        }
    }

    TEST(ChannelEditTest, KeyMustDecodeToExactlyTheChosenSize)
    {
        struct Case {
            const char* what;
            qint64 keySize;
            QString key;
            bool valid;
        };
        // The text must be the exact base64 form of a key of the chosen size, apart from blanks
        // around it. Sixteen bytes take 24 characters ending in "==", and the last character
        // before the padding carries two useful bits. Changing "w" to "x" there sets one of the
        // four unused bits, so a lenient decoder would accept two texts for one key. Size -1 skips
        // the text altogether, since the default key is fixed.
        const std::array cases {
            Case { "default key, whatever the text", -1, u"not base64"_s, true },
            Case { "no key", 0, u""_s, true },
            Case { "16 bytes", 16, u"AAECAwQFBgcICQoLDA0ODw=="_s, true },
            Case { "16 bytes with blanks around", 16, u"  AAECAwQFBgcICQoLDA0ODw== "_s, true },
            Case { "one byte", 1, u"Ag=="_s, true },
            Case { "32 bytes where 16 are chosen", 16,
                u"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="_s, false },
            Case { "padding left out", 16, u"AAECAwQFBgcICQoLDA0ODw"_s, false },
            Case { "stray bits in the last character", 16, u"AAECAwQFBgcICQoLDA0ODx=="_s, false },
            Case { "a blank inside", 16, u"AAECAwQFBgcI CQoLDA0ODw=="_s, false },
            Case { "url alphabet", 1, u"-w=="_s, false },
            Case { "text where no key is chosen", 0, u"AQ=="_s, false },
            Case { "empty where a key is chosen", 32, u""_s, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Starts from a channel without a key and replaces size and text directly, without
            // adjust(). Otherwise the change of size would replace the text under test with a
            // generated key.
            QVariantMap values = ChannelEdit::read(settingsWith({}, 0), 2);
            values.insert(u"keySize"_s, c.keySize);
            values.insert(u"key"_s, c.key);
            EXPECT_EQ(ChannelEdit::keyValid(values), c.valid);
            // check() follows the same rule as keyValid() and adds the text shown to the user; no
            // value means the form may be saved.
            EXPECT_EQ(ChannelEdit::check(values),
                c.valid ? std::nullopt
                        : std::optional<QString>(u"Ключ не соответствует выбранному размеру"_s));
        }
    }

    TEST(ChannelEditTest, GeneratedKeysComeFromTheSecureSourceWhenNoneIsGiven)
    {
        // Bytes 0 to 3 in base64, which shows that the generator passed in is used in order.
        EXPECT_EQ(ChannelEdit::generateKey(4, counting()), u"AAECAw=="_s);
        EXPECT_EQ(ChannelEdit::generateKey(0), u""_s);
        const QString first = ChannelEdit::generateKey(32);
        const QString second = ChannelEdit::generateKey(32);
        // 32 bytes become 44 base64 characters: eleven groups of four, the last one padded. The
        // capped request below gives the same length, so the limit is 32 bytes.
        EXPECT_EQ(first.size(), 44);
        // Two random 32-byte keys match with a chance of 1 in 2^256, so this comparison does not
        // fail by accident.
        EXPECT_NE(first, second);
        // Never more than a key can hold, whatever size a screen asks for.
        EXPECT_EQ(ChannelEdit::generateKey(1'000'000'000).size(), 44);

        const QVariantMap fresh = ChannelEdit::fresh();
        EXPECT_EQ(fresh.value(u"keySize"_s), QVariant(qint64(16)));
        // 16 bytes of key as base64 text, matching the key size of 16 above.
        EXPECT_EQ(fresh.value(u"key"_s).toString().size(), 24);
        EXPECT_EQ(fresh.value(u"role"_s), QVariant(qint64(2)));
        EXPECT_EQ(fresh.value(u"name"_s), u""_s);
        EXPECT_EQ(fresh.value(u"positionsEnabled"_s), false);
        EXPECT_EQ(fresh.value(u"uplink"_s), false);
        // Each call makes its own key, so two new channels do not end up sharing one.
        EXPECT_NE(fresh.value(u"key"_s), ChannelEdit::fresh().value(u"key"_s));
        EXPECT_TRUE(ChannelEdit::keyValid(fresh));
    }

    TEST(ChannelEditTest, ANewChannelStartsUnsavedAsSecondary)
    {
        QVariantMap values = ChannelEdit::fresh();
        // The values given to the form are its saved state. With role 0 there, choosing secondary
        // counts as a change and the new channel can be saved at once; with the role 2 that
        // fresh() gives, the same edit would leave the form unchanged.
        values.insert(u"role"_s, qint64(0));
        const auto form = formOf(values);
        EXPECT_FALSE(form->isDirty());
        ASSERT_TRUE(form->set(u"role"_s, 2.0));
        EXPECT_TRUE(form->isDirty());
        EXPECT_TRUE(form->canSave());
        // The key stays the one fresh() made: the size did not change.
        EXPECT_EQ(form->value(u"key"_s), values.value(u"key"_s));
    }

    TEST(ChannelEditTest, FieldsFollowTheRoleAndTheKeySize)
    {
        // The two channels differ in role, key and position at the same time: a primary with the
        // default key and precision 15, and a secondary with a 16-byte key and the exact position.
        const auto primary = formOf(ChannelEdit::read(settingsWith(QByteArray(1, 1), 15), 1));
        const auto secondary = formOf(ChannelEdit::read(settingsWith(QByteArray(16, 3), 32), 2));

        // Lists what a form shows as "group: field", with "-" for a group without a title, so one
        // comparison covers the order, the grouping and which fields are hidden.
        const auto labels = [](const SettingsForm& form) {
            QStringList shown;
            for (const SettingsForm::Group& group : form.groups()) {
                for (const auto& field : group.fields)
                    shown << group.title.value_or(u"-"_s) + u": "_s + field->label();
            }
            return shown;
        };
        // The primary has the default key, so it gets the choice of approximate precision and no
        // exact switch.
        EXPECT_EQ(labels(*primary),
            QStringList({ u"Сведения о канале: Имя"_s, u"Сведения о канале: Размер ключа"_s,
                u"Сведения о канале: Ключ"_s, u"Сведения о канале: Роль канала"_s,
                u"Позиция: Позиции включены"_s, u"Позиция: Приблизительное местоположение"_s,
                u"MQTT: MQTT Включена восходящая связь"_s,
                u"MQTT: MQTT Нисходящая связь включена"_s }));
        // With the exact position on, the exact switch is shown and the approximate choice is
        // gone. The positions switch also has another label than on the primary channel.
        EXPECT_EQ(labels(*secondary),
            QStringList({ u"Сведения о канале: Имя"_s, u"Сведения о канале: Размер ключа"_s,
                u"Сведения о канале: Ключ"_s, u"Сведения о канале: Роль канала"_s,
                u"Позиция: Разрешить запрос позиции"_s, u"Позиция: Точное местоположение"_s,
                u"MQTT: MQTT Включена восходящая связь"_s,
                u"MQTT: MQTT Нисходящая связь включена"_s }));

        const auto roleOptions = [](const SettingsForm& form) {
            QStringList options;
            for (const QVariant& option : form.choices(u"role"_s))
                options << option.toMap().value(u"label"_s).toString();
            return options;
        };
        // The primary role is the single option and its field is closed, so this form cannot
        // demote the primary channel. A secondary one can be disabled but not made primary.
        EXPECT_EQ(roleOptions(*primary), QStringList({ u"Первичный"_s }));
        EXPECT_EQ(roleOptions(*secondary), QStringList({ u"Отключен"_s, u"Второй"_s }));
        EXPECT_FALSE(primary->field(u"role"_s)->enabled(primary->values()));
        EXPECT_TRUE(secondary->field(u"role"_s)->enabled(secondary->values()));
        // The key is typed only for a key of its own.
        EXPECT_FALSE(primary->field(u"key"_s)->enabled(primary->values()));
        EXPECT_TRUE(secondary->field(u"key"_s)->enabled(secondary->values()));

        // A size the options do not list is offered with its byte count.
        const auto odd = formOf(ChannelEdit::read(settingsWith(QByteArray(5, 3), 0), 2));
        const QVariantList sizes = odd->choices(u"keySize"_s);
        EXPECT_EQ(sizes.last().toMap().value(u"label"_s), u"5 байт"_s);
        // Five listed sizes plus the stored one. Without the extra entry the form could not show
        // the present size of 5.
        EXPECT_EQ(sizes.size(), 6);
        // So is a stored precision outside 12..19.
        const auto wide = formOf(ChannelEdit::read(settingsWith(QByteArray(16, 3), 10), 2));
        EXPECT_EQ(wide->choices(u"positionPrecision"_s).last().toMap().value(u"label"_s),
            u"Within 23.3 km"_s);
    }

    TEST(ChannelEditTest, ApplyEditsADeepCopyOfTheStoredSettings)
    {
        // The old name and the fields set below give apply() something to lose: the channel
        // number, the id, the AEAD switch and the muted flag have no place in the form.
        meshtastic::ChannelSettings stored = settingsWith(QByteArray(16, 3), 13, "Old");
        stored.set_channel_num(4);
        stored.set_id(0xdeadbeef);
        stored.set_use_aead(true);
        stored.mutable_module_settings()->set_is_muted(true);
        const QByteArray before = proto::toBuffer(stored);

        struct Case {
            const char* what;
            QVariantMap changes;
            meshtastic::Channel_Role role;
            QByteArray psk;
            quint32 precision;
        };
        // The changes go into the map without adjust(), so the results are those of apply() alone.
        // A key that does not decode is sent as an empty key, not replaced by the stored one:
        // "AR==" has a stray bit where "AQ==" has none. Role 7 becomes secondary, and a precision
        // of 13 gives way to 32 for the exact position and to 0 with positions off.
        const std::array cases {
            Case { "as read", {}, meshtastic::Channel_Role_SECONDARY, QByteArray(16, 3), 13 },
            Case { "default key", { { u"keySize"_s, qint64(-1) }, { u"key"_s, u"AQ=="_s } },
                meshtastic::Channel_Role_SECONDARY, QByteArray(1, 1), 13 },
            Case { "key with blanks around",
                { { u"keySize"_s, qint64(1) }, { u"key"_s, u" Ag== "_s } },
                meshtastic::Channel_Role_SECONDARY, QByteArray(1, 2), 13 },
            Case { "key that does not decode", { { u"key"_s, u"AR=="_s } },
                meshtastic::Channel_Role_SECONDARY, {}, 13 },
            Case { "disabled", { { u"role"_s, qint64(0) } }, meshtastic::Channel_Role_DISABLED,
                QByteArray(16, 3), 13 },
            Case { "a role number that is no role", { { u"role"_s, qint64(7) } },
                meshtastic::Channel_Role_SECONDARY, QByteArray(16, 3), 13 },
            Case { "exact position", { { u"preciseLocation"_s, true } },
                meshtastic::Channel_Role_SECONDARY, QByteArray(16, 3), 32 },
            Case { "positions off", { { u"positionsEnabled"_s, false } },
                meshtastic::Channel_Role_SECONDARY, QByteArray(16, 3), 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            QVariantMap values = ChannelEdit::read(stored, 2);
            values.insert(u"name"_s, u"New"_s);
            values.insert(u"downlink"_s, true);
            // The changes of a case are laid over the values as read, so an empty list means
            // saving with the new name and downlink alone.
            for (auto it = c.changes.cbegin(); it != c.changes.cend(); ++it)
                values.insert(it.key(), it.value());
            const meshtastic::Channel channel = ChannelEdit::apply(stored, 5, values);
            EXPECT_EQ(channel.index(), 5);
            EXPECT_EQ(channel.role(), c.role);
            const meshtastic::ChannelSettings& sent = channel.settings();
            EXPECT_EQ(sent.name(), "New");
            EXPECT_EQ(test::hexText(QByteArray::fromStdString(sent.psk())), test::hexText(c.psk));
            EXPECT_FALSE(sent.uplink_enabled());
            EXPECT_TRUE(sent.downlink_enabled());
            EXPECT_EQ(sent.module_settings().position_precision(), c.precision);
            // Everything the editor does not show goes back as it came.
            EXPECT_EQ(sent.channel_num(), 4u);
            EXPECT_EQ(sent.id(), 0xdeadbeefu);
            EXPECT_TRUE(sent.use_aead());
            EXPECT_TRUE(sent.module_settings().is_muted());
        }
        // Comparing the encoded bytes covers all stored fields at once and shows that none of the
        // cases changed the original message.
        EXPECT_EQ(proto::toBuffer(stored), before);
    }

    TEST(ChannelEditTest, SettingsOfARowPreferTheStoredMessage)
    {
        // The message and the row carry different names, so the name in the result tells which of
        // the two was used.
        const meshtastic::ChannelSettings stored = settingsWith(QByteArray(1, 1), 13, "Stored");
        const MeshChannel withSettings(MeshChannel::Fields {
            .index = 1, .name = u"Row"_s, .role = 2, .settings = proto::toBuffer(stored) });
        EXPECT_EQ(ChannelEdit::settingsOf(withSettings).name(), "Stored");
        EXPECT_EQ(
            ChannelEdit::settingsOf(withSettings).module_settings().position_precision(), 13u);

        // A row without a stored message falls back to its own name and key.
        const MeshChannel bare(MeshChannel::Fields {
            .index = 1, .name = u"Row"_s, .role = 2, .psk = QByteArray(1, 2) });
        EXPECT_EQ(ChannelEdit::settingsOf(bare).name(), "Row");
        EXPECT_EQ(ChannelEdit::settingsOf(bare).psk(), std::string(1, '\x02'));

        // No key in the row gives an empty key, not the default one.
        const MeshChannel noKey(MeshChannel::Fields { .index = 1, .name = u"Row"_s, .role = 2 });
        EXPECT_TRUE(ChannelEdit::settingsOf(noKey).psk().empty());

        // 0a announces a length-delimited field 1, and ff begins a length that needs another byte,
        // so parsing fails. The row's own name must then be used and no half-read message
        // returned.
        const MeshChannel damaged(MeshChannel::Fields {
            .index = 1, .name = u"Row"_s, .role = 2, .settings = test::fromHex("0a ff") });
        EXPECT_EQ(ChannelEdit::settingsOf(damaged).name(), "Row");
    }

    TEST(ChannelEditTest, PrecisionLabels)
    {
        // Each further bit halves the distance: 12 bits give 5.8 km, 13 give 2.9 km and 14 give
        // 1.5 km, and from 15 on the label changes to metres. 0 and 32 have no distance and show
        // the bit count.
        const std::array<std::pair<qint64, const char16_t*>, 10> cases { {
            { 10, u"Within 23.3 km" },
            { 12, u"Within 5.8 km" },
            { 13, u"Within 2.9 km" },
            { 14, u"Within 1.5 km" },
            { 15, u"Within 730 m" },
            { 16, u"Within 365 m" },
            { 19, u"Within 46 m" },
            { 20, u"Within 23 m" },
            { 32, u"32 бит" },
            { 0, u"0 бит" },
        } };
        for (const auto& [bits, label] : cases) {
            SCOPED_TRACE(bits);
            EXPECT_EQ(ChannelEdit::precisionLabel(bits), QString::fromUtf16(label));
        }
    }

    TEST(ChannelEditTest, ReservedNamesAndTheirNote)
    {
        EXPECT_TRUE(ChannelEdit::isReserved(u"MQTT"_s));
        EXPECT_TRUE(ChannelEdit::isReserved(u"Admin"_s));
        EXPECT_TRUE(ChannelEdit::isReserved(u"gpio"_s));
        EXPECT_TRUE(ChannelEdit::isReserved(u"Serial"_s));
        // The whole name has to match; a longer name that begins with a reserved one is free to
        // use.
        EXPECT_FALSE(ChannelEdit::isReserved(u"mqtt2"_s));
        EXPECT_FALSE(ChannelEdit::isReserved(u""_s));
        EXPECT_EQ(ChannelEdit::reservedNote(u"MQTT"_s),
            u"\"MQTT\" is a reserved module channel name and will not appear in the Messages "
            u"channel list. Pick a different name for a messaging channel."_s);
    }

    TEST(ChannelEditTest, NextFreeIndexSkipsEnabledSlotsAndNeverOffersZero)
    {
        // Builds rows from pairs of index and role. Role 0 is a disabled slot, 1 the primary and 2
        // a secondary channel.
        const auto rows = [](QList<std::pair<qint64, qint64>> layout) {
            QList<MeshChannel> list;
            for (const auto& [index, role] : layout)
                list.append(MeshChannel(MeshChannel::Fields { .index = index, .role = role }));
            return list;
        };
        // A slot without a row counts as free, so the gap at 2 is taken before anything after 3.
        EXPECT_EQ(ChannelEdit::nextFreeIndex(rows({ { 0, 1 }, { 1, 2 }, { 3, 2 } })), 2);
        // Slot 0 is free here as well, but it belongs to the primary channel, so the search starts
        // at 1.
        EXPECT_EQ(ChannelEdit::nextFreeIndex(rows({})), 1);
        // The row at 3 exists but is disabled, which makes the slot available again.
        EXPECT_EQ(ChannelEdit::nextFreeIndex(rows({ { 0, 1 }, { 1, 2 }, { 2, 2 }, { 3, 0 } })), 3);
        // With 1 to 7 all enabled there is no index to give, and the caller gets an empty
        // optional.
        EXPECT_EQ(ChannelEdit::nextFreeIndex(rows({ { 0, 1 }, { 1, 2 }, { 2, 2 }, { 3, 2 },
                      { 4, 2 }, { 5, 2 }, { 6, 2 }, { 7, 2 } })),
            std::nullopt);
    }

} // namespace
} // namespace korvane
