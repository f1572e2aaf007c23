/*
 * Checks when the range test module's fields are locked and what gets written while they are. One
 * stored message is read into values, and all four combinations of Wi-Fi and channel kind are
 * tried on them, first on the fields and then through apply. A public primary channel locks all
 * three fields and forces the module off.
 */
#include "data/settings/choice_field_spec.h"
#include "data/settings/range_test_section.h"

#include "section_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::fieldOf;

    using RangeTest = meshtastic::ModuleConfig_RangeTestConfig;

    TEST(RangeTestSectionTest, APublicPrimaryChannelLocksTheModuleOff)
    {
        RangeTest stored;
        stored.set_enabled(true);
        stored.set_sender(60);
        stored.set_save(true);
        stored.set_clear_on_reboot(true);
        // clear_on_reboot is missing from the values, so it can reach the written message only
        // from stored.
        const QVariantMap values = RangeTestSection::read(stored);
        EXPECT_EQ(values,
            (QVariantMap {
                { u"enabled"_s, true }, { u"sender"_s, qint64(60) }, { u"save"_s, true } }));

        struct Case {
            const char* name;
            bool hasWifi;
            bool primaryPublic;
            bool switchesOpen;
            bool saveOpen;
            bool writtenEnabled;
        };
        // The save switch needs both Wi-Fi and a private channel; the other two fields depend on
        // the channel alone.
        const std::array cases {
            Case { "private channel with Wi-Fi", true, false, true, true, true },
            Case { "private channel without Wi-Fi", false, false, true, false, true },
            Case { "public channel with Wi-Fi", true, true, false, false, false },
            Case { "public channel without Wi-Fi", false, true, false, false, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const FieldList fields = RangeTestSection::fields(c.hasWifi, c.primaryPublic);
            ASSERT_EQ(fields.size(), 3);
            EXPECT_EQ(fieldOf(fields, u"enabled"_s)->enabled(values), c.switchesOpen);
            EXPECT_EQ(fieldOf(fields, u"sender"_s)->enabled(values), c.switchesOpen);
            EXPECT_EQ(fieldOf(fields, u"save"_s)->enabled(values), c.saveOpen);

            // The values still say enabled is true, so the false expected for a public channel
            // comes from the primaryPublic argument.
            const RangeTest written = RangeTestSection::apply(stored, values, c.primaryPublic);
            EXPECT_EQ(written.enabled(), c.writtenEnabled);
            // A locked switch's stored value goes back unchanged, and so does what the form lacks.
            EXPECT_TRUE(written.save());
            EXPECT_EQ(written.sender(), 60u);
            EXPECT_TRUE(written.clear_on_reboot());
        }

        const auto sender = std::dynamic_pointer_cast<const ChoiceFieldSpec>(
            fieldOf(RangeTestSection::fields(true, false), u"sender"_s));
        EXPECT_EQ(sender->options().options.size(), 10);
        EXPECT_EQ(sender->options().options.last(), (ChoiceOption { u"1 час"_s, 3600 }));
        // 120 isn't in the fixed list, so it is appended after 3600.
        EXPECT_EQ(sender->choices({ { u"sender"_s, qint64(120) } }).last(),
            (ChoiceOption { u"2 минуты"_s, 120 }));
    }

} // namespace
} // namespace korvane
