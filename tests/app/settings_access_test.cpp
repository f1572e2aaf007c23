/*
 * Checks how settings are named, read and saved. Plain tests cover the pure functions that build
 * keys and parse stored texts; the fixture tests go through saveSetting() with two databases, the
 * application's and that of the node in use. Those tests must call prepare() before anything
 * touches the databases.
 */
#include "app/app_setting_keys.h"
#include "app/chat_target.h"
#include "app/settings_access.h"

#include "app_fixture.h"

#include "support/task_runner.h"

#include <QFuture>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::resultOf;

    class SettingsAccessTest : public test::AppFixture {
    protected:
        // Wrapped in a void method because ASSERT_TRUE cannot be used in a function that returns a
        // value.
        void prepare() { ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished); }

        void switchTo(quint32 nodeNum)
        {
            ASSERT_TRUE(test::runTask(switchNodeDb(*container, nodeNum)).finished);
        }
    };

    // Direct chats are keyed by the decimal node number, every other chat id by itself as a
    // channel key; ids that only look like direct chats stay channel keys.
    TEST(ReadSettingKey, FollowsTheChatKind)
    {
        // The number is parsed and written again, so "dm:0042" shares the key of "dm:42".
        // 4294967295 is the largest node number; 4294967296 no longer fits 32 bits, so that id
        // falls back to a channel key, as do ids with a sign, a space or the !hex form.
        const struct {
            QString chatId;
            QString key;
        } cases[] = {
            { u"dm:42"_s, u"dm.read.42"_s },
            { u"dm:4294967295"_s, u"dm.read.4294967295"_s },
            { u"dm:0042"_s, u"dm.read.42"_s },
            { u"longfast"_s, u"chat.read.longfast"_s },
            { u""_s, u"chat.read."_s },
            { u"dm:abc"_s, u"chat.read.dm:abc"_s },
            { u"DM:42"_s, u"chat.read.DM:42"_s },
            { u"dm:-1"_s, u"chat.read.dm:-1"_s },
            { u"dm:+1"_s, u"chat.read.dm:+1"_s },
            { u"dm: 1"_s, u"chat.read.dm: 1"_s },
            { u"dm:"_s, u"chat.read.dm:"_s },
            { u"dm:4294967296"_s, u"chat.read.dm:4294967296"_s },
            { u"dm:!0000002a"_s, u"chat.read.dm:!0000002a"_s },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.chatId.toStdString());
            EXPECT_EQ(readSettingKey(testCase.chatId), testCase.key);
        }
        // ChatTarget normalises the same way: a direct chat loses its leading zeros, while an id
        // that does not parse comes back as it was given.
        EXPECT_EQ(ChatTarget::parse(u"dm:0042"_s).chatId(), u"dm:42"_s);
        EXPECT_EQ(ChatTarget::parse(u"dm:abc"_s).chatId(), u"dm:abc"_s);
    }

    TEST(AppSettingKeys, ItemKeysCarryTheDecimalNumber)
    {
        EXPECT_EQ(AppSettingKeys::directRead(42), u"dm.read.42"_s);
        EXPECT_EQ(AppSettingKeys::channelRead(u"longfast"_s), u"chat.read.longfast"_s);
        // The largest unsigned value: passed through a signed 32-bit integer, it would be written
        // as -1.
        EXPECT_EQ(AppSettingKeys::nodeMuted(4294967295U), u"node.mute.4294967295"_s);
        EXPECT_EQ(AppSettingKeys::nodeNote(7), u"node.note.7"_s);
    }

    // What a reader takes from a stored text; anything else is the key's default.
    TEST(SettingReaders, TakeOnlyWellFormedTexts)
    {
        const std::optional<QString> none;
        // The two readers differ in their default: a missing value is on for the first and off for
        // the second. Just the exact lower-case word moves a reader off its default, so "FALSE"
        // still reads as on and "TRUE" as off.
        EXPECT_TRUE(settingOnUnlessFalse(none));
        EXPECT_FALSE(settingOnOnlyIfTrue(none));
        for (const QString& text :
            { u"FALSE"_s, u"False"_s, u"0"_s, u"no"_s, u""_s, u" false"_s }) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_TRUE(settingOnUnlessFalse(text));
        }
        for (const QString& text : { u"TRUE"_s, u"True"_s, u"1"_s, u"yes"_s, u""_s, u"true "_s }) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_FALSE(settingOnOnlyIfTrue(text));
        }
        EXPECT_FALSE(settingOnUnlessFalse(u"false"_s));
        EXPECT_TRUE(settingOnOnlyIfTrue(u"true"_s));

        EXPECT_EQ(settingWholeNumber(u"30"_s, 1, 60), 30);
        EXPECT_EQ(settingWholeNumber(u"-3"_s, -5, 5), -3);
        // 61 and 0 are well-formed numbers but lie just outside the range 1 to 60. They are
        // refused, not clamped to the nearest limit.
        for (const QString& text : { u"1e309"_s, u"15.5"_s, u"9999999999999"_s, u""_s, u"0x10"_s,
                 u"abc"_s, u"61"_s, u"0"_s }) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(settingWholeNumber(text, 1, 60), std::nullopt);
        }

        EXPECT_EQ(settingPositiveReal(u"12.5"_s), 12.5);
        // NaN needs a check of its own, because comparing it with zero is false in both
        // directions. 1e309 is beyond the range of a double, and a decimal comma is not accepted.
        for (const QString& text : { u"NaN"_s, u"nan"_s, u"inf"_s, u"-inf"_s, u"-5"_s, u"0"_s,
                 u"1e309"_s, u""_s, u"12,5"_s }) {
            SCOPED_TRACE(text.toStdString());
            EXPECT_EQ(settingPositiveReal(text), std::nullopt);
        }

        EXPECT_EQ(settingText(u""_s), std::nullopt);
        EXPECT_EQ(settingText(u"v2.1.0"_s), u"v2.1.0"_s);
    }

    // A write through the node database in use lands in the application database, whichever
    // node database is in use, and a provider over the key follows it.
    TEST_F(SettingsAccessTest, SavesIntoTheApplicationDatabase)
    {
        prepare();
        // Makes the database of node 77 the one in use, so the checks below can tell the two
        // databases apart.
        switchTo(77);
        EXPECT_GT(resultOf(saveSetting(*container, u"map.style"_s, u"topo"_s)), 0);
        EXPECT_EQ(resultOf(appDb()->getSetting(u"map.style"_s)), u"topo"_s);
        EXPECT_EQ(resultOf(database()->getSetting(u"map.style"_s)), u"topo"_s);
        // The read just above succeeds although the node database's own table is empty, so reads
        // are passed on to the application database as well as writes.
        EXPECT_EQ(rowCount(*database(), u"app_settings"_s), 0);
    }

    // A write that fails reaches a caller who waits and leaves a journal line for one who does
    // not; the stored value is not touched.
    TEST_F(SettingsAccessTest, FailedWriteIsJournalled)
    {
        prepare();
        resultOf(saveSetting(*container, u"map.style"_s, u"topo"_s));
        // From here on SQLite rejects each insert into the table and undoes the statement, so the
        // value saved above stays. That first save has to come before the trigger.
        resultOf(appDb()->database().run([](Connection& connection) {
            connection.execute(u"CREATE TRIGGER refuseNew BEFORE INSERT ON app_settings "
                               u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
        }));

        QFuture<qint64> writing = saveSetting(*container, u"map.style"_s, u"dark"_s);
        // Waiting on the future rethrows the failure to the caller.
        EXPECT_ANY_THROW(resultOf(writing));
        // The journal line is not tied to the future, so it is polled for. Requiring exactly one
        // line also shows that the earlier, successful save journalled nothing.
        ASSERT_TRUE(test::waitUntil([&] {
            const QStringList lines = journalTexts();
            return lines.size() == 1
                && lines.first().startsWith(u"Настройка не сохранена: map.style: "_s);
        }));
        EXPECT_EQ(resultOf(appDb()->getSetting(u"map.style"_s)), u"topo"_s);
    }

} // namespace
} // namespace korvane
