/*
 * Checks that the message a section builds, the one the fake radio receives and the one the
 * database keeps are the same bytes. The first test loops over six sections, saves an edited form
 * for each and builds the expected message separately from the same envelope and form values. The
 * second covers the fixed position, which travels as an admin message of its own and reaches the
 * position row only after the radio has acknowledged it. The tests that talk to the radio must
 * connect first, and the radio's answer is chosen before that.
 */
#include "admin_fixture.h"

#include "data/settings/config_sections.h"
#include "data/settings/position_section.h"

#include "section_test_helpers.h"

#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;

    // The device, position, power, network, display and Bluetooth sections saved the way the
    // section page saves any section: through the registry row, into a form, and out through the
    // admin writer to the fake radio and the node database.
    class RadioSectionsSaveTest : public test::AdminFixture {
    protected:
        // The edited copy as the section builds it.
        std::shared_ptr<const google::protobuf::Message> applied(const SectionEntry& entry,
            const meshtastic::Config& envelope, const QVariantMap& values)
        {
            // run returns an optional result and reports through error, where the text "<no
            // error>" means success. Without a result the caller gets a null pointer and has to
            // test it before use.
            QString error;
            const auto result = run(entry.apply(envelope, values), error);
            EXPECT_EQ(error, u"<no error>"_s);
            return result.value_or(nullptr);
        }

        static meshtastic::Position somewhere()
        {
            // Coordinates are whole numbers in units of 1e-7 degree, so 557558000 is 55.7558
            // degrees.
            meshtastic::Position position;
            position.set_latitude_i(557558000);
            position.set_longitude_i(376173000);
            position.set_altitude(150);
            return position;
        }

        static meshtastic::Config_PositionConfig storedPosition()
        {
            // fixed_position is left unset on purpose of the later check: if the saved row has it,
            // setFixed must have put it there. The flags and the newer field must come through
            // unchanged.
            meshtastic::Config_PositionConfig position;
            position.set_position_broadcast_secs(3600);
            position.set_position_flags(811 | 1024);
            return test::withNewerField(position);
        }
    };

    TEST_F(RadioSectionsSaveTest, EachSectionSavesThroughTheRadioIntoItsCacheRow)
    {
        // For each section, stored fills the envelope before the form is built and edits are set
        // in list order. expect looks at the message built from the form's values, and type is the
        // read-back request that must follow the save.
        struct Case {
            const char16_t* key;
            std::function<void(meshtastic::Config&)> stored;
            QList<std::pair<QString, QVariant>> edits;
            meshtastic::AdminMessage_ConfigType type;
            std::function<void(const meshtastic::Config&)> expect;
        };
        const std::array cases {
            Case { u"device",
                [](meshtastic::Config& c) {
                    c.mutable_device()->set_role(
                        meshtastic::Config_DeviceConfig_Role_ROUTER_CLIENT);
                    c.mutable_device()->set_is_managed(true);
                },
                { { u"tzdef"_s, u"<+03>-3"_s } }, meshtastic::AdminMessage_ConfigType_DEVICE_CONFIG,
                [](const meshtastic::Config& c) {
                    // The edit touches tzdef alone, yet two other fields change as well: the
                    // stored ROUTER_CLIENT comes out as CLIENT_MUTE, and the interval that was
                    // never set comes out as 10800 seconds, three hours.
                    EXPECT_EQ(c.device().role(), meshtastic::Config_DeviceConfig_Role_CLIENT_MUTE);
                    EXPECT_EQ(c.device().tzdef(), "<+03>-3");
                    EXPECT_EQ(c.device().node_info_broadcast_secs(), 10800u);
                    EXPECT_TRUE(c.device().is_managed());
                } },
            Case { u"position",
                [](meshtastic::Config& c) {
                    c.mutable_position()->set_position_flags(811 | 1024);
                    c.mutable_position()->set_fixed_position(true);
                },
                { { u"flag4"_s, true }, { u"gpsMode"_s, 1.0 } },
                meshtastic::AdminMessage_ConfigType_POSITION_CONFIG,
                [](const meshtastic::Config& c) {
                    // The stored flags are 1835, in which bit 4 is clear. Setting flag4 must add
                    // that bit alone and give 1839, so apply has to start from the stored flags,
                    // 1024 included.
                    EXPECT_EQ(c.position().position_flags(), 811u | 1024u | 4u);
                    EXPECT_EQ(
                        c.position().gps_mode(), meshtastic::Config_PositionConfig_GpsMode_ENABLED);
                    EXPECT_TRUE(c.position().fixed_position());
                } },
            Case { u"power", [](meshtastic::Config& c) { c.mutable_power()->set_ls_secs(300); },
                { { u"shutdownOn"_s, true } }, meshtastic::AdminMessage_ConfigType_POWER_CONFIG,
                [](const meshtastic::Config& c) {
                    // Turning the switch on without naming a time writes the offered 1800, while
                    // the ADC switch stays off and its override is written as 0.
                    EXPECT_EQ(c.power().on_battery_shutdown_after_secs(), 1800u);
                    EXPECT_EQ(c.power().adc_multiplier_override(), 0.0f);
                    EXPECT_EQ(c.power().ls_secs(), 300u);
                } },
            Case { u"network",
                [](meshtastic::Config& c) {
                    c.mutable_network()->set_enabled_protocols(0b100);
                    c.mutable_network()->set_ipv6_enabled(true);
                },
                { { u"addressMode"_s, 1.0 }, { u"ip"_s, u"192.168.1.20"_s },
                    { u"gateway"_s, u"192.168.1.1"_s }, { u"subnet"_s, u"255.255.255.0"_s },
                    { u"udpBroadcast"_s, true } },
                meshtastic::AdminMessage_ConfigType_NETWORK_CONFIG,
                [](const meshtastic::Config& c) {
                    EXPECT_EQ(c.network().ipv4_config().ip(), 0x1401A8C0u);
                    EXPECT_EQ(c.network().ipv4_config().subnet(), 0x00FFFFFFu);
                    // udpBroadcast owns bit 0; the stored bit 0b100 has to survive next to it,
                    // which gives 0b101.
                    EXPECT_EQ(c.network().enabled_protocols(), 0b101u);
                    EXPECT_TRUE(c.network().ipv6_enabled());
                } },
            Case { u"display",
                [](meshtastic::Config& c) {
                    c.mutable_display()->set_oled(
                        meshtastic::Config_DisplayConfig_OledType_OLED_SH1107_ROTATED);
                },
                { { u"screenOnSecs"_s, 31536000.0 } },
                meshtastic::AdminMessage_ConfigType_DISPLAY_CONFIG,
                [](const meshtastic::Config& c) {
                    // 31536000 seconds are 365 days. The number enters the form as a double and
                    // must come out as the exact integer.
                    EXPECT_EQ(c.display().screen_on_secs(), 31536000u);
                    EXPECT_EQ(c.display().oled(),
                        meshtastic::Config_DisplayConfig_OledType_OLED_SH1107_ROTATED);
                } },
            Case { u"bluetooth",
                [](meshtastic::Config& c) { c.mutable_bluetooth()->set_enabled(true); },
                { { u"mode"_s, 1.0 }, { u"fixedPin"_s, u"246810"_s } },
                meshtastic::AdminMessage_ConfigType_BLUETOOTH_CONFIG,
                [](const meshtastic::Config& c) {
                    // The PIN is edited as text but stored as a number.
                    EXPECT_EQ(c.bluetooth().fixed_pin(), 246810u);
                    EXPECT_TRUE(c.bluetooth().enabled());
                } },
        };

        // One connection serves all the sections, so the list of received messages keeps growing
        // from case to case.
        connectReady();
        DeviceCaps caps;
        caps.firmware = u"2.8.0"_s;
        caps.hasWifi = true;
        caps.hwModel = 43;
        const AdminSettings writer = settings();
        for (const Case& c : cases) {
            const QString key = QString::fromUtf16(c.key);
            SCOPED_TRACE(key.toStdString());
            const SectionEntry* entry = findSection(key);
            // An assertion, not an expectation, because the pointer is dereferenced just below.
            ASSERT_NE(entry, nullptr);
            meshtastic::Config envelope;
            c.stored(envelope);
            // Data of a newer firmware inside the section travels back with it.
            auto& section = proto::mutableMessageField(envelope, key);
            section.GetReflection()->MutableUnknownFields(&section)->AddVarint(999, 7);

            SettingsForm form(
                entry->fields(caps), entry->read(envelope), entry->adjust, entry->check);
            for (const auto& [field, value] : c.edits)
                ASSERT_TRUE(form.set(field, value)) << field.toStdString();
            ASSERT_TRUE(form.canSave()) << form.formErrorText().toStdString();

            // Messages of earlier cases are still in the list, so this case's messages are found
            // by counting from here.
            const qsizetype before = adminReceived().size();
            QString error;
            // The lambda captures the envelope, writer and caps by reference. They outlive the
            // save because run yields its outcome within this statement.
            const std::optional<bool> saved
                = run(form.submit([&](QVariantMap values, const QVariantMap&) {
                      return entry->save(writer, *db, envelope, std::move(values), caps);
                  }),
                    error);
            EXPECT_EQ(error, u"<no error>"_s);
            EXPECT_EQ(saved, true);
            EXPECT_FALSE(form.isDirty());

            meshtastic::Config expected;
            // The form's values are read after the save, so the expected message is made from the
            // state the form ended in. It goes into an empty Config, since the radio should be
            // sent this section alone.
            const auto edited = applied(*entry, envelope, form.values());
            ASSERT_TRUE(edited);
            proto::setMessageField(expected, key, *edited);
            c.expect(expected);
            const auto& unknown = edited->GetReflection()->GetUnknownFields(*edited);
            // Exactly one unknown field may remain: none would mean that the newer data was
            // dropped, two that merging doubled it.
            ASSERT_EQ(unknown.field_count(), 1);
            EXPECT_EQ(unknown.field(0).number(), 999);

            // A save makes two messages, first the new config and then a request to read it back.
            // They may arrive after the save has returned, hence the wait before they are indexed.
            ASSERT_TRUE(test::waitUntil([&] { return adminReceived().size() == before + 2; }));
            const QList<meshtastic::AdminMessage> received = adminReceived();
            ASSERT_TRUE(received.at(before).has_set_config());
            // Protobuf messages have no equality operator, so the serialized bytes are compared.
            EXPECT_EQ(proto::toBuffer(received.at(before).set_config()), proto::toBuffer(expected));
            EXPECT_EQ(received.at(before + 1).get_config_request(), c.type);
            EXPECT_EQ(blob(u"config."_s + key), proto::toBuffer(expected));
        }
    }

    // result has three states: true when the radio took the change, false when the packet was
    // refused without an error, and none when the call failed with the text in error.
    struct FixedCase {
        const char* name;
        bool connected;
        FakeRadio::PacketAnswer answer;
        int number;
        bool withPosition;
        std::optional<bool> result;
        const char16_t* error;
        std::optional<bool> storedFixed; // the row's fixedPosition; none without a row
    };

    class FixedPositionTest : public RadioSectionsSaveTest,
                              public ::testing::WithParamInterface<FixedCase> { };

    TEST_P(FixedPositionTest, IsStoredOnlyOnceTheRadioTakesIt)
    {
        const FixedCase& c = GetParam();
        // The answer has to be in place before anything is sent. The number belongs to the answer:
        // 6 makes the routing error that is reported as NO_CHANNEL.
        radio.setPacketAnswer(c.answer, c.number);
        if (c.connected)
            connectReady();

        // Passing no position asks for the fixed position to be removed.
        const std::optional<meshtastic::Position> position
            = c.withPosition ? std::optional(somewhere()) : std::nullopt;
        QString error;
        const std::optional<bool> result
            = run(PositionSection::setFixed(settings(), *db, storedPosition(), position), error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, QString::fromUtf16(c.error));

        // Nothing is left on its way to the radio: no read-back request follows.
        EXPECT_EQ(session.queue().queuedCount(), 0);
        EXPECT_EQ(session.queue().awaitingCount(), 0);
        const QList<meshtastic::AdminMessage> received = adminReceived();
        // Without a connection nothing may reach the radio; otherwise there is exactly one
        // message, whatever the answer was.
        ASSERT_EQ(received.size(), c.connected ? 1 : 0);
        if (c.connected && c.withPosition) {
            ASSERT_TRUE(received.first().has_set_fixed_position());
            EXPECT_EQ(proto::toBuffer(received.first().set_fixed_position()),
                proto::toBuffer(somewhere()));
        } else if (c.connected) {
            EXPECT_TRUE(received.first().has_remove_fixed_position());
            EXPECT_TRUE(received.first().remove_fixed_position());
        }

        const std::optional<QByteArray> row = blob(u"config.position"_s);
        // A row may exist only in the cases that expect one. The assertion also makes sure that
        // storedFixed holds a value before it is dereferenced below.
        ASSERT_EQ(row.has_value(), c.storedFixed.has_value());
        if (row) {
            const auto config = proto::fromBuffer<meshtastic::Config>(*row);
            ASSERT_TRUE(config.has_position());
            // Removal must be stored as an explicit false, which the value alone wouldn't tell
            // from an unset field.
            EXPECT_TRUE(config.position().has_fixed_position());
            EXPECT_EQ(config.position().fixed_position(), *c.storedFixed);
            EXPECT_EQ(config.position().position_flags(), 811u | 1024u);
            EXPECT_TRUE(test::keepsNewerField(config.position()));
        }
    }

    using PA = FakeRadio::PacketAnswer;
    // Just the two acknowledged cases leave a row, with true after setting and false after
    // removing. A refusal, a routing error and a lost connection each leave the database without
    // one.
    INSTANTIATE_TEST_SUITE_P(Answers, FixedPositionTest,
        ::testing::Values(
            FixedCase { "set", true, PA::acknowledge, 0, true, true, u"<no error>", true },
            FixedCase { "removed", true, PA::acknowledge, 0, false, true, u"<no error>", false },
            FixedCase { "refusedByTheQueue", true, PA::reject, 3, true, false, u"<no error>",
                std::nullopt },
            FixedCase { "routingError", true, PA::routingError, 6, false, std::nullopt,
                u"Ошибка ноды: NO_CHANNEL", std::nullopt },
            FixedCase { "notConnected", false, PA::acknowledge, 0, true, std::nullopt,
                u"Нет соединения с нодой", std::nullopt }),
        [](const ::testing::TestParamInfo<FixedCase>& info) {
            // GoogleTest accepts only letters, digits and underscores in these names and needs
            // them to be unique, so the case names have no blanks.
            return std::string(info.param.name);
        });

} // namespace
} // namespace korvane
