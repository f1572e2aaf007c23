/*
 * Saves module sections through their registry entries and follows the result to the fake radio
 * and the node database. A test builds a stored envelope, reads it into form values and passes
 * both to the entry's save, since the envelope carries data that the values cannot hold. The
 * shared helper checks the exchange that a successful save causes: the written config, the request
 * to read it back, and the cache row. Tests that expect a save to go through must call
 * connectReady first; the last one leaves it out and checks that nothing is sent or stored.
 */
#include "admin_fixture.h"

#include "data/settings/config_sections.h"
#include "data/settings/config_writes.h"
#include "data/settings/tak_section.h"
#include "data/settings/traffic_management_section.h"

#include "section_test_helpers.h"

#include <google/protobuf/unknown_field_set.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The module sections saved the way the section page saves them: through their registry
    // rows, out through the admin writer to the fake radio and into the node database.
    class ModuleSectionsSaveTest : public test::AdminFixture {
    protected:
        static DeviceCaps caps()
        {
            DeviceCaps caps;
            caps.firmware = u"2.8.0"_s;
            return caps;
        }

        const SectionEntry& section(QStringView key) const
        {
            const SectionEntry* entry = findSection(key);
            EXPECT_NE(entry, nullptr);
            return *entry;
        }

        // Saves `values` for the stored `envelope` and returns the module configuration the radio
        // was sent; the cache row and the follow-up request are checked on the way.
        std::optional<meshtastic::ModuleConfig> saved(const SectionEntry& entry,
            const meshtastic::ModuleConfig& envelope, const QVariantMap& values)
        {
            // The list of received messages grows over the calls within one test, so the pair from
            // this save is found by its offset.
            const qsizetype before = adminReceived().size();
            QString error;
            const std::optional<bool> result
                = run(entry.save(settings(), *db, envelope, values, caps()), error);
            EXPECT_EQ(error, u"<no error>"_s);
            EXPECT_EQ(result, true);
            // A gtest ASSERT cannot be used in a function that returns a value, so a missing
            // message pair is reported as an empty optional. Callers have to assert on the result
            // before they dereference it.
            if (!test::waitUntil([&] { return adminReceived().size() == before + 2; }))
                return std::nullopt;
            const QList<meshtastic::AdminMessage> received = adminReceived();
            EXPECT_TRUE(received.at(before).has_set_module_config());
            // Copied out, because the received list ends with this function while the config is
            // returned.
            const meshtastic::ModuleConfig sent = received.at(before).set_module_config();
            // The read-back has to ask for the same module that was just written, so the expected
            // type is derived from the sent message instead of being passed in.
            EXPECT_EQ(received.at(before + 1).get_module_config_request(), moduleTypeOf(sent));
            EXPECT_EQ(blob(entry.cacheKey()), proto::toBuffer(sent));
            return sent;
        }
    };

    // Each section, untouched, goes to the radio with the values it had and the data of a newer
    // schema it carried.
    TEST_F(ModuleSectionsSaveTest, EverySectionSavedUnchangedSendsWhatTheRadioHas)
    {
        connectReady();
        // The key picks the registry entry, and the envelope holds a config with the matching
        // variant set.
        struct Case {
            const char16_t* key;
            meshtastic::ModuleConfig envelope;
        };
        meshtastic::ModuleConfig telemetry;
        telemetry.mutable_telemetry()->set_device_update_interval(1800);
        telemetry.mutable_telemetry()->set_health_screen_enabled(true);
        meshtastic::ModuleConfig canned;
        canned.mutable_canned_message()->set_enabled(true);
        canned.mutable_canned_message()->set_inputbroker_event_cw(
            meshtastic::ModuleConfig_CannedMessageConfig_InputEventChar_UP);
        meshtastic::ModuleConfig audio;
        audio.mutable_audio()->set_bitrate(
            meshtastic::ModuleConfig_AudioConfig_Audio_Baud_CODEC2_700B);
        meshtastic::ModuleConfig remote;
        // A repeated field with a nested message: the pin list has to pass through the save with
        // its number, name and type intact.
        meshtastic::RemoteHardwarePin* pin = remote.mutable_remote_hardware()->add_available_pins();
        pin->set_gpio_pin(12);
        pin->set_name("pump");
        pin->set_type(meshtastic::DIGITAL_WRITE);
        meshtastic::ModuleConfig neighbor;
        neighbor.mutable_neighbor_info()->set_enabled(true);
        neighbor.mutable_neighbor_info()->set_update_interval(0);
        meshtastic::ModuleConfig ambient;
        ambient.mutable_ambient_lighting()->set_red(255);
        meshtastic::ModuleConfig detection;
        detection.mutable_detection_sensor()->set_name("gate");
        meshtastic::ModuleConfig pax;
        // Negative thresholds check that the sign survives the way through the form values and
        // back.
        pax.mutable_paxcounter()->set_wifi_threshold(-60);
        pax.mutable_paxcounter()->set_ble_threshold(-70);
        meshtastic::ModuleConfig tak;
        tak.mutable_tak()->set_team(meshtastic::Team::Red);
        meshtastic::ModuleConfig traffic;
        // The window and the packet count are set together on purpose. A count without a window is
        // written as zeros, as the next test shows, and the comparison of the values below would
        // then fail.
        traffic.mutable_traffic_management()->set_rate_limit_window_secs(60);
        traffic.mutable_traffic_management()->set_rate_limit_max_packets(30);
        const std::array cases {
            Case { u"telemetry", telemetry },
            Case { u"cannedMessage", canned },
            Case { u"audio", audio },
            Case { u"remoteHardware", remote },
            Case { u"neighborInfo", neighbor },
            Case { u"ambientLighting", ambient },
            Case { u"detectionSensor", detection },
            Case { u"paxcounter", pax },
            Case { u"tak", tak },
            Case { u"trafficManagement", traffic },
        };
        for (const Case& c : cases) {
            const SectionEntry& entry = section(QStringView(c.key));
            SCOPED_TRACE(entry.key.toStdString());
            // The section as a newer firmware stores it: with a field this schema lacks.
            meshtastic::ModuleConfig envelope = c.envelope;
            // The registry key doubles as the name of the variant inside the envelope, which lets
            // one loop reach the message of any section.
            google::protobuf::Message& variant = proto::mutableMessageField(envelope, entry.key);
            variant.GetReflection()->MutableUnknownFields(&variant)->AddLengthDelimited(
                999, "from newer firmware");
            envelope = test::reencoded(envelope);

            // Read after the unknown field was added, so the values come from the same envelope
            // that is saved.
            const QVariantMap values = entry.read(envelope);
            const std::optional<meshtastic::ModuleConfig> sent = saved(entry, envelope, values);
            ASSERT_TRUE(sent);
            // Compares form values and not the stored bytes: reading may replace a stored value
            // with a default, and the save then writes what was shown.
            EXPECT_EQ(entry.read(*sent), values);
            QString error;
            const auto applied = run(entry.apply(envelope, values), error);
            // Two levels are tested: the outer optional is empty when run failed, and the inner
            // result can be empty as well. Both have to hold before the double dereference below.
            ASSERT_TRUE(applied && *applied) << error.toStdString();
            // What went out has to be exactly what apply builds from the same envelope and values,
            // so save adds no changes of its own.
            EXPECT_EQ(
                proto::toBuffer(proto::messageField(*sent, entry.key)), proto::toBuffer(**applied));
            const google::protobuf::Message& sentVariant = proto::messageField(*sent, entry.key);
            const auto& unknown = sentVariant.GetReflection()->GetUnknownFields(sentVariant);
            // An assert, because field(0) below needs the entry to exist. The count of one also
            // shows that the unknown field was neither dropped nor duplicated.
            ASSERT_EQ(unknown.field_count(), 1);
            EXPECT_EQ(unknown.field(0).length_delimited(), "from newer firmware");
            // This rule gives the row names that the tests below spell out, such as
            // module.trafficManagement.
            EXPECT_EQ(entry.cacheKey(), u"module."_s + entry.key);
        }
    }

    TEST_F(ModuleSectionsSaveTest, OnlyAPacketCountIsSavedAsAllZeroAndReadsBackOff)
    {
        connectReady();
        const SectionEntry& entry = section(u"trafficManagement");
        // The section page hands these two hooks to its form, so the registry row has to provide
        // them.
        EXPECT_TRUE(entry.adjust);
        EXPECT_TRUE(entry.check);
        meshtastic::ModuleConfig envelope;
        // Five packets and no window. This is enough for read to show the module as on, but the
        // save treats it as no active feature and clears it.
        envelope.mutable_traffic_management()->set_rate_limit_max_packets(5);
        const QVariantMap values = entry.read(envelope);
        EXPECT_EQ(values.value(u"on"_s), QVariant(true));

        const std::optional<meshtastic::ModuleConfig> sent = saved(entry, envelope, values);
        ASSERT_TRUE(sent);
        const meshtastic::ModuleConfig_TrafficManagementConfig& written
            = sent->traffic_management();
        // The zeros alone do not show that the section was sent: reading a variant that is not set
        // also gives a default message full of zeros. The module type checked after them settles
        // that.
        EXPECT_EQ(written.position_min_interval_secs(), 0u);
        EXPECT_EQ(written.nodeinfo_direct_response_max_hops(), 0u);
        EXPECT_EQ(written.rate_limit_window_secs(), 0u);
        EXPECT_EQ(written.rate_limit_max_packets(), 0u);
        EXPECT_EQ(written.unknown_packet_threshold(), 0u);
        EXPECT_EQ(moduleTypeOf(*sent),
            meshtastic::AdminMessage_ModuleConfigType_TRAFFICMANAGEMENT_CONFIG);

        // The next read, from the cached row, shows the module off.
        const std::optional<QByteArray> row = blob(u"module.trafficManagement"_s);
        ASSERT_TRUE(row);
        EXPECT_EQ(entry.read(proto::fromBuffer<meshtastic::ModuleConfig>(*row)).value(u"on"_s),
            QVariant(false));
        // The reading kept the 5, so the count is lost in the write and not when the form is
        // filled.
        EXPECT_EQ(values.value(u"rateLimitMaxPackets"_s), QVariant(qint64(5)));
    }

    TEST_F(ModuleSectionsSaveTest, AFormEditOfTakKeepsATeamOnlyTheRadioKnows)
    {
        connectReady();
        const SectionEntry& entry = section(u"tak");
        meshtastic::ModuleConfig envelope;
        envelope.mutable_tak()->set_role(meshtastic::MemberRole::HQ);
        // Team 15 is added as a raw varint under the team field's number, in the way a radio with
        // a newer list of teams would send it.
        envelope.mutable_tak()
            ->GetReflection()
            ->MutableUnknownFields(envelope.mutable_tak())
            ->AddVarint(meshtastic::ModuleConfig_TAKConfig::kTeamFieldNumber, 15);
        envelope = test::reencoded(envelope);

        SettingsForm form(entry.fields(caps()), entry.read(envelope), entry.adjust, entry.check);
        // Form numbers arrive as doubles. The 7.0 ends up as the RTO role checked below, replacing
        // the stored HQ.
        ASSERT_TRUE(form.set(u"role"_s, 7.0));
        ASSERT_TRUE(form.canSave());
        const AdminSettings writer = settings();
        QString error;
        const std::optional<bool> result
            = run(form.submit([&](QVariantMap values, const QVariantMap&) {
                  return entry.save(writer, *db, envelope, std::move(values), caps());
              }),
                error);
        EXPECT_EQ(error, u"<no error>"_s);
        EXPECT_EQ(result, true);
        // The set message and the read-back request, in that order, so the first one holds the
        // written config.
        ASSERT_TRUE(test::waitUntil([&] { return adminReceived().size() == 2; }));
        const meshtastic::ModuleConfig sent = adminReceived().first().set_module_config();
        EXPECT_EQ(sent.tak().role(), meshtastic::MemberRole::RTO);
        // The form was filled with a team the schema has no name for, and editing the role must
        // not reset it.
        EXPECT_EQ(entry.read(sent).value(u"team"_s), QVariant(qint64(15)));
    }

    TEST_F(ModuleSectionsSaveTest, WithoutAReadyRadioNothingIsSentOrStored)
    {
        // connectReady is left out on purpose, so the save meets a radio that is not ready.
        const SectionEntry& entry = section(u"neighborInfo");
        meshtastic::ModuleConfig envelope;
        envelope.mutable_neighbor_info()->set_enabled(true);
        QString error;
        // An empty optional, unlike false, means the save ended in an error, whose text run puts
        // into error.
        EXPECT_EQ(run(entry.save(settings(), *db, envelope, entry.read(envelope), caps()), error),
            std::nullopt);
        EXPECT_EQ(error, u"Нет соединения с нодой"_s);
        // No row either: the cache must not claim a config that the radio never got.
        EXPECT_EQ(blob(u"module.neighborInfo"_s), std::nullopt);
        EXPECT_TRUE(radio.packets().isEmpty());
    }

} // namespace
} // namespace korvane
