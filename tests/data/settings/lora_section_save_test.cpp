/*
 * Takes the LoRa settings from registry lookup through an editable form to the admin writer, then
 * compares what reached the radio with what was stored under the section's cache key. One test
 * follows an acknowledged save, where the form, the radio and the stored copy must agree. The
 * other starts from a region number the schema does not list and expects a refusal before a packet
 * is queued. Both begin from the same envelope and need the connection set up first.
 */
#include "admin_fixture.h"

#include "data/settings/config_sections.h"
#include "data/settings/lora_section.h"

#include <google/protobuf/unknown_field_set.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The LoRa section saved the way the section page saves any section: through its registry
    // row, into a form, and out through the admin writer to the fake radio and the node database.
    class LoraSectionSaveTest : public test::AdminFixture {
    protected:
        static meshtastic::Config stored()
        {
            meshtastic::Config config;
            meshtastic::Config_LoRaConfig* lora = config.mutable_lora();
            lora->set_region(meshtastic::Config_LoRaConfig_RegionCode_RU);
            lora->set_use_preset(true);
            lora->set_hop_limit(3);
            // The offset has no form field, so it reaches the radio only if the save carries it
            // over from the stored message. 0.25 is exact in binary, so it can be compared without
            // a tolerance.
            lora->set_frequency_offset(0.25f);
            return config;
        }

        // `config` whose region travels as `number`, as a radio with newer firmware sends it.
        static meshtastic::Config withRegion(meshtastic::Config config, quint64 number)
        {
            meshtastic::Config_LoRaConfig* lora = config.mutable_lora();
            // Without clearing, the message would carry the region twice, once as RU and once as
            // `number`.
            lora->clear_region();
            lora->GetReflection()->MutableUnknownFields(lora)->AddVarint(
                meshtastic::Config_LoRaConfig::kRegionFieldNumber, number);
            // Going through bytes leaves the number wherever the parser puts it for data from a
            // radio, not where this helper placed it.
            return proto::fromBuffer<meshtastic::Config>(proto::toBuffer(config));
        }

        const SectionEntry& lora() const
        {
            const SectionEntry* entry = findSection(u"lora");
            EXPECT_NE(entry, nullptr);
            return *entry;
        }

        DeviceCaps caps() const
        {
            DeviceCaps caps;
            caps.firmware = u"2.8.0"_s;
            return caps;
        }
    };

    TEST_F(LoraSectionSaveTest, AcknowledgedSaveWritesTheRowAndAsksForTheAppliedValues)
    {
        connectReady();
        const SectionEntry& entry = lora();
        const meshtastic::Config envelope = stored();
        SettingsForm form(entry.fields(caps()), entry.read(envelope), entry.adjust, entry.check);
        // The form takes numbers as doubles and keeps choices as integers: 3.0 ends up as EU_868
        // below.
        ASSERT_TRUE(form.set(u"region"_s, 3.0));
        ASSERT_TRUE(form.set(u"hopLimit"_s, 5.0));
        ASSERT_TRUE(form.canSave());

        // The lambda captures the writer, the entry and the envelope by reference, so they have to
        // live until the save has finished.
        const AdminSettings writer = settings();
        QString error;
        const std::optional<bool> saved
            = run(form.submit([&](QVariantMap values, const QVariantMap&) {
                  return entry.save(writer, *db, envelope, std::move(values), caps());
              }),
                error);
        EXPECT_EQ(error, u"<no error>"_s);
        EXPECT_EQ(saved, true);
        EXPECT_FALSE(form.isDirty());

        meshtastic::Config expected;
        *expected.mutable_lora() = LoraSection::apply(stored().lora(), form.values());
        // These literal checks stand apart from `expected`, which apply() itself builds: a mistake
        // in apply() would otherwise show up on both sides of the comparison.
        EXPECT_EQ(expected.lora().region(), meshtastic::Config_LoRaConfig_RegionCode_EU_868);
        EXPECT_EQ(expected.lora().hop_limit(), 5u);
        EXPECT_EQ(expected.lora().frequency_offset(), 0.25f);

        // The follow-up request may arrive after the save has returned, so the test waits for both
        // messages before it indexes them.
        ASSERT_TRUE(test::waitUntil([&] { return adminReceived().size() == 2; }));
        const QList<meshtastic::AdminMessage> received = adminReceived();
        ASSERT_TRUE(received.at(0).has_set_config());
        EXPECT_EQ(proto::toBuffer(received.at(0).set_config()), proto::toBuffer(expected));
        EXPECT_EQ(
            received.at(1).get_config_request(), meshtastic::AdminMessage_ConfigType_LORA_CONFIG);
        // The stored blob is the whole Config envelope, not the bare LoRa message inside it.
        EXPECT_EQ(blob(entry.cacheKey()), proto::toBuffer(expected));
        EXPECT_EQ(entry.cacheKey(), u"config.lora"_s);
    }

    TEST_F(LoraSectionSaveTest, RegionTheSchemaLacksFailsBeforeAnythingIsSent)
    {
        connectReady();
        const SectionEntry& entry = lora();
        const meshtastic::Config envelope = withRegion(stored(), 38);
        const QVariantMap values = entry.read(envelope);
        ASSERT_EQ(values.value(u"region"_s), QVariant(qint64(38)));

        // The form holds it back ...
        SettingsForm form(entry.fields(caps()), values, entry.adjust, entry.check);
        // Editing another field gives the form a change to save, so only the region can be what
        // holds it back.
        ASSERT_TRUE(form.set(u"hopLimit"_s, 5.0));
        EXPECT_FALSE(form.canSave());
        EXPECT_EQ(form.formError(),
            u"Нода использует регион, который приложение не поддерживает. Выберите "
            u"поддерживаемый регион перед сохранением."_s);

        // ... and a save that gets it anyway fails with nothing sent and nothing stored.
        const QString refused = u"Значение 38 поля «Регион» неизвестно приложению. Выберите "
                                u"другое значение перед сохранением."_s;
        QString error;
        // The registry row's save, the section's own save and plain apply are separate ways in;
        // each has to refuse with the same text.
        EXPECT_EQ(run(entry.save(settings(), *db, envelope, values, caps()), error), std::nullopt);
        EXPECT_EQ(error, refused);
        EXPECT_EQ(
            run(LoraSection::save(settings(), *db, envelope.lora(), values), error), std::nullopt);
        EXPECT_EQ(error, refused);
        EXPECT_EQ(run(entry.apply(envelope, values), error), std::nullopt);
        EXPECT_EQ(error, refused);

        // Nothing reached the send queue, so nothing can still be on its way to the radio.
        EXPECT_EQ(session.queue().queuedCount(), 0);
        EXPECT_EQ(session.queue().awaitingCount(), 0);
        EXPECT_TRUE(radio.packets().isEmpty());
        EXPECT_EQ(blob(u"config.lora"_s), std::nullopt);
    }

} // namespace
} // namespace korvane
