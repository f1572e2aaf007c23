/*
 * Converts traffic management settings between five stored numbers and the ten values of a form,
 * five switches and five numbers, and checks both directions. The message holds no switches:
 * read() derives them from the numbers, a SettingsForm applies edits with adjust and check, and
 * apply() writes the outcome over the stored message. The tests follow that path from a Numbers
 * array to the re-encoded message and back to an array. They also cover the firmware gate, which
 * fields are visible, and apply() on a map that never passed through a form.
 */
#include "data/settings/settings_form.h"
#include "data/settings/traffic_management_section.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Traffic = meshtastic::ModuleConfig_TrafficManagementConfig;

    // The form error expected while the rate limit is on and its packet count is still 0. It is
    // compared as a whole string, so rewording it in the section means changing it here too.
    const QString rateLimitError = u"Для ограничения скорости задайте и окно, и число пакетов."_s;

    // The five numbers in message order: position interval, hops, window, packets, threshold.
    using Numbers = std::array<quint32, 5>;

    // Builds the stored message of a case. The result of withNewerField carries one field the
    // generated class does not know, and EditSequences counts it again after apply(), so a message
    // built here must not skip that call.
    Traffic traffic(const Numbers& n)
    {
        Traffic message;
        message.set_position_min_interval_secs(n[0]);
        message.set_nodeinfo_direct_response_max_hops(n[1]);
        message.set_rate_limit_window_secs(n[2]);
        message.set_rate_limit_max_packets(n[3]);
        message.set_unknown_packet_threshold(n[4]);
        return test::withNewerField(message);
    }

    // The inverse of traffic(). Both have to keep the same order, or a number would be compared
    // with its neighbour's expectation.
    Numbers numbersOf(const Traffic& message)
    {
        return { message.position_min_interval_secs(), message.nodeinfo_direct_response_max_hops(),
            message.rate_limit_window_secs(), message.rate_limit_max_packets(),
            message.unknown_packet_threshold() };
    }

    // The switches in the order on, positionDedup, nodeinfoDirect, rateLimit, dropUnknown.
    using Switches = std::array<bool, 5>;

    // A key missing from the map reads as false here, because an invalid QVariant converts to
    // false. This function therefore cannot tell a switch that is off from one that is absent;
    // ReadDerivesTheSwitchesFromTheNumbers checks the size of the map for that reason.
    Switches switchesOf(const QVariantMap& values)
    {
        Switches result {};
        const std::array keys { u"on"_s, u"positionDedup"_s, u"nodeinfoDirect"_s, u"rateLimit"_s,
            u"dropUnknown"_s };
        for (std::size_t i = 0; i < keys.size(); ++i)
            result[i] = values.value(keys[i]).toBool();
        return result;
    }

    // Only the firmware is filled in; the other capabilities stay at their defaults, so the gate
    // is tested on the version alone.
    DeviceCaps capsOf(const QString& firmware)
    {
        DeviceCaps caps;
        caps.firmware = firmware;
        return caps;
    }

    // supported() and fields() have to agree: where the first says no, the second returns an empty
    // list rather than a shortened form. The boundary lies between 2.7.20 and 2.8.0, and a higher
    // major version such as 3.0.1 passes although its minor number is below 8.
    TEST(TrafficManagementSectionTest, OfferedFromFirmware28)
    {
        // List equality is ordered, so this fixes the order of the keys as well as their names:
        // each switch comes directly before the numbers it governs.
        const QStringList ten { u"on"_s, u"positionDedup"_s, u"positionMinIntervalSecs"_s,
            u"nodeinfoDirect"_s, u"nodeinfoDirectResponseMaxHops"_s, u"rateLimit"_s,
            u"rateLimitWindowSecs"_s, u"rateLimitMaxPackets"_s, u"dropUnknown"_s,
            u"unknownPacketThreshold"_s };
        struct Case {
            const char16_t* firmware;
            bool supported;
        };
        const std::array cases {
            Case { u"2.7.20", false },
            Case { u"", false },
            Case { u"2.8.0", true },
            Case { u"3.0.1", true },
        };
        for (const Case& c : cases) {
            const QString firmware = QString::fromUtf16(c.firmware);
            SCOPED_TRACE(firmware.toStdString());
            EXPECT_EQ(TrafficManagementSection::supported(firmware), c.supported);
            EXPECT_EQ(test::keysOf(TrafficManagementSection::fields(capsOf(firmware))),
                c.supported ? ten : QStringList {});
        }
        // Without capabilities the full set comes back. The tests below rely on this to build
        // forms without naming a firmware.
        EXPECT_EQ(test::keysOf(TrafficManagementSection::fields()), ten);
        // An empty form is never dirty, so there is nothing to save on older firmware.
        SettingsForm empty(TrafficManagementSection::fields(capsOf(u"2.7.20"_s)),
            TrafficManagementSection::read(traffic({ 0, 0, 0, 5, 0 })),
            TrafficManagementSection::adjust, TrafficManagementSection::check);
        // The stored message has 5 packets and no window, a state that a full form would clean up
        // on an edit. Even so, nothing may be offered for saving here.
        EXPECT_FALSE(empty.canSave());
    }

    // The main switch is on as soon as one of the numbers is not 0, while the rate limit switch
    // follows the window. With { 0, 0, 0, 5, 0 } the main switch is therefore on and all four
    // parts are off.
    TEST(TrafficManagementSectionTest, ReadDerivesTheSwitchesFromTheNumbers)
    {
        struct Case {
            const char* name;
            Numbers stored;
            Switches switches;
        };
        const std::array cases {
            Case { "all zero", { 0, 0, 0, 0, 0 }, { false, false, false, false, false } },
            Case { "all set", { 600, 2, 30, 20, 5 }, { true, true, true, true, true } },
            Case { "hops only", { 0, 3, 0, 0, 0 }, { true, false, true, false, false } },
            Case { "packets without a window", { 0, 0, 0, 5, 0 },
                { true, false, false, false, false } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QVariantMap values = TrafficManagementSection::read(traffic(c.stored));
            // Five switches and five numbers. Without this check a switch missing from the map
            // would pass as off in switchesOf().
            EXPECT_EQ(values.size(), 10);
            EXPECT_EQ(switchesOf(values), c.switches);
            // read() reports the count as stored, even when no window goes with it and the rate
            // limit shows as off. Dropping such a count is left to the form and to apply().
            EXPECT_EQ(values.value(u"rateLimitMaxPackets"_s), QVariant(qint64(c.stored[3])));
        }
    }

    // Edits through the form, each followed by the values it leaves, the form error and what a
    // save writes.
    TEST(TrafficManagementSectionTest, EditSequences)
    {
        // One edit. Steps run in order, each on what the one before it left: position dedup stored
        // as 600, switched off and then on, ends at 18000, because the old interval is not
        // remembered.
        struct Step {
            const char16_t* key;
            QVariant value;
        };
        // The switches and the error are expected of the form after the last step, the numbers of
        // the message written from it. No error also means that the form must be valid.
        struct Case {
            const char* name;
            Numbers stored;
            QList<Step> steps;
            Switches switches;
            Numbers numbers;
            std::optional<QString> error;
        };
        // Switching on the rate limit turns a window of 0 into 60 but leaves the count at 0, since
        // the count has no default, and so the form error appears. Setting the count to 25.0
        // clears it, and the double is written as 25. In the last case the main switch is already
        // on when it is set to true; the edit still drops the 5 packets, so the form shows on
        // while every number written is 0.
        const std::array cases {
            Case { "switching on shows four parts, all off", { 0, 0, 0, 0, 0 }, { { u"on", true } },
                { true, false, false, false, false }, { 0, 0, 0, 0, 0 }, std::nullopt },
            Case { "position dedup fills in 5 hours", { 0, 0, 0, 0, 0 },
                { { u"on", true }, { u"positionDedup", true } },
                { true, true, false, false, false }, { 18000, 0, 0, 0, 0 }, std::nullopt },
            Case { "direct answers fill in one hop", { 0, 0, 0, 0, 0 },
                { { u"on", true }, { u"nodeinfoDirect", true } },
                { true, false, true, false, false }, { 0, 1, 0, 0, 0 }, std::nullopt },
            Case { "a rate limit fills in one minute and wants a count", { 0, 0, 0, 0, 0 },
                { { u"on", true }, { u"rateLimit", true } }, { true, false, false, true, false },
                { 0, 0, 60, 0, 0 }, rateLimitError },
            Case { "a count completes the rate limit", { 0, 0, 0, 0, 0 },
                { { u"on", true }, { u"rateLimit", true }, { u"rateLimitMaxPackets", 25.0 } },
                { true, false, false, true, false }, { 0, 0, 60, 25, 0 }, std::nullopt },
            Case { "dropping unknown packets fills in 10", { 0, 0, 0, 0, 0 },
                { { u"on", true }, { u"dropUnknown", true } }, { true, false, false, false, true },
                { 0, 0, 0, 0, 10 }, std::nullopt },
            Case { "a part switched off and on again takes the default", { 600, 0, 0, 0, 0 },
                { { u"positionDedup", false }, { u"positionDedup", true } },
                { true, true, false, false, false }, { 18000, 0, 0, 0, 0 }, std::nullopt },
            Case { "a part switched off zeroes its number", { 600, 2, 30, 20, 5 },
                { { u"nodeinfoDirect", false } }, { true, true, false, true, true },
                { 600, 0, 30, 20, 5 }, std::nullopt },
            Case { "rate limit off zeroes the window and the count", { 600, 2, 30, 20, 5 },
                { { u"rateLimit", false } }, { true, true, true, false, true }, { 600, 2, 0, 0, 5 },
                std::nullopt },
            Case { "main switch off turns everything off", { 600, 2, 30, 20, 5 },
                { { u"on", false } }, { false, false, false, false, false }, { 0, 0, 0, 0, 0 },
                std::nullopt },
            Case { "packets without a window: an edit elsewhere drops the count", { 0, 0, 0, 5, 0 },
                { { u"on", true } }, { true, false, false, false, false }, { 0, 0, 0, 0, 0 },
                std::nullopt },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Kept beside the form because apply() needs the message as its base, not just the
            // values.
            const Traffic stored = traffic(c.stored);
            SettingsForm form(TrafficManagementSection::fields(),
                TrafficManagementSection::read(stored), TrafficManagementSection::adjust,
                TrafficManagementSection::check);
            // A step the form turns down makes the later expectations meaningless, so the
            // assertion ends the whole test, including the cases still to come.
            for (const Step& step : c.steps)
                ASSERT_TRUE(form.set(QString::fromUtf16(step.key), step.value));
            const QVariantMap values = form.values();
            EXPECT_EQ(switchesOf(values), c.switches);
            EXPECT_EQ(form.formError(), c.error);
            EXPECT_EQ(form.isValid(), !c.error.has_value());

            // This runs for the case with a form error too: apply() writes a window of 60 with a
            // count of 0 and does not refuse it. Keeping such values from being saved is up to the
            // form's check.
            const Traffic written
                = test::reencoded(TrafficManagementSection::apply(stored, values));
            EXPECT_EQ(numbersOf(written), c.numbers);
            EXPECT_EQ(form.values(), values) << "apply changed the form's values";
            // The unknown field added by traffic() must still be there exactly once. A count of 0
            // would mean that apply() built a new message and lost settings written by a newer
            // schema.
            EXPECT_EQ(written.GetReflection()->GetUnknownFields(written).field_count(), 1);
        }

        // The intervals a part fills in are labelled like every interval.
        const auto window
            = test::choiceOf(TrafficManagementSection::fields(), u"rateLimitWindowSecs"_s);
        // The position in the list is fixed as well as the label, so adding a shorter interval
        // ahead of one minute moves this index. The same holds for the five hours below.
        EXPECT_EQ(window->choices({ { u"rateLimitWindowSecs"_s, qint64(60) } }).at(3).label,
            u"1 минута"_s);
        const auto position
            = test::choiceOf(TrafficManagementSection::fields(), u"positionMinIntervalSecs"_s);
        EXPECT_EQ(
            position->choices({ { u"positionMinIntervalSecs"_s, qint64(18000) } }).at(9).label,
            u"5 часов"_s);
    }

    // A number is visible when both the main switch and the switch of its part are on; a part's
    // switch needs only the main one.
    TEST(TrafficManagementSectionTest, PartsShowOnlyUnderTheMainSwitchAndTheirOwn)
    {
        const FieldList fields = TrafficManagementSection::fields();
        QVariantMap values = TrafficManagementSection::read(traffic({ 600, 2, 30, 20, 5 }));
        for (const auto& field : fields)
            EXPECT_TRUE(field->visible(values)) << field->key().toStdString();
        // Written straight into the map, so nothing adjusts the numbers: the window is still 30
        // and the count 20. Both fields hide all the same, which shows that visibility follows the
        // switch and not the number.
        values.insert(u"rateLimit"_s, false);
        EXPECT_FALSE(test::fieldOf(fields, u"rateLimitWindowSecs"_s)->visible(values));
        EXPECT_FALSE(test::fieldOf(fields, u"rateLimitMaxPackets"_s)->visible(values));
        // The switch has to stay visible when its part is off, or the part could not be switched
        // on again.
        EXPECT_TRUE(test::fieldOf(fields, u"rateLimit"_s)->visible(values));
        // The other part switches are still true in the map, yet they hide with the main one.
        values.insert(u"on"_s, false);
        for (const auto& field : fields)
            EXPECT_EQ(field->visible(values), field->key() == u"on"_s)
                << field->key().toStdString();
    }

    // Straight from read(), as a save of an untouched form or a profile sends it.
    TEST(TrafficManagementSectionTest, ApplyMakesAMapFromReadConsistent)
    {
        // onAfter is the main switch as read back from the written message, which can differ from
        // the switch in the map given to apply().
        struct Case {
            const char* name;
            Numbers stored;
            Numbers written;
            bool onAfter;
        };
        // With { 0, 0, 0, 5, 0 } read() gives a main switch that is on. apply() drops the count
        // for want of a window, all five numbers become 0, and the next read() gives off. With an
        // interval of 600 beside it, the same count is dropped but the main switch stays on.
        const std::array cases {
            Case { "only rateLimitMaxPackets set", { 0, 0, 0, 5, 0 }, { 0, 0, 0, 0, 0 }, false },
            Case { "packets without a window beside a position interval", { 600, 0, 0, 5, 0 },
                { 600, 0, 0, 0, 0 }, true },
            Case {
                "a complete message is kept", { 600, 2, 30, 20, 5 }, { 600, 2, 30, 20, 5 }, true },
            Case { "all zero", { 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0 }, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Traffic stored = traffic(c.stored);
            const QVariantMap values = TrafficManagementSection::read(stored);
            const QVariantMap before = values;
            const Traffic written
                = test::reencoded(TrafficManagementSection::apply(stored, values));
            EXPECT_EQ(values, before);
            EXPECT_EQ(numbersOf(written), c.written);
            EXPECT_EQ(TrafficManagementSection::read(written).value(u"on"_s), QVariant(c.onAfter));
        }

        // Every key of the form is needed, also those adjust could fill in.
        for (const QString& key : { u"on"_s, u"dropUnknown"_s, u"unknownPacketThreshold"_s }) {
            SCOPED_TRACE(key.toStdString());
            // A new map for each key, so that exactly one is missing at a time.
            QVariantMap missing = TrafficManagementSection::read(traffic({ 600, 2, 30, 20, 5 }));
            missing.remove(key);
            // A missing key must throw instead of counting as false or 0. For the main switch that
            // reading would mean off, and all five stored numbers would be overwritten with 0.
            EXPECT_THROW(
                TrafficManagementSection::apply(traffic({ 600, 2, 30, 20, 5 }), missing), Error);
        }
    }

} // namespace
} // namespace korvane
