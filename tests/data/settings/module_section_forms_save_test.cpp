/*
 * Drives module settings from a form edit to the radio and the cache. A SettingsForm is filled
 * from a stored config, edited and submitted, and its callback hands the values to the section's
 * registry entry, which writes through the admin writer and the node database. The table test then
 * compares the two messages the radio received with the expected request and the cached bytes.
 * Messages pile up over the table's cases, so a case counts from where the one before it ended.
 * The last test calls the MQTT section directly, which lets it pass its own public broker.
 */
#include "admin_fixture.h"

#include "core/proto/wire_enum.h"
#include "data/settings/config_sections.h"
#include "data/settings/mqtt_section.h"

#include <google/protobuf/unknown_field_set.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The module sections saved through their registry rows, as the section page saves them:
    // the capabilities reach the sections that need them, the radio gets one module message and
    // a read-back request, and the cache row holds what was written.
    class ModuleSectionFormSaveTest : public test::AdminFixture {
    protected:
        // Runs one form round. The same caps choose the fields and go into the save, so the form
        // and the writer work from one view of the device. The result is whatever the submitted
        // save yielded, with an empty optional when it yielded nothing.
        std::optional<bool> save(const SectionEntry& entry, const meshtastic::ModuleConfig& stored,
            const QVariantMap& changes, const DeviceCaps& caps)
        {
            SettingsForm form(entry.fields(caps), entry.read(stored), entry.adjust, entry.check);
            // QVariantMap iterates in key order, so edits are applied sorted by key and not in the
            // order a case lists them. That matters for a case with several edits where one field
            // adjusts another.
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                EXPECT_TRUE(form.set(it.key(), it.value())) << it.key().toStdString();
            // The submit callback captures the writer by reference, so it needs a name and a
            // lifetime that covers the whole run call.
            const AdminSettings writer = settings();
            QString error;
            const std::optional<bool> saved
                = run(form.submit([&](QVariantMap values, const QVariantMap&) {
                      return entry.save(writer, *db, stored, std::move(values), caps);
                  }),
                    error);
            // This marker stands for a save that raised no error. A failing save would leave its
            // own message here.
            EXPECT_EQ(error, u"<no error>"_s);
            return saved;
        }
    };

    TEST_F(ModuleSectionFormSaveTest, EachSectionWritesItsVariantAndAsksForItBack)
    {
        connectReady();
        meshtastic::ModuleConfig rangeTest;
        rangeTest.mutable_range_test()->set_enabled(true);
        rangeTest.mutable_range_test()->set_clear_on_reboot(true);
        meshtastic::ModuleConfig serial;
        // The baud goes in as a raw varint under the field's own number. The trip through bytes
        // below makes the parser place it, as it would for a message that came from the radio.
        serial.mutable_serial()
            ->GetReflection()
            ->MutableUnknownFields(serial.mutable_serial())
            ->AddVarint(meshtastic::ModuleConfig_SerialConfig::kBaudFieldNumber, 16);
        serial = proto::fromBuffer<meshtastic::ModuleConfig>(proto::toBuffer(serial));
        meshtastic::ModuleConfig mqtt;
        mqtt.mutable_mqtt()->set_address("broker.lan");
        meshtastic::ModuleConfig notification;
        notification.mutable_external_notification()->set_active(true);
        meshtastic::ModuleConfig storeForward;
        storeForward.mutable_store_forward()->set_records(10);

        DeviceCaps publicChannel;
        publicChannel.primaryPublic = true;
        publicChannel.hasWifi = true;
        DeviceCaps newer;
        newer.firmware = u"2.8.0"_s;

        using Check = std::function<void(const meshtastic::ModuleConfig&)>;
        // One section's round: the stored config, the form edits, the capabilities, the type the
        // read-back has to ask for, and the checks on the message sent.
        struct Case {
            const char16_t* key;
            meshtastic::ModuleConfig stored;
            QVariantMap changes;
            DeviceCaps caps;
            meshtastic::AdminMessage_ModuleConfigType request;
            Check check;
        };
        const std::array cases {
            Case { u"rangeTest", rangeTest, { { u"sender"_s, 30.0 } }, publicChannel,
                meshtastic::AdminMessage_ModuleConfigType_RANGETEST_CONFIG,
                [](const meshtastic::ModuleConfig& written) {
                    // The stored config has the module on and the only edit is sender, so the save
                    // itself has to turn it off under the publicChannel capabilities.
                    EXPECT_FALSE(written.range_test().enabled());
                    EXPECT_EQ(written.range_test().sender(), 30u);
                    // Not edited, so it has to come through from the stored config.
                    EXPECT_TRUE(written.range_test().clear_on_reboot());
                } },
            Case { u"serial", serial, { { u"echo"_s, true } }, DeviceCaps {},
                meshtastic::AdminMessage_ModuleConfigType_SERIAL_CONFIG,
                [](const meshtastic::ModuleConfig& written) {
                    EXPECT_TRUE(written.serial().echo());
                    // Read by field number instead of through the enum accessor: the 16 has to
                    // survive an edit of another field.
                    EXPECT_EQ(proto::wireEnumNumber(written.serial(),
                                  meshtastic::ModuleConfig_SerialConfig::kBaudFieldNumber),
                        16);
                } },
            Case { u"mqtt", mqtt, { { u"enabled"_s, true } }, newer,
                meshtastic::AdminMessage_ModuleConfigType_MQTT_CONFIG,
                [](const meshtastic::ModuleConfig& written) {
                    EXPECT_TRUE(written.mqtt().enabled());
                    // Neither the root nor the interval was stored or edited. Reading the section
                    // fills in the defaults, and saving writes them out.
                    EXPECT_EQ(written.mqtt().root(), "msh");
                    EXPECT_EQ(written.mqtt().map_report_settings().publish_interval_secs(), 3600u);
                } },
            Case { u"externalNotification", notification, { { u"outputVibra"_s, 300.0 } },
                DeviceCaps {}, meshtastic::AdminMessage_ModuleConfigType_EXTNOTIF_CONFIG,
                [](const meshtastic::ModuleConfig& written) {
                    // The edit asked for 300, and the value is limited to 255 on its way to the
                    // message.
                    EXPECT_EQ(written.external_notification().output_vibra(), 255u);
                    EXPECT_TRUE(written.external_notification().active());
                } },
            Case { u"storeForward", storeForward, { { u"enabled"_s, true } }, DeviceCaps {},
                meshtastic::AdminMessage_ModuleConfigType_STOREFORWARD_CONFIG,
                [](const meshtastic::ModuleConfig& written) {
                    EXPECT_TRUE(written.store_forward().enabled());
                    EXPECT_EQ(written.store_forward().records(), 10u);
                } },
        };
        for (const Case& c : cases) {
            const QString key = QString::fromUtf16(c.key);
            SCOPED_TRACE(key.toStdString());
            const SectionEntry* entry = findSection(key);
            ASSERT_NE(entry, nullptr);
            // Earlier cases have left their messages in the list, so this case's pair sits at
            // before and before + 1.
            const qsizetype before = adminReceived().size();
            EXPECT_EQ(save(*entry, c.stored, c.changes, c.caps), true);
            ASSERT_TRUE(test::waitUntil([&] { return adminReceived().size() == before + 2; }));
            // Keep this copy of the list: written refers into it and is used until the end of the
            // iteration.
            const QList<meshtastic::AdminMessage> received = adminReceived();
            const meshtastic::ModuleConfig& written = received.at(before).set_module_config();
            c.check(written);
            EXPECT_EQ(received.at(before + 1).get_module_config_request(), c.request);
            // The cache has to hold the whole ModuleConfig envelope, byte for byte as sent, not
            // just the section's own message.
            EXPECT_EQ(blob(entry->cacheKey()), proto::toBuffer(written));
        }
    }

    TEST_F(ModuleSectionFormSaveTest, ThePublicBrokerIsWrittenWithItsAccountAndTls)
    {
        connectReady();
        const PublicBroker broker(u"mqtt.example.net"_s, u"shared-pass"_s);
        meshtastic::ModuleConfig_MQTTConfig stored;
        // The stored config names the public broker but has no account and TLS off, so the three
        // values checked below have to come from the save.
        stored.set_address("mqtt.example.net");
        stored.set_tls_enabled(false);
        QString error;
        // 2.7.4 is passed as the firmware because TLS is required on the public broker from that
        // version on; with 2.7.3 it would be written as off.
        EXPECT_EQ(run(MqttSection::save(
                          settings(), *db, stored, MqttSection::read(stored), u"2.7.4"_s, broker),
                      error),
            true);
        // Waiting for the first message is enough here, as the read-back request is not looked at.
        ASSERT_TRUE(test::waitUntil([&] { return !adminReceived().isEmpty(); }));
        const QList<meshtastic::AdminMessage> received = adminReceived();
        const auto& written = received.at(0).set_module_config().mqtt();
        EXPECT_EQ(written.username(), "meshdev");
        EXPECT_EQ(written.password(), "shared-pass");
        EXPECT_TRUE(written.tls_enabled());
    }

} // namespace
} // namespace korvane
