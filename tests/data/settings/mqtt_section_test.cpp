/*
 * Checks the MQTT section's rules without a radio or a database, by calling its functions
 * directly. A stored message is read into a map of form values, and apply turns that map back into
 * a message, with the firmware version and the public broker as further inputs. In between, adjust
 * changes values while the user types, and the field specs decide from the current values what is
 * shown and enabled. The requirements of the public broker are therefore tested at two points: in
 * the form and in the written message.
 */
#include "core/common/error.h"
#include "data/settings/choice_field_spec.h"
#include "data/settings/mqtt_section.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::fieldOf;

    using Mqtt = meshtastic::ModuleConfig_MQTTConfig;

    // Shared by the tests as the known public broker. It is given just an address and a password;
    // the user name meshdev, expected further down, is supplied by the code under test.
    const PublicBroker broker(u"mqtt.example.net"_s, u"shared-pass"_s);

    // A private broker with its own account, TLS off and map reporting on. Consent to report the
    // location is left unset, and the tests of the map fields depend on that.
    Mqtt storedMqtt()
    {
        Mqtt mqtt;
        mqtt.set_enabled(true);
        mqtt.set_address("broker.lan:1883");
        mqtt.set_username("me");
        mqtt.set_password("secret");
        mqtt.set_root("msh/EU");
        mqtt.set_tls_enabled(false);
        mqtt.set_map_reporting_enabled(true);
        mqtt.mutable_map_report_settings()->set_publish_interval_secs(7200);
        mqtt.mutable_map_report_settings()->set_position_precision(13);
        return mqtt;
    }

    TEST(MqttSectionTest, ReadPullsUnsetAndOutOfRangeValuesToTheirDefaults)
    {
        // The optionals separate a field that was never set from one explicitly set to zero. The
        // shown values are expected both in the form and in the message written from it.
        struct Case {
            const char* name;
            std::optional<quint32> interval;
            std::optional<quint32> precision;
            const char* root;
            qint64 shownInterval;
            qint64 shownPrecision;
            QString shownRoot;
        };
        // Accepted are intervals from 3600 to 2147483647 and precisions from 12 to 19. Anything
        // outside becomes the default and not the nearest bound: a precision of 11 turns into 14,
        // not 12, and 32 turns into 14, not 19.
        const std::array cases {
            Case { "unset", std::nullopt, std::nullopt, "", 3600, 14, u"msh"_s },
            Case { "zeros", 0, 0, "", 3600, 14, u"msh"_s },
            Case { "too short and too coarse", 1800, 11, "x", 3600, 14, u"x"_s },
            Case { "too fine", 3599, 32, "x", 3600, 14, u"x"_s },
            Case { "the bounds", 3600, 12, "msh/RU", 3600, 12, u"msh/RU"_s },
            Case { "the other bounds", 2147483647, 19, "a", 2147483647, 19, u"a"_s },
            Case { "in between", 10800, 15, "a", 10800, 15, u"a"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Mqtt mqtt;
            mqtt.set_root(c.root);
            // Touching the nested message creates it, so with both optionals empty the settings
            // stay absent altogether.
            if (c.interval)
                mqtt.mutable_map_report_settings()->set_publish_interval_secs(*c.interval);
            if (c.precision)
                mqtt.mutable_map_report_settings()->set_position_precision(*c.precision);
            const QVariantMap values = MqttSection::read(mqtt);
            // Pins the number of form keys, so a key added to or dropped from read is noticed
            // here.
            EXPECT_EQ(values.size(), 13);
            EXPECT_EQ(values.value(u"publishIntervalSecs"_s), QVariant(c.shownInterval));
            EXPECT_EQ(values.value(u"positionPrecision"_s), QVariant(c.shownPrecision));
            EXPECT_EQ(values.value(u"root"_s), QVariant(c.shownRoot));

            // Saving the form writes what it showed.
            const Mqtt written = MqttSection::apply(mqtt, values, u"2.8.0"_s, broker);
            EXPECT_EQ(written.map_report_settings().publish_interval_secs(), c.shownInterval);
            EXPECT_EQ(written.map_report_settings().position_precision(), c.shownPrecision);
            EXPECT_EQ(QString::fromStdString(written.root()), c.shownRoot);
        }
    }

    TEST(MqttSectionTest, WhichAddressesNameThePublicBroker)
    {
        // An address as a user might type it, and whether it has to be recognised as the public
        // broker.
        struct Case {
            const char16_t* address;
            bool isPublic;
        };
        // Case, surrounding whitespace and a port, even an empty one after the colon, make no
        // difference. The host itself has to match in full: a subdomain, a longer name, a scheme
        // in front or a space inside makes it another broker.
        const std::array cases {
            Case { u"mqtt.example.net", true },
            Case { u" MQTT.example.net:8883 ", true },
            Case { u"Mqtt.Example.Net:1883", true },
            Case { u"\tmqtt.example.net\n", true },
            Case { u"mqtt.example.net:", true },
            Case { u"x.mqtt.example.net", false },
            Case { u"mqtt.example.net.x", false },
            Case { u"mqtt.example.netx", false },
            Case { u"mqtt://mqtt.example.net", false },
            Case { u"mqtts://mqtt.example.net:8883", false },
            Case { u"mqtt.example .net", false },
            Case { u"", false },
            Case { u":8883", false },
        };
        for (const Case& c : cases) {
            const QString address = QString::fromUtf16(c.address);
            SCOPED_TRACE(address.toStdString());
            EXPECT_EQ(MqttSection::usesPublicServer(address, broker), c.isPublic);
            // The same answer has to come from the form values, where the address sits under its
            // key.
            EXPECT_EQ(MqttSection::_public({ { u"address"_s, address } }, broker), c.isPublic);
        }
        // A build without a public broker knows no public address, not even the empty one.
        const PublicBroker none(QString(), u"x"_s);
        EXPECT_FALSE(MqttSection::usesPublicServer(u"", none));
        EXPECT_FALSE(MqttSection::usesPublicServer(u"mqtt.example.net", none));
        // A map without an address key counts as not public, even though a public broker is
        // configured.
        EXPECT_FALSE(MqttSection::_public({}, broker));
    }

    TEST(MqttSectionTest, ThePublicBrokerGetsItsAccountAndTheFirmwaresTls)
    {
        // A firmware version and whether it requires TLS on the public broker.
        struct Case {
            const char16_t* firmware;
            bool tls;
        };
        // The limit is 2.7.4, compared number by number. 2.7.15 is above it although its text
        // sorts lower, and 2.6.11 is below it because the 6 decides before the 11 is reached.
        // Build suffixes do not count, and an unknown version requires nothing.
        const std::array cases {
            Case { u"2.7.3", false },
            Case { u"2.7.3.abcdef", false },
            Case { u"2.6.11", false },
            Case { u"", false },
            Case { u"2.7.4", true },
            Case { u"2.7.15.9a2b", true },
            Case { u"2.8.0", true },
            Case { u"3.0.0", true },
        };
        for (const Case& c : cases) {
            const QString firmware = QString::fromUtf16(c.firmware);
            SCOPED_TRACE(firmware.toStdString());
            EXPECT_EQ(MqttSection::tlsRequired(firmware), c.tls);
            // Both switch positions are tried, because on the public broker the firmware decides
            // in both directions: 2.7.3 writes TLS off even when the form shows it on.
            for (const bool shown : { false, true }) {
                SCOPED_TRACE(shown);
                QVariantMap values = MqttSection::read(storedMqtt());
                // The values are put straight into the map, so adjust does not run and apply alone
                // has to replace the account.
                values.insert(u"address"_s, u"MQTT.example.net:8883"_s);
                values.insert(u"username"_s, u"someone"_s);
                values.insert(u"password"_s, u"guess"_s);
                values.insert(u"tlsEnabled"_s, shown);
                const Mqtt written = MqttSection::apply(storedMqtt(), values, firmware, broker);
                // The address is written as typed; ignoring case and port is for recognising the
                // broker only.
                EXPECT_EQ(written.address(), "MQTT.example.net:8883");
                EXPECT_EQ(written.username(), "meshdev");
                EXPECT_EQ(written.password(), "shared-pass");
                EXPECT_EQ(written.tls_enabled(), c.tls);

                // Another broker is written as the form holds it.
                values.insert(u"address"_s, u"broker.lan"_s);
                const Mqtt other = MqttSection::apply(storedMqtt(), values, firmware, broker);
                EXPECT_EQ(other.username(), "someone");
                EXPECT_EQ(other.password(), "guess");
                EXPECT_EQ(other.tls_enabled(), shown);
            }
        }
    }

    TEST(MqttSectionTest, TypingThePublicAddressFillsTheAccountAndHidesIt)
    {
        // One version on each side of the TLS limit, since that decides whether the locked switch
        // is shown at all.
        for (const QString& firmware : { u"2.7.3"_s, u"2.8.0"_s }) {
            SCOPED_TRACE(firmware.toStdString());
            const FieldList fields = MqttSection::fields(firmware, broker);
            // The form takes adjust as a callback with just the values, so the broker is bound in
            // the lambda. It runs as part of set, which is why the account is filled in right
            // after the address is typed.
            SettingsForm form(fields, MqttSection::read(storedMqtt()),
                [](QVariantMap& values) { MqttSection::adjust(values, broker); });
            const auto username = fieldOf(fields, u"username"_s);
            const auto password = fieldOf(fields, u"password"_s);
            const auto tls = fieldOf(fields, u"tlsEnabled"_s);
            // The stored address is a private broker, so the account and a usable TLS switch are
            // shown at first.
            EXPECT_TRUE(username->visible(form.values()));
            EXPECT_TRUE(tls->visible(form.values()));
            EXPECT_TRUE(tls->enabled(form.values()));

            ASSERT_TRUE(form.set(u"address"_s, u"mqtt.example.net"_s));
            EXPECT_EQ(form.value(u"username"_s), QVariant(u"meshdev"_s));
            EXPECT_EQ(form.value(u"password"_s), QVariant(u"shared-pass"_s));
            EXPECT_FALSE(username->visible(form.values()));
            EXPECT_FALSE(password->visible(form.values()));
            EXPECT_FALSE(tls->enabled(form.values()));
            // On the public broker the switch is locked for both versions. 2.8.0 still shows it,
            // because TLS is required there, while 2.7.3 hides it.
            EXPECT_EQ(tls->visible(form.values()), firmware == u"2.8.0"_s);
            // The switch shows what was read; only the written message carries the requirement.
            EXPECT_EQ(form.value(u"tlsEnabled"_s), QVariant(false));

            // Moving away keeps the filled-in account until the user changes it.
            ASSERT_TRUE(form.set(u"address"_s, u"broker.lan"_s));
            EXPECT_EQ(form.value(u"username"_s), QVariant(u"meshdev"_s));
            EXPECT_EQ(form.value(u"password"_s), QVariant(u"shared-pass"_s));
            EXPECT_TRUE(username->visible(form.values()));
            // This set runs adjust again. With the address no longer public, it has to leave the
            // typed name alone.
            ASSERT_TRUE(form.set(u"username"_s, u"me"_s));
            EXPECT_EQ(form.value(u"username"_s), QVariant(u"me"_s));
        }
    }

    TEST(MqttSectionTest, MapReportFieldsNeedConsentAndAreWrittenWhileHidden)
    {
        const FieldList fields = MqttSection::fields(u"2.8.0"_s, broker);
        QVariantMap values = MqttSection::read(storedMqtt());
        const auto consent = fieldOf(fields, u"shouldReportLocation"_s);
        const auto interval = fieldOf(fields, u"publishIntervalSecs"_s);
        const auto precision = fieldOf(fields, u"positionPrecision"_s);
        EXPECT_TRUE(consent->visible(values));
        // Map reporting is on but consent is missing, so the two detail fields stay hidden.
        EXPECT_FALSE(interval->visible(values));
        EXPECT_FALSE(precision->visible(values));

        const Mqtt written = MqttSection::apply(storedMqtt(), values, u"2.8.0"_s, broker);
        // Hidden fields still write their stored 7200 and 13, so saving without consent does not
        // lose them.
        EXPECT_EQ(written.map_report_settings().publish_interval_secs(), 7200u);
        EXPECT_EQ(written.map_report_settings().position_precision(), 13u);
        EXPECT_FALSE(written.map_report_settings().should_report_location());

        values.insert(u"shouldReportLocation"_s, true);
        EXPECT_TRUE(interval->visible(values));
        EXPECT_TRUE(precision->visible(values));
        // The conditions are nested: consent is still true in the map, but without map reporting
        // it hides together with the fields below it.
        values.insert(u"mapReportingEnabled"_s, false);
        EXPECT_FALSE(consent->visible(values));
        EXPECT_FALSE(interval->visible(values));

        // The nested settings are always written, also when the radio sent none.
        Mqtt bare;
        const Mqtt fromBare = MqttSection::apply(bare, MqttSection::read(bare), u"2.8.0"_s, broker);
        EXPECT_TRUE(fromBare.has_map_report_settings());
        // The defaults come from read, and apply stores them in a nested message it has to create.
        EXPECT_EQ(fromBare.map_report_settings().publish_interval_secs(), 3600u);
        EXPECT_EQ(fromBare.map_report_settings().position_precision(), 14u);
    }

    TEST(MqttSectionTest, PrecisionAndIntervalLabels)
    {
        // The field list is a temporary, but the shared pointer keeps the spec alive after it is
        // gone. The cast is needed because options and choices belong to the choice spec.
        const auto precision = std::dynamic_pointer_cast<const ChoiceFieldSpec>(
            fieldOf(MqttSection::fields(u"2.8.0"_s, broker), u"positionPrecision"_s));
        QStringList labels;
        for (const ChoiceOption& option : precision->options().options)
            labels << QString::number(option.value) + u" "_s + option.label;
        // The distance roughly halves with each step of precision, from 5.8 km at 12 to 730 m at
        // 15. The values from 16 to 19 have no distance and show their number as the label.
        EXPECT_EQ(labels,
            (QStringList { u"12 В пределах 5,8 км"_s, u"13 В пределах 2,9 км"_s,
                u"14 В пределах 1,5 км"_s, u"15 В пределах 730 м"_s, u"16 16"_s, u"17 17"_s,
                u"18 18"_s, u"19 19"_s }));

        const auto interval = std::dynamic_pointer_cast<const ChoiceFieldSpec>(
            fieldOf(MqttSection::fields(u"2.8.0"_s, broker), u"publishIntervalSecs"_s));
        EXPECT_EQ(interval->options().options.size(), 13);
        EXPECT_EQ(interval->options().options.first(), (ChoiceOption { u"1 час"_s, 3600 }));
        // The largest signed 32-bit number serves as the choice for never publishing.
        EXPECT_EQ(interval->options().options.last(), (ChoiceOption { u"Никогда"_s, 2147483647 }));
        // A stored 5400 seconds is not one of the fixed options, so choices appends it after them,
        // labelled as 5400 / 60 = 90 minutes. This keeps an unusual value visible and selectable.
        EXPECT_EQ(interval->choices({ { u"publishIntervalSecs"_s, qint64(5400) } }).last().label,
            u"90 минут"_s);
    }

    TEST(MqttSectionTest, AMissingKeyFailsApply)
    {
        // The keys come from read itself, so a key added there is covered without a change here.
        for (const QString& key : MqttSection::read(storedMqtt()).keys()) {
            SCOPED_TRACE(key.toStdString());
            // Read afresh for each key, so exactly one is missing and the error can be traced to
            // it. Apply has to throw instead of quietly writing a default for the lost value.
            QVariantMap values = MqttSection::read(storedMqtt());
            values.remove(key);
            EXPECT_THROW(MqttSection::apply(storedMqtt(), values, u"2.8.0"_s, broker), Error);
        }
    }

} // namespace
} // namespace korvane
