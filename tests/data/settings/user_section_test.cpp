/*
 * Checks which fields the owner form offers, how long its texts may be and which values it starts
 * from. The firmware decides the limit of the long name and, together with the node's metadata and
 * a stored status configuration, whether a status message is supported. That answer is handed to
 * fields() as a flag, while read() adds the status value only when it is given one.
 */
#include "data/database/nodes_table.h"
#include "data/settings/text_field_spec.h"
#include "data/settings/user_section.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::keysOf;

    // Three conditions must hold together: firmware from 2.7.20, a stored status configuration and
    // the module not being excluded. Missing metadata does not count as an exclusion.
    TEST(UserSectionTest, StatusMessageGates)
    {
        meshtastic::DeviceMetadata plain;
        plain.set_excluded_modules(0x0001);
        meshtastic::DeviceMetadata excluding;
        // The 0x8000 bit is the only difference from plain, so it alone turns the status message
        // off; the other bit shows that excluding some other module does not matter.
        excluding.set_excluded_modules(0x8000 | 0x0001);
        struct Case {
            const char* name;
            const char16_t* firmware;
            std::optional<meshtastic::DeviceMetadata> metadata;
            bool stored;
            bool supported;
        };
        // Most refusals differ from an accepted case in one condition, such as 2.7.19 against
        // 2.7.20. A suffix after the third number, as in 2.8.0.abc, does not disturb the
        // comparison.
        const std::array cases {
            Case { "2.7.19", u"2.7.19", plain, true, false },
            Case { "2.7.20", u"2.7.20", plain, true, true },
            Case { "2.8.0", u"2.8.0.abc", plain, true, true },
            Case { "3.0.0", u"3.0.0", plain, true, true },
            Case { "no metadata", u"2.8.0", std::nullopt, true, true },
            Case { "module excluded", u"2.8.0", excluding, true, false },
            Case { "no stored status configuration", u"2.8.0", plain, false, false },
            Case { "no firmware", u"", std::nullopt, true, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(UserSection::supportsStatusMessage(
                          QString::fromUtf16(c.firmware), c.metadata, c.stored),
                c.supported);
        }
    }

    // The limits count UTF-8 bytes, not letters, and the long name gets shorter from 2.8 on: 24
    // bytes instead of 39.
    TEST(UserSectionTest, NameLimitsFollowTheFirmware)
    {
        struct Case {
            const char16_t* firmware;
            int longBytes;
        };
        const std::array cases { Case { u"2.8.0", 24 }, Case { u"3.0.0", 24 },
            Case { u"2.7.20", 39 }, Case { u"", 39 } };
        for (const Case& c : cases) {
            const QString firmware = QString::fromUtf16(c.firmware);
            SCOPED_TRACE(firmware.toStdString());
            EXPECT_EQ(UserSection::longNameBytes(firmware), c.longBytes);
            const FieldList fields = UserSection::fields(firmware, false);
            EXPECT_EQ(keysOf(fields),
                (QStringList { u"longName"_s, u"shortName"_s, u"isUnmessagable"_s }));
            // Relies on the long name being the first field and a text field, which the key list
            // above partly confirms.
            const auto longName = std::dynamic_pointer_cast<const TextFieldSpec>(fields.at(0));
            EXPECT_EQ(longName->maxBytes(), c.longBytes);
            EXPECT_FALSE(longName->obscure());
            EXPECT_EQ(
                longName->help(), u"Long Name can be up to %1 bytes long."_s.arg(c.longBytes));
            // 20 Cyrillic letters are 40 bytes: cut at a whole letter.
            const QString cut = longName->normalize(QString(20, u'ж'))->toString();
            // A limit of 24 leaves 12 letters. A limit of 39 leaves 19, which take 38 bytes, and
            // the last byte stays unused because half a letter would not be valid text.
            EXPECT_EQ(cut, QString(c.longBytes / 2, u'ж'));
        }
        const FieldList withStatus = UserSection::fields(u"2.8.0"_s, true);
        EXPECT_EQ(keysOf(withStatus),
            (QStringList {
                u"longName"_s, u"shortName"_s, u"isUnmessagable"_s, u"statusMessage"_s }));
        // The short name is limited to 4 bytes. In the example below the letter and the emoji need
        // 1 + 4 = 5, so the emoji goes as a whole and only the letter is left.
        EXPECT_EQ(std::dynamic_pointer_cast<const TextFieldSpec>(withStatus.at(1))->maxBytes(), 4);
        EXPECT_EQ(std::dynamic_pointer_cast<const TextFieldSpec>(withStatus.at(3))->maxBytes(), 80);
        // The short name keeps a four-byte emoji whole or drops it.
        EXPECT_EQ(withStatus.at(1)->normalize(u"A🙂"_s)->toString(), u"A"_s);
    }

    TEST(UserSectionTest, ReadTakesTheOwnRowAndTheStatusWhenGiven)
    {
        const Node own(Node::Fields {
            .num = 7, .longName = u"Base"_s, .shortName = u"BS"_s, .isUnmessagable = true });
        // The whole map is compared, so a status key added without a status would fail. Its
        // absence matters, because a save sends no status when the key is missing.
        EXPECT_EQ(UserSection::read(own, std::nullopt),
            (QVariantMap { { u"longName"_s, u"Base"_s }, { u"shortName"_s, u"BS"_s },
                { u"isUnmessagable"_s, true } }));
        EXPECT_EQ(UserSection::read(own, u"На связи"_s).value(u"statusMessage"_s),
            QVariant(u"На связи"_s));
    }

} // namespace
} // namespace korvane
