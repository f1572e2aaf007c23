/*
 * Checks the Bluetooth section, above all the fixed PIN, which is edited as text but stored as a
 * number. The form validates the PIN only while fixed mode shows it, and apply() checks again
 * before writing, raising SectionValueError for text it cannot store. In the other modes the
 * stored PIN is left untouched.
 */
#include "data/settings/bluetooth_section.h"
#include "data/settings/section_value_error.h"
#include "data/settings/settings_form.h"

#include "section_test_helpers.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using Bluetooth = meshtastic::Config_BluetoothConfig;

    // The form's field error and the error raised by apply() have to carry this same text.
    const QString pinError = u"Длина пин-кода BLE должна быть 6 цифр."_s;

    TEST(BluetoothSectionTest, FixedPinIsSixDigitsNotStartingWithZero)
    {
        struct Case {
            const char16_t* pin;
            bool valid;
        };
        // A leading zero is refused because the PIN is stored as a number: 012345 would come back
        // as 12345. The full-width digits are digits to Unicode too, so the check has to ask for
        // ASCII ones.
        const std::array cases {
            Case { u"123456", true },
            Case { u"999999", true },
            Case { u"100000", true },
            Case { u"012345", false },
            Case { u"12345a", false },
            Case { u"1234567", false },
            Case { u"12345", false },
            Case { u"", false },
            Case { u" 12345", false },
            Case { u"１２３４５６", false },
            Case { u"-12345", false },
        };
        for (const Case& c : cases) {
            const QString pin = QString::fromUtf16(c.pin);
            SCOPED_TRACE(pin.toStdString());
            EXPECT_EQ(BluetoothSection::isValidPin(pin), c.valid);

            // The field's limit is six bytes, so a seventh digit is cut before validation sees it.
            SettingsForm form(BluetoothSection::fields(), BluetoothSection::read(Bluetooth {}));
            // Value 1 is fixed mode. In another mode the PIN would be hidden and its error would
            // not count.
            ASSERT_TRUE(form.set(u"mode"_s, 1.0));
            ASSERT_TRUE(form.set(u"fixedPin"_s, pin));
            // The expectation comes from the text the form kept, not from c.valid: "1234567" is
            // invalid as typed, but is cut to "123456" and accepted.
            const bool accepted
                = BluetoothSection::isValidPin(form.value(u"fixedPin"_s).toString());
            EXPECT_EQ(form.error(u"fixedPin"_s), accepted ? std::nullopt : std::optional(pinError));
            EXPECT_EQ(form.canSave(), accepted);
        }
    }

    TEST(BluetoothSectionTest, PinIsWrittenOnlyInFixedMode)
    {
        Bluetooth stored;
        stored.set_enabled(true);
        stored.set_mode(meshtastic::Config_BluetoothConfig_PairingMode_RANDOM_PIN);
        stored = test::withNewerField(stored);

        // No stored PIN reads as an empty text, which fixed-PIN mode does not accept.
        SettingsForm form(BluetoothSection::fields(), BluetoothSection::read(stored));
        EXPECT_EQ(form.value(u"fixedPin"_s), QVariant(QString()));
        ASSERT_TRUE(form.set(u"enabled"_s, false));
        EXPECT_TRUE(form.canSave()) << "the hidden PIN is not validated";
        // Changing the mode brings the PIN into view, and its empty text now blocks saving
        // although the PIN itself was not edited.
        ASSERT_TRUE(form.set(u"mode"_s, 1.0));
        EXPECT_FALSE(form.canSave());
        EXPECT_EQ(form.error(u"fixedPin"_s), pinError);
        ASSERT_TRUE(form.set(u"fixedPin"_s, u"654321"_s));
        EXPECT_TRUE(form.canSave());

        const Bluetooth fixed = BluetoothSection::apply(stored, form.values());
        EXPECT_EQ(fixed.mode(), meshtastic::Config_BluetoothConfig_PairingMode_FIXED_PIN);
        EXPECT_EQ(fixed.fixed_pin(), 654321u);
        EXPECT_FALSE(fixed.enabled());
        EXPECT_TRUE(test::keepsNewerField(fixed));
        EXPECT_EQ(BluetoothSection::read(fixed).value(u"fixedPin"_s), QVariant(u"654321"_s));

        // Another mode leaves the stored PIN alone, whatever the text says.
        QVariantMap values = BluetoothSection::read(fixed);
        // These values go into the map directly, past the form's validation, so apply() alone has
        // to cope with them. Mode 2 has no PIN, so "12ab" is ignored rather than raised as an
        // error.
        values.insert(u"mode"_s, qint64(2));
        values.insert(u"fixedPin"_s, u"12ab"_s);
        const Bluetooth noPin = BluetoothSection::apply(fixed, values);
        EXPECT_EQ(noPin.mode(), meshtastic::Config_BluetoothConfig_PairingMode_NO_PIN);
        EXPECT_EQ(noPin.fixed_pin(), 654321u);

        // In fixed mode a text that is no number never travels (as 0 or anything else).
        values.insert(u"mode"_s, qint64(1));
        // Three ways not to be a usable number: letters, no text at all, and digits only but
        // beyond the 4294967295 that 32 bits can hold.
        for (const QString& bad : { u"12ab"_s, QString(), u"99999999999"_s }) {
            SCOPED_TRACE(bad.toStdString());
            values.insert(u"fixedPin"_s, bad);
            try {
                BluetoothSection::apply(fixed, values);
                // Reached only when apply() returned normally. The failure is recorded without
                // leaving the loop, so the remaining texts are still tried.
                ADD_FAILURE() << "apply took the PIN";
            } catch (const SectionValueError& error) {
                EXPECT_EQ(error.message(), pinError);
            }
        }
        // A stored PIN of another length reads and travels back as it is.
        Bluetooth shortPin = fixed;
        // The mode is still fixed, so the PIN does get written here. "4321" would not pass
        // isValidPin, yet apply() must not raise or change it.
        shortPin.set_fixed_pin(4321);
        EXPECT_EQ(
            BluetoothSection::apply(shortPin, BluetoothSection::read(shortPin)).fixed_pin(), 4321u);

        EXPECT_EQ(test::labelsOf(BluetoothSection::pairingModes()),
            (QStringList { u"Random Pin"_s, u"Фиксированный PIN"_s, u"No PIN (Just Works)"_s }));
    }

} // namespace
} // namespace korvane
