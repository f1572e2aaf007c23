/*
 * Checks that a list of pins survives the way from the stored message into the form and back, and
 * that pins the radio can't hold are cut to fit. read puts the pins into the values as one
 * RemotePins, the form takes edits as that type or as a list of maps, and apply merges the values
 * into the stored message. Where the result is encoded and parsed again, the checks see what a
 * receiver would.
 */
#include "data/settings/pin_list_field_spec.h"
#include "data/settings/remote_hardware_section.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using RemoteHardware = meshtastic::ModuleConfig_RemoteHardwareConfig;

    // The two pins differ in number, type and script of the name, so a swap or a damaged non-ASCII
    // name shows up in the comparisons.
    RemoteHardware storedRemote()
    {
        RemoteHardware remote;
        remote.set_enabled(true);
        remote.set_allow_undefined_pin_access(false);
        for (const auto& [gpio, name, type] :
            { std::tuple { 4u, "Реле", meshtastic::DIGITAL_WRITE },
                std::tuple { 17u, "door", meshtastic::DIGITAL_READ } }) {
            meshtastic::RemoteHardwarePin* pin = remote.add_available_pins();
            pin->set_gpio_pin(gpio);
            pin->set_name(name);
            pin->set_type(type);
        }
        return test::withNewerField(remote);
    }

    // Goes through the section's own conversion, so pins can be compared as a list, order
    // included.
    QList<RemotePin> pinsIn(const RemoteHardware& remote)
    {
        return RemoteHardwareSection::pinsOf(remote).pins();
    }

    TEST(RemoteHardwareSectionTest, FieldsAndPinTypes)
    {
        const FieldList fields = RemoteHardwareSection::fields();
        EXPECT_EQ(test::keysOf(fields),
            (QStringList { u"enabled"_s, u"allowUndefinedPinAccess"_s, u"availablePins"_s }));
        const auto pins = std::dynamic_pointer_cast<const PinListFieldSpec>(
            test::fieldOf(fields, u"availablePins"_s));
        // The cast gives null if the field is of another kind, and the limits below are read
        // through the pointer.
        ASSERT_TRUE(pins);
        EXPECT_EQ(pins->maxPins(), 4);
        EXPECT_EQ(pins->maxNameBytes(), 14);
        EXPECT_EQ(pins->pinTypes(),
            (QList<ChoiceOption> {
                { u"UNKNOWN"_s, 0 }, { u"DIGITAL_READ"_s, 1 }, { u"DIGITAL_WRITE"_s, 2 } }));
        for (const auto& field : fields)
            EXPECT_EQ(field->group(), u"Настройка удаленного оборудования"_s);
    }

    TEST(RemoteHardwareSectionTest, PinsRoundTripInOrder)
    {
        const RemoteHardware stored = storedRemote();
        const QVariantMap values = RemoteHardwareSection::read(stored);
        EXPECT_EQ(values.value(u"availablePins"_s).value<RemotePins>().pins(),
            (QList<RemotePin> { { 4, u"Реле"_s, 2 }, { 17, u"door"_s, 1 } }));
        // Applying the values just read must change nothing, down to the newer field that the
        // values don't carry.
        EXPECT_EQ(
            proto::toBuffer(RemoteHardwareSection::apply(stored, values)), proto::toBuffer(stored));

        struct Case {
            const char* name;
            QList<RemotePin> pins;
        };
        // The added pin has number 0, no name and type 0. It is still a real entry and must not be
        // dropped as empty.
        const std::array cases {
            Case { "reordered and one added",
                { { 17, u"door"_s, 1 }, { 4, u"Реле"_s, 2 }, { 0, u""_s, 0 } } },
            Case { "the empty list", {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SettingsForm form(RemoteHardwareSection::fields(), values);
            ASSERT_TRUE(form.set(u"availablePins"_s, QVariant::fromValue(RemotePins(c.pins))));
            EXPECT_TRUE(form.isDirty());
            const RemoteHardware written
                = test::reencoded(RemoteHardwareSection::apply(stored, form.values()));
            EXPECT_EQ(pinsIn(written), c.pins);
            // apply has to replace the stored pins, not add to them: the empty list must leave 0
            // of the stored 2.
            EXPECT_EQ(written.available_pins_size(), c.pins.size());
            EXPECT_TRUE(written.enabled());
            EXPECT_EQ(written.GetReflection()->GetUnknownFields(written).field_count(), 1);
        }

        // The same pins rebuilt are no edit.
        SettingsForm form(RemoteHardwareSection::fields(), values);
        // The pins come as plain maps with doubles for numbers. The form has to convert them
        // before comparing, or 4.0 against 4 would count as a change.
        ASSERT_TRUE(form.set(u"availablePins"_s,
            QVariantList {
                QVariantMap { { u"gpio"_s, 4.0 }, { u"name"_s, u"Реле"_s }, { u"type"_s, 2.0 } },
                QVariantMap {
                    { u"gpio"_s, 17.0 }, { u"name"_s, u"door"_s }, { u"type"_s, 1.0 } } }));
        EXPECT_FALSE(form.isDirty());
    }

    TEST(RemoteHardwareSectionTest, TooManyPinsAndLongNamesAreCutToWhatTheRadioHolds)
    {
        QList<RemotePin> six;
        // The numbers become 300, -3, 2, 3, 4 and 5, which puts one above and one below the
        // allowed range.
        for (int i = 0; i < 6; ++i)
            six << RemotePin { i == 0 ? 300 : (i == 1 ? -3 : i), u"Датчик двери №%1"_s.arg(i), 1 };
        SettingsForm form(
            RemoteHardwareSection::fields(), RemoteHardwareSection::read(storedRemote()));
        ASSERT_TRUE(form.set(u"availablePins"_s, QVariant::fromValue(RemotePins(six))));

        const RemoteHardware written
            = test::reencoded(RemoteHardwareSection::apply(storedRemote(), form.values()));
        // The first four pins are kept and the last two dropped. 300 is clamped to 255 and -3 to
        // 0, while 3 passes unchanged.
        ASSERT_EQ(written.available_pins_size(), 4);
        EXPECT_EQ(written.available_pins(0).gpio_pin(), 255u);
        EXPECT_EQ(written.available_pins(1).gpio_pin(), 0u);
        EXPECT_EQ(written.available_pins(3).gpio_pin(), 3u);
        for (const meshtastic::RemoteHardwarePin& pin : written.available_pins()) {
            // "Датчик" is 12 bytes; the blank makes 13 and the next two-byte letter would cross 14.
            EXPECT_EQ(QString::fromStdString(pin.name()), u"Датчик "_s);
            EXPECT_EQ(pin.type(), meshtastic::DIGITAL_READ);
        }

        // A value that is no pin list at all is refused by the form and by apply.
        EXPECT_FALSE(form.set(u"availablePins"_s, u"4,5"_s));
        // apply checks the value itself. A wrong type and a missing key both throw, because
        // writing an empty list instead would erase the pins.
        QVariantMap broken = form.values();
        broken.insert(u"availablePins"_s, u"4,5"_s);
        EXPECT_THROW(RemoteHardwareSection::apply(storedRemote(), broken), Error);
        broken.remove(u"availablePins"_s);
        EXPECT_THROW(RemoteHardwareSection::apply(storedRemote(), broken), Error);
    }

    TEST(RemoteHardwareSectionTest, APinTypeTheSchemaLacksIsReadAsSentAndWrittenAsUnknown)
    {
        RemoteHardware stored = storedRemote();
        meshtastic::RemoteHardwarePin* pin = stored.mutable_available_pins(1);
        // Puts 7 under the type's own field number as raw data, the way a type from a newer schema
        // would arrive. Parsing the message again then gives the state that read meets in
        // practice.
        pin->clear_type();
        pin->GetReflection()->MutableUnknownFields(pin)->AddVarint(
            meshtastic::RemoteHardwarePin::kTypeFieldNumber, 7);
        stored = test::reencoded(stored);

        const QVariantMap values = RemoteHardwareSection::read(stored);
        // The type has to be taken from the unknown data, since the regular field doesn't hold the
        // 7.
        EXPECT_EQ(values.value(u"availablePins"_s).value<RemotePins>().pins().at(1),
            (RemotePin { 17, u"door"_s, 7 }));
        const RemoteHardware written
            = test::reencoded(RemoteHardwareSection::apply(stored, values));
        EXPECT_TRUE(written.available_pins(1).has_type());
        EXPECT_EQ(written.available_pins(1).type(), meshtastic::UNKNOWN);
        // The raw 7 must be gone. If it stayed, the pin would be sent with two values for one
        // field number, and a parser could take the 7 over the UNKNOWN written here.
        EXPECT_EQ(written.available_pins(1)
                      .GetReflection()
                      ->GetUnknownFields(written.available_pins(1))
                      .field_count(),
            0);
    }

} // namespace
} // namespace korvane
