/*
 * Checks copying between protobuf messages by field name, mostly between the Config and
 * ModuleConfig envelopes, which hold one section in a oneof, and the local messages, which hold
 * the sections side by side. Names are matched rather than tags because the same section can have
 * different tags on the two sides. Most tests decode or build a source, copy it and compare the
 * target's bytes as hex, so a wrong tag, a lost unknown field or a changed presence shows up. The
 * last tests cover field presence in DeviceProfile and the encoding of ChannelSet.
 */
#include "core/proto/config_payload_variant.h"
#include "core/proto/field_access_error.h"
#include "core/proto/message_codec.h"
#include "core/proto/message_fields.h"
#include "core/proto/module_config_payload_variant.h"
#include "core/proto/section_copy.h"

#include "meshtastic/apponly.pb.h"
#include "meshtastic/clientonly.pb.h"
#include "meshtastic/localonly.pb.h"
#include "meshtastic/mesh.pb.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using proto::copyFieldByName;
    using proto::copyFieldsByName;
    using proto::fromBuffer;
    using proto::toBuffer;
    using test::fromHex;
    using test::hexText;

    // A section envelope as received, copied by name into the local message: the section lands
    // under the local tag, sections the local message has no field for are skipped.
    struct IntoLocalCase {
        // Shown through SCOPED_TRACE, so a failure inside the shared loop names its row.
        const char* name;
        const char* envelope; // Config or ModuleConfig
        const char* local; // the matching local message after the copy
        const char* copied; // the name copied, empty when none
    };

    // The first byte is the tag times 8 plus 2 for a length-delimited field: 0x42 is tag 8 and
    // 0x4a is tag 9, which is the whole change when security moves. In the row with unknown data,
    // a0 06 07 is tag 100 with the value 7. It comes out behind 20 01 because known fields are
    // written before unknown ones.
    const IntoLocalCase kConfigIntoLocal[] = {
        { "device keeps its tag", "0a 02 08 02", "0a 02 08 02", "device" },
        { "lora keeps its tag", "32 02 40 03", "32 02 40 03", "lora" },
        { "security moves from tag 8 to 9", "42 02 20 01", "4a 02 20 01", "security" },
        { "security with unknown data inside", "42 05 a0 06 07 20 01", "4a 05 20 01 a0 06 07",
            "security" },
        { "sessionkey is skipped", "4a 00", "", "" },
        { "deviceUi is skipped", "52 02 58 0b", "", "" },
        { "an empty Config copies nothing", "", "", "" },
        { "an unknown member has no name to copy", "5a 00", "", "" },
    };

    // Tags above 15 need two bytes: 8a 01 is 138, or 17 * 8 + 2, and 92 01 is 146, or 18 * 8 + 2.
    // The length byte after them stays 02, since only the outer tag changes and the section's
    // content is carried over.
    const IntoLocalCase kModuleConfigIntoLocal[] = {
        { "mqtt keeps its tag", "0a 02 08 01", "0a 02 08 01", "mqtt" },
        { "cannedMessage keeps tag 7", "3a 02 48 01", "3a 02 48 01", "cannedMessage" },
        { "audio moves from 8 to 9", "42 02 08 01", "4a 02 08 01", "audio" },
        { "statusmessage moves from 14 to 15", "72 04 0a 02 4f 4b", "7a 04 0a 02 4f 4b",
            "statusmessage" },
        { "meshBeacon moves from 17 to 18 with its unknown tags", "8a 01 02 18 09",
            "92 01 02 18 09", "meshBeacon" },
        { "serial with an unlisted mode number", "12 02 38 0b", "12 02 38 0b", "serial" },
    };

    // Runs each row there and back: envelope to local message, then the copied section into a
    // fresh envelope. Rows that copy nothing stop after the first half, having no name to copy
    // back.
    template <class Envelope, class Local> void checkIntoLocal(const auto& cases)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const auto envelope = fromBuffer<Envelope>(fromHex(c.envelope));
            Local local;
            const QStringList copied = copyFieldsByName(envelope, local);
            // A received envelope holds at most one section, so the joined list is either that
            // single name or empty; a second name would show up after a comma.
            EXPECT_EQ(copied.join(u','), QString::fromLatin1(c.copied));
            EXPECT_EQ(hexText(toBuffer(local)), QString::fromLatin1(c.local));

            // And back: each section of the local message makes one envelope again.
            if (copied.isEmpty())
                continue;
            Envelope back;
            EXPECT_TRUE(copyFieldByName(local, back, copied.first()));
            // Compared with the re-encoded envelope and not with the row's hex, because decoding
            // and encoding already reorders unknown data: 42 05 a0 06 07 20 01 is written as 42 05
            // 20 01 a0 06 07.
            EXPECT_EQ(hexText(toBuffer(back)), hexText(toBuffer(envelope)));
        }
    }

    TEST(SectionCopyTest, ConfigSectionsIntoLocalConfigAndBack)
    {
        checkIntoLocal<meshtastic::Config, meshtastic::LocalConfig>(kConfigIntoLocal);
    }

    TEST(SectionCopyTest, ModuleSectionsIntoLocalModuleConfigAndBack)
    {
        checkIntoLocal<meshtastic::ModuleConfig, meshtastic::LocalModuleConfig>(
            kModuleConfigIntoLocal);
    }

    TEST(SectionCopyTest, SectionsAccumulateInTheLocalMessage)
    {
        meshtastic::LocalModuleConfig local;
        // Set before the copies so that the check after the loop can show that none of them
        // touched it.
        local.set_version(3);
        // Every member of ModuleConfig, one envelope at a time, all end up side by side.
        const auto* oneof
            = meshtastic::ModuleConfig::descriptor()->FindOneofByName("payload_variant");
        // Walks the oneof through its descriptor, so a member added to the schema is copied here
        // too; the fixed counts below then have to be raised with it.
        for (int i = 0; i < oneof->field_count(); ++i) {
            meshtastic::ModuleConfig envelope;
            // Asking for the mutable submessage selects that oneof member and leaves it empty.
            // Presence alone must be enough for the copy to report one name.
            envelope.GetReflection()->MutableMessage(&envelope, oneof->field(i));
            EXPECT_EQ(copyFieldsByName(envelope, local).size(), 1);
        }
        // 17 sections plus version.
        EXPECT_EQ(proto::fieldsOf<meshtastic::LocalModuleConfig>().size(), 18);
        for (const auto& field : proto::fieldsOf<meshtastic::LocalModuleConfig>()) {
            SCOPED_TRACE(field.name.toStdString());
            EXPECT_TRUE(proto::hasField(local, field.name));
        }
        EXPECT_EQ(local.version(), 3u);

        // A local message holding everything splits into one envelope per section; version has
        // no member to go to.
        int envelopes = 0;
        for (const auto& field : proto::fieldsOf<meshtastic::LocalModuleConfig>()) {
            // A new envelope for each field, since a oneof would drop the previous section when
            // the next one is copied in.
            meshtastic::ModuleConfig envelope;
            // False here means that the envelope has no field of that name, which happens for
            // version alone; all the sections were set above.
            if (!copyFieldByName(local, envelope, field.name))
                continue;
            ++envelopes;
            // Ties the names of the payload variant cases to the field names of the local message:
            // both must be spelled alike for a section to be found by its case name.
            EXPECT_EQ(proto::caseName(proto::whichPayloadVariant(envelope)), field.name);
        }
        EXPECT_EQ(envelopes, 17);
    }

    TEST(SectionCopyTest, LocalConfigToConfigSkipsVersion)
    {
        meshtastic::LocalConfig local;
        local.set_version(30);
        local.mutable_security()->set_serial_enabled(true);
        meshtastic::Config envelope;
        // Two different reasons for false: version has no counterpart in Config, while lora has
        // one but is not set in the source. Neither is an error.
        EXPECT_FALSE(copyFieldByName(local, envelope, u"version"));
        EXPECT_FALSE(copyFieldByName(local, envelope, u"lora")) << "not set in the source";
        EXPECT_TRUE(copyFieldByName(local, envelope, u"security"));
        EXPECT_EQ(proto::whichPayloadVariant(envelope), proto::Config_PayloadVariant::security);
        // The section sits under tag 9 in LocalConfig and is written under tag 8 here, 0x42.
        // Inside it, 28 01 is serial_enabled, tag 5, set to true.
        EXPECT_EQ(hexText(toBuffer(envelope)), u"42 02 28 01");

        // Copying everything at once into a oneof leaves the last section only.
        local.mutable_device()->set_role(meshtastic::Config::DeviceConfig::ROUTER);
        meshtastic::Config last;
        // The returned list names what was copied, not what is left: device is copied first and
        // then displaced by security, yet both names are reported.
        EXPECT_EQ(copyFieldsByName(local, last), QStringList({ u"device"_s, u"security"_s }));
        EXPECT_EQ(proto::whichPayloadVariant(last), proto::Config_PayloadVariant::security);
    }

    TEST(SectionCopyTest, FieldsNotSetInTheSourceLeaveTheTargetAlone)
    {
        meshtastic::LocalConfig local;
        local.mutable_lora()->set_hop_limit(5);
        meshtastic::Config envelope;
        envelope.mutable_device()->set_role(meshtastic::Config::DeviceConfig::CLIENT_MUTE);
        copyFieldsByName(envelope, local);
        // The envelope carries device only, so 0a 02 08 01 is added and the earlier lora section,
        // 32 02 40 05, stays as it was.
        EXPECT_EQ(hexText(toBuffer(local)), u"0a 02 08 01 32 02 40 05");
    }

    TEST(SectionCopyTest, SameNameWithAnotherTypeIsRefused)
    {
        // FromRadio.channel is a message, NodeInfo.channel a number.
        meshtastic::FromRadio from;
        from.set_id(1);
        from.mutable_channel()->set_index(2);
        meshtastic::NodeInfo node;
        node.set_num(9);
        // A clash of types throws, unlike a field missing from the target, which is skipped. Both
        // the bulk copy and the single copy must refuse it.
        EXPECT_THROW(copyFieldsByName(from, node), FieldAccessError);
        EXPECT_THROW(copyFieldByName(from, node, u"channel"), FieldAccessError);
        // 08 09 is num alone: the refused copies left nothing behind in the target.
        EXPECT_EQ(hexText(toBuffer(node)), u"08 09");
        // A name that neither message declares throws, while version above, declared by the source
        // alone, just gives false.
        EXPECT_THROW(copyFieldByName(from, node, u"bogus"), FieldAccessError);
    }

    TEST(SectionCopyTest, LocalMessagesReadVersionUnderTagEight)
    {
        // 0x40 is tag 8 as a varint. In the envelopes tag 8 is a section, audio or security, so
        // envelope bytes can't be read as a local message or the other way round.
        const auto module = fromBuffer<meshtastic::LocalModuleConfig>(fromHex("40 07"));
        EXPECT_TRUE(module.has_version());
        EXPECT_EQ(module.version(), 7u);
        EXPECT_FALSE(module.has_audio());
        // 4a 00 is security under tag 9 with no content; a section of zero length still counts as
        // present.
        const auto config = fromBuffer<meshtastic::LocalConfig>(fromHex("40 07 4a 00"));
        EXPECT_EQ(config.version(), 7u);
        EXPECT_TRUE(config.has_security());
    }

    TEST(SectionCopyTest, ProfileTextPresence)
    {
        meshtastic::DeviceProfile written;
        // Setting an optional string to empty text is not the same as leaving it unset: it is
        // written as 0a 00, and the decoded profile must still report it as present.
        written.set_long_name("");
        written.mutable_config()->mutable_lora()->set_hop_limit(3);
        // The same holds for a scalar set to its default: enabled is false but still takes the
        // bytes 08 00 inside mqtt.
        written.mutable_module_config()->mutable_mqtt()->set_enabled(false);
        const QByteArray bytes = toBuffer(written);
        EXPECT_EQ(hexText(bytes), u"0a 00 22 04 32 02 40 03 2a 04 0a 02 08 00");
        const auto decoded = fromBuffer<meshtastic::DeviceProfile>(bytes);
        EXPECT_TRUE(decoded.has_long_name());
        EXPECT_FALSE(decoded.has_canned_messages());
        // hasField takes the camelCase name, longName for long_name, and must agree with the
        // generated has_ accessors.
        EXPECT_TRUE(proto::hasField(decoded, u"longName"));
        EXPECT_FALSE(proto::hasField(decoded, u"cannedMessages"));
        EXPECT_FALSE(proto::hasField(meshtastic::DeviceProfile(), u"longName"));
    }

    // ---- Channel sets ----------------------------------------------------------------------

    TEST(ChannelSetTest, EmptySetHasNoBytes)
    {
        EXPECT_EQ(toBuffer(meshtastic::ChannelSet()), QByteArray());
        const auto empty = fromBuffer<meshtastic::ChannelSet>(QByteArray());
        EXPECT_EQ(empty.settings_size(), 0);
        EXPECT_FALSE(empty.has_lora_config());
    }

    TEST(ChannelSetTest, SettingsKeepTheirOrder)
    {
        meshtastic::ChannelSet set;
        // Added in reverse alphabetical order, so any sorting on the way would change the result.
        set.add_settings()->set_name("B");
        set.add_settings()->set_name("A");
        set.mutable_lora_config()->set_region(meshtastic::Config::LoRaConfig::RU);
        const QByteArray bytes = toBuffer(set);
        // 0a 03 1a 01 42 is one settings entry of three bytes: name, tag 3, one byte long, "B".
        // The radio settings follow as 12 02 38 09, where 38 09 is the region.
        EXPECT_EQ(hexText(bytes), u"0a 03 1a 01 42 0a 03 1a 01 41 12 02 38 09");
        const auto decoded = fromBuffer<meshtastic::ChannelSet>(bytes);
        ASSERT_EQ(decoded.settings_size(), 2);
        EXPECT_EQ(decoded.settings(0).name(), "B");
        EXPECT_EQ(decoded.settings(1).name(), "A");

        // A link that only adds channels goes without the radio settings.
        meshtastic::ChannelSet addOnly(decoded);
        addOnly.clear_lora_config();
        EXPECT_EQ(hexText(toBuffer(addOnly)), u"0a 03 1a 01 42 0a 03 1a 01 41");
        // Clearing the field in the copy must not reach the message it was copied from.
        EXPECT_TRUE(decoded.has_lora_config());
    }

} // namespace
} // namespace korvane
