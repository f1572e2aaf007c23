/*
 * Checks the store-and-forward section through a real form: a stored message is read into the
 * form, the module switch is turned on, and the form's values are applied back to the message.
 * Fields hidden by the switch still hold their values and take part in the write.
 */
#include "data/settings/settings_form.h"
#include "data/settings/store_forward_section.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using StoreForward = meshtastic::ModuleConfig_StoreForwardConfig;

    // Collects the visible keys in display order, so comparing the list checks the order as well.
    QStringList shownKeys(const SettingsForm& form)
    {
        QStringList keys;
        for (const auto& group : form.groups()) {
            for (const auto& field : group.fields)
                keys << field->key();
        }
        return keys;
    }

    TEST(StoreForwardSectionTest, TheModuleSwitchShowsTheRest)
    {
        StoreForward stored;
        stored.set_is_server(true);
        stored.set_records(500);
        stored.set_history_return_window(60);
        SettingsForm form(StoreForwardSection::fields(), StoreForwardSection::read(stored));
        EXPECT_EQ(shownKeys(form), QStringList { u"enabled"_s });
        // The stored message says is_server, yet the note stays off while the module itself is
        // off.
        EXPECT_FALSE(StoreForwardSection::showServerNote(form.values()));
        // Hidden values are written as read.
        const StoreForward hidden = StoreForwardSection::apply(stored, form.values());
        // apply() also writes fields that the stored message never set. Setting them to false and
        // 0 here keeps the bytes comparable even if such values are encoded.
        EXPECT_EQ(hidden.SerializeAsString(), [&] {
            StoreForward expected = stored;
            expected.set_enabled(false);
            expected.set_heartbeat(false);
            expected.set_history_return_max(0);
            return expected.SerializeAsString();
        }());

        ASSERT_TRUE(form.set(u"enabled"_s, true));
        EXPECT_EQ(shownKeys(form),
            (QStringList { u"enabled"_s, u"heartbeat"_s, u"records"_s, u"historyReturnMax"_s,
                u"historyReturnWindow"_s, u"isServer"_s }));
        EXPECT_TRUE(StoreForwardSection::showServerNote(form.values()));
        ASSERT_TRUE(form.set(u"records"_s, 2000000.0));
        // 2000000 is above the field's limit and is cut to 1000000.
        EXPECT_EQ(form.value(u"records"_s), QVariant(qint64(1000000)));
        const StoreForward written = StoreForwardSection::apply(stored, form.values());
        EXPECT_TRUE(written.enabled());
        EXPECT_EQ(written.records(), 1000000u);
        EXPECT_EQ(written.history_return_window(), 60u);
    }

} // namespace
} // namespace korvane
