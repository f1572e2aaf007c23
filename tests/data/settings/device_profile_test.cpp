/*
 * Checks both directions of a device profile file. For the export, a fake node's handshake is
 * routed into a database, loadProfileSource() collects what is cached there and buildProfile()
 * turns it into the message to be saved. For the import, parseProfile() and readProfileFile()
 * refuse unusable files, and planProfile() compares a profile with what the radio has and gives
 * labelled items in writing order plus a list of skipped modules. mergeSecurity() decides which
 * keys go out, so that an import without a private key does not cost the radio its own.
 */
#include "data/settings/device_profile.h"
#include "data/settings/profile_file_error.h"

#include "core/async/virtual_clock.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/mesh/packet_router.h"
#include "data/settings/channel_link.h"

#include "support/fake_node.h"
#include "support/fake_secure_store.h"
#include "support/task_runner.h"
#include "support/test_support.h"
#include "support/zone_override.h"

#include "meshtastic/localonly.pb.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeNode;

    constexpr quint32 ownNum = 0x1234abcd;

    // Blocks until the future is done. A void future has no result to fetch, so for it the
    // function just ends after the wait.
    template <class T> T await(QFuture<T> future)
    {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            return future.result();
    }

    // Puts a whole plan into one string, so that order, labels and the mark for items after the
    // commit are checked by a single comparison.
    QString labelsOf(const ProfilePlan& plan)
    {
        QStringList labels;
        for (const ProfileItem& item : plan.items)
            labels << item.label + (item.afterCommit ? u" (после)"_s : QString());
        return labels.join(u" | "_s);
    }

    // The owner the radio has before an import; planProfile() starts from it when it builds the
    // new owner record.
    meshtastic::User baseUser()
    {
        meshtastic::User user;
        user.set_long_name("Base");
        user.set_short_name("BASE");
        return user;
    }

    // A node database written by the packet router from what a radio tells in its handshake.
    class ProfileSourceTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(dir.isValid());
            // The node database is opened through the app database, so this order is needed.
            appDb = AppDatabase::openApp(dir.path(), clock);
            db = AppDatabase::forNode(ownNum, *appDb);
        }

        void route(const meshtastic::FromRadio& message)
        {
            // Each message gets a router of its own, so nothing passes from one message to the
            // next except through the database and the store.
            PacketRouter router(*db, store);
            const test::TaskOutcome outcome = test::runTask(router.handle(message));
            // A failed ASSERT leaves only this helper; the test goes on and may fail again further
            // down.
            ASSERT_TRUE(outcome.finished);
            ASSERT_FALSE(outcome.error) << test::errorText(outcome).toStdString();
        }

        // Routes the node's handshake: own record, node records, channels, sections.
        void routeNode(const FakeNode& node)
        {
            // The own record goes first, as in the handshake, before the node records that follow.
            meshtastic::FromRadio message;
            *message.mutable_my_info() = node.myInfo;
            route(message);
            for (const meshtastic::NodeInfo& info : node.nodes) {
                // One message is reused for the records, so the one before is cleared before the
                // next is copied in. The loops below do the same.
                message.Clear();
                *message.mutable_node_info() = info;
                route(message);
            }
            for (const meshtastic::Channel& channel : node.channels) {
                message.Clear();
                *message.mutable_channel() = channel;
                route(message);
            }
            for (const meshtastic::Config& config : node.configs) {
                message.Clear();
                *message.mutable_config() = config;
                route(message);
            }
            for (const meshtastic::ModuleConfig& module : node.moduleConfigs) {
                message.Clear();
                *message.mutable_module_config() = module;
                route(message);
            }
        }

        // Gives an empty source if the task fails. The expectations here report that, so a later
        // mismatch is not the first sign of it.
        ProfileSource load()
        {
            ProfileSource source;
            const test::TaskOutcome outcome
                = test::runTask(test::storeResult(loadProfileSource(*db, ownNum), &source));
            EXPECT_TRUE(outcome.finished);
            EXPECT_FALSE(outcome.error) << test::errorText(outcome).toStdString();
            return source;
        }

        // Members are destroyed from the last to the first: the node database closes before the
        // app database, and both before the directory with their files is removed. The clock
        // outlives them as well.
        VirtualClock clock { QDateTime(QDate(2026, 3, 5), QTime(10, 0), Qt::UTC) };
        QTemporaryDir dir;
        std::unique_ptr<AppDatabase> appDb;
        std::unique_ptr<AppDatabase> db;
        test::FakeSecureStore store;
    };

    // The standard node plus what an export leaves out or treats specially.
    FakeNode richNode(bool fixedPosition, qint32 latitudeI)
    {
        FakeNode node = FakeNode::standard();
        // The first node record is the own node's. Coordinates are whole numbers of 1e-7 degrees,
        // so 557500000 is 55.75 degrees; a latitude of 0 also sets the longitude to 0 and so
        // stands for "no position".
        node.nodes.first().mutable_position()->set_latitude_i(latitudeI);
        node.nodes.first().mutable_position()->set_longitude_i(latitudeI == 0 ? 0 : 376000000);
        node.nodes.first().mutable_position()->set_altitude(151);
        meshtastic::Config position;
        position.mutable_position()->set_fixed_position(fixedPosition);
        meshtastic::Config display;
        display.mutable_display()->set_screen_on_secs(42);
        meshtastic::Config session;
        // Asking for the mutable part is enough to make the section present, even though it stays
        // empty.
        session.mutable_sessionkey();
        node.configs << position << display << session;
        meshtastic::ModuleConfig remote;
        remote.mutable_remote_hardware()->set_enabled(true);
        meshtastic::ModuleConfig beacon;
        beacon.mutable_mesh_beacon();
        meshtastic::ModuleConfig telemetry;
        // This and the 42 seconds of the display are not defaults, so the export test can tell a
        // copied section from an empty one.
        telemetry.mutable_telemetry()->set_device_update_interval(900);
        node.moduleConfigs << remote << beacon << telemetry;
        return node;
    }

    TEST_F(ProfileSourceTest, ExportHoldsTheCachedSectionsNamesAndChannelLink)
    {
        routeNode(richNode(true, 557500000));
        // The ringtone and the canned messages are not part of the routed handshake, so they are
        // put into the cache directly, as plain UTF-8 text and not as encoded messages.
        await(db->storeConfigBlob(u"ringtone"_s, "24:d=32,o=5"_ba));
        await(db->storeConfigBlob(u"cannedMessages"_s, u"Да|Нет"_s.toUtf8()));

        const ProfileSource source = load();
        EXPECT_EQ(source.longName, u"Base"_s);
        EXPECT_EQ(source.shortName, u"BASE"_s);
        EXPECT_EQ(source.ringtone, u"24:d=32,o=5"_s);
        EXPECT_EQ(source.cannedMessages, u"Да|Нет"_s);
        // An ASSERT, because the link is parsed further down and the test makes no sense without
        // it.
        ASSERT_TRUE(source.channelUrl);

        const meshtastic::DeviceProfile profile = buildProfile(source);
        EXPECT_EQ(profile.long_name(), "Base");
        EXPECT_EQ(profile.short_name(), "BASE");
        // The flag is written even when it is false, so that an import can switch it off; the
        // licence flag is left out altogether.
        EXPECT_TRUE(profile.has_is_unmessagable());
        EXPECT_FALSE(profile.is_unmessagable());
        EXPECT_FALSE(profile.has_is_licensed());
        // The configuration sections the file has room for; the session key is dropped.
        EXPECT_TRUE(profile.config().has_device());
        EXPECT_TRUE(profile.config().has_lora());
        // A section arrives in the handshake as a message of its own, and the export gathers them
        // into one configuration.
        EXPECT_TRUE(profile.config().has_position());
        EXPECT_EQ(profile.config().display().screen_on_secs(), 42u);
        EXPECT_FALSE(profile.config().has_security());
        // Remote hardware and the beacon never leave the radio.
        EXPECT_TRUE(profile.module_config().has_mqtt());
        EXPECT_EQ(profile.module_config().telemetry().device_update_interval(), 900u);
        EXPECT_FALSE(profile.module_config().has_remote_hardware());
        EXPECT_FALSE(profile.module_config().has_mesh_beacon());
        EXPECT_EQ(profile.ringtone(), "24:d=32,o=5");
        EXPECT_EQ(profile.canned_messages(), u"Да|Нет"_s.toStdString());

        // The position is exported because the switch is on and the coordinates are not zero; both
        // conditions are taken apart in the next test.
        ASSERT_TRUE(profile.has_fixed_position());
        EXPECT_EQ(profile.fixed_position().latitude_i(), 557500000);
        EXPECT_EQ(profile.fixed_position().longitude_i(), 376000000);
        EXPECT_EQ(profile.fixed_position().altitude(), 151);

        // The link replaces the radio's two channels and carries the LoRa settings.
        const ChannelLink link = ChannelLink::parse(QString::fromStdString(profile.channel_url()));
        EXPECT_FALSE(link.add);
        ASSERT_EQ(link.set.settings_size(), 2);
        // Channel 1 is the second one, so its name shows that the order of the channels is kept.
        EXPECT_EQ(link.set.settings(1).name(), u"Дача"_s.toStdString());
        EXPECT_EQ(link.set.lora_config().region(), meshtastic::Config_LoRaConfig_RegionCode_EU_868);

        // The file reads back as the same profile.
        EXPECT_EQ(
            proto::toBuffer(parseProfile(proto::toBuffer(profile))), proto::toBuffer(profile));
    }

    TEST_F(ProfileSourceTest, FixedPositionOnlyWhenSwitchedOnAndNotZero)
    {
        struct Case {
            const char* name;
            bool fixed;
            qint32 latitudeI;
            bool expected;
        };
        // In this order: the own row has no position until the second case.
        const Case cases[] = {
            { "on without a position", true, 0, false },
            { "on and placed", true, 557500000, true },
            { "off", false, 557500000, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The cases share one database, and each handshake overwrites the sections of the one
            // before while the node's position stays stored.
            routeNode(richNode(c.fixed, c.latitudeI));
            EXPECT_EQ(buildProfile(load()).has_fixed_position(), c.expected);
        }

        // A position at 0, 0 is no fixed position.
        ProfileSource source = load();
        // The last case left the switch off, so it is turned on in the loaded source. The position
        // could be loaded all the same, which means the switch is looked at by buildProfile() and
        // not while loading.
        source.configs[u"position"_s].mutable_position()->set_fixed_position(true);
        source.fixedPosition->set_latitude_i(0);
        source.fixedPosition->set_longitude_i(0);
        EXPECT_FALSE(buildProfile(source).has_fixed_position());
        // One coordinate other than zero is enough: latitude 0 with longitude -1 is a real place
        // on the equator.
        source.fixedPosition->set_longitude_i(-1);
        EXPECT_TRUE(buildProfile(source).has_fixed_position());
    }

    TEST_F(ProfileSourceTest, ChannelLinkNeedsChannelsAndLora)
    {
        // Channels without a LoRa section.
        FakeNode noLora = FakeNode::standard();
        // Relies on LoRa being the last section of the standard node.
        noLora.configs.removeLast();
        routeNode(noLora);
        ProfileSource source = load();
        EXPECT_FALSE(source.channelUrl);
        EXPECT_FALSE(buildProfile(source).has_channel_url());

        // LoRa without an enabled channel.
        FakeNode noChannels = FakeNode::standard();
        // This handshake goes into the same database and brings the LoRa section along, so the
        // disabled channels are now the only reason for having no link.
        for (meshtastic::Channel& channel : noChannels.channels)
            channel.set_role(meshtastic::Channel_Role_DISABLED);
        routeNode(noChannels);
        source = load();
        EXPECT_FALSE(source.channelUrl);

        // Nothing known: only the flag.
        ProfileSource nothing;
        const meshtastic::DeviceProfile empty = buildProfile(nothing);
        // The two bytes are one for the tag and one for the value of the flag, which is written
        // even when it is false.
        EXPECT_EQ(proto::toBuffer(empty).size(), 2);
    }

    TEST(ProfileFileNameTest, KeepsLettersDigitsOfAnyScript)
    {
        // The date in the name follows the local zone, so the zone is fixed; otherwise the result
        // would depend on the machine that runs the test.
        const test::ZoneOverride zone("Europe/Moscow");
        // 22:30 UTC on 4 March is already 5 March in Moscow.
        const QDateTime time(QDate(2026, 3, 4), QTime(22, 30), Qt::UTC);
        struct Case {
            std::optional<QString> name;
            QString expected;
        };
        // What is not a letter, a digit, "-" or "_" is dropped, so "Ab 1!" becomes "Ab1" and
        // "../a/b" becomes "ab", which cannot lead into another directory. "Node" is used when
        // nothing is left. The last name has an emoji and a letter that each take two UTF-16
        // units, so it comes out right only if characters are judged whole and not by halves.
        const Case cases[] = {
            { u"Ab 1!"_s, u"Meshtastic_Ab1_20260305_nodeConfig.cfg"_s },
            { std::nullopt, u"Meshtastic_Node_20260305_nodeConfig.cfg"_s },
            { u"?! "_s, u"Meshtastic_Node_20260305_nodeConfig.cfg"_s },
            { u"Дача-2_x"_s, u"Meshtastic_Дача-2_x_20260305_nodeConfig.cfg"_s },
            { u"../a/b"_s, u"Meshtastic_ab_20260305_nodeConfig.cfg"_s },
            { u"😀𝐀"_s, u"Meshtastic_𝐀_20260305_nodeConfig.cfg"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name.value_or(u"<none>"_s).toStdString());
            EXPECT_EQ(profileFileName(c.name, time), c.expected);
        }
    }

    TEST(ParseProfileTest, SizeLimitsAndGarbage)
    {
        // A valid encoding of any length: one ringtone field padded to the wanted size.
        const auto profileOf = [](qsizetype size) {
            meshtastic::DeviceProfile profile;
            // Four bytes go to the tag (one) and the length (three), so the text is that much
            // shorter than the file. Three length bytes are right for 16384 to 2097151 characters;
            // the size check below fails if the limit ever moves out of that range.
            profile.set_ringtone(std::string(size_t(size - 4), 'a'));
            QByteArray bytes = proto::toBuffer(profile);
            EXPECT_EQ(bytes.size(), size);
            return bytes;
        };
        // A file of exactly the limit is still accepted; the "one byte too many" case below marks
        // the other side.
        EXPECT_EQ(parseProfile(profileOf(maxProfileBytes)).ringtone().size(),
            size_t(maxProfileBytes - 4));

        struct Case {
            const char* name;
            QByteArray bytes;
            QString error;
        };
        // The empty file needs a check of its own, since zero bytes are a valid encoding of an
        // empty message. The text fails as an encoding: "h" reads as the tag of a number field,
        // "e" as its value and "l" as the end of a group that was never begun.
        const Case cases[] = {
            { "empty", QByteArray(), u"Файл пустой"_s },
            { "one byte too many", profileOf(maxProfileBytes + 1),
                u"Файл слишком большой для конфигурации"_s },
            { "garbage", "\xff\xff\xff\xff\xff"_ba, u"Это не файл конфигурации Meshtastic"_s },
            { "a text file", "hello, world\n"_ba, u"Это не файл конфигурации Meshtastic"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            try {
                parseProfile(c.bytes);
                // Reached only if nothing was thrown. An exception of another type is not caught
                // here and fails the test as well.
                ADD_FAILURE() << "no error";
            } catch (const ProfileFileError& error) {
                EXPECT_EQ(error.message(), c.error);
            }
        }
    }

    TEST(ParseProfileTest, HugeFileIsRefusedBeforeReading)
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"huge.cfg"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sparse: 100 MiB on paper, nothing on disk.
        ASSERT_TRUE(file.resize(qint64(100) << 20));
        file.close();
        try {
            // Only the name is passed, so the size has to be checked by the function itself; the
            // message is the one parseProfile() gives for data over the limit.
            readProfileFile(file.fileName());
            ADD_FAILURE() << "no error";
        } catch (const ProfileFileError& error) {
            EXPECT_EQ(error.message(), u"Файл слишком большой для конфигурации"_s);
        }
        // A file that cannot be opened gives the same exception type, so callers need only one
        // handler.
        EXPECT_THROW(readProfileFile(dir.filePath(u"missing.cfg"_s)), ProfileFileError);
    }

    // --- planning

    meshtastic::DeviceProfile fullProfile()
    {
        // A profile with nearly everything in it, including parts that an import must leave alone:
        // Bluetooth, the licence flag and remote hardware. The sections are filled in an order
        // that differs from the writing order, so the plan cannot pass by just following it.
        meshtastic::DeviceProfile profile;
        profile.set_long_name("Новая");
        profile.set_short_name("NEW");
        profile.set_is_unmessagable(true);
        profile.set_is_licensed(true);
        meshtastic::LocalConfig* config = profile.mutable_config();
        config->mutable_power()->set_ls_secs(300);
        config->mutable_device()->set_role(meshtastic::Config_DeviceConfig_Role_ROUTER);
        config->mutable_network()->set_wifi_ssid("Дом");
        config->mutable_security()->set_is_managed(true);
        // The region differs from the one in the channel link below, so a test can tell which of
        // the two LoRa settings was written.
        config->mutable_lora()->set_region(meshtastic::Config_LoRaConfig_RegionCode_RU);
        config->mutable_bluetooth()->set_enabled(false);
        meshtastic::LocalModuleConfig* modules = profile.mutable_module_config();
        modules->mutable_telemetry()->set_device_update_interval(600);
        modules->mutable_mqtt()->set_enabled(true);
        modules->mutable_serial()->set_enabled(false);
        modules->mutable_remote_hardware()->set_enabled(true);
        // Three empty modules: being present is what counts for the check against the firmware
        // version.
        modules->mutable_tak();
        modules->mutable_statusmessage();
        modules->mutable_traffic_management();
        profile.set_ringtone("tone");
        profile.set_canned_messages("a|b");
        profile.mutable_fixed_position()->set_latitude_i(1);
        // Two channels with a LoRa part make a link that replaces the radio's channels, the kind
        // the plan can use.
        meshtastic::ChannelSet set;
        set.add_settings()->set_name("Primary");
        set.add_settings()->set_name("Second");
        set.mutable_lora_config()->set_region(meshtastic::Config_LoRaConfig_RegionCode_EU_868);
        profile.set_channel_url(ChannelLink::encode(set).toStdString());
        return profile;
    }

    TEST(PlanProfileTest, ItemsInWritingOrderWithLabels)
    {
        // Equal to the serial module in the file, so no item for it may appear below. MQTT is not
        // given as current, so it counts as changed.
        meshtastic::ModuleConfig serial;
        serial.mutable_serial()->set_enabled(false);
        const ProfilePlan plan = planProfile(
            fullProfile(), { { u"serial"_s, serial } }, u"2.8.1"_s, baseUser(), std::nullopt);
        // MQTT is marked for after the commit but keeps its place among the modules here; it is
        // moved only when the plan is applied. Wi-Fi, keys and channels stand at the end.
        EXPECT_EQ(labelsOf(plan),
            u"Владелец: Новая | Устройство | Питание | MQTT (после) | Телеметрия"
            u" | Статус | Управление движением | Рингтон | Сохраненные сообщения"
            u" | Фиксированная позиция | Wi-Fi: Дом | Ключи ноды и админ-доступ"
            u" | Каналы (2) и LoRa"_s);
        // Remote hardware is not listed here although the file has it: it is left out silently,
        // while TAK is named to the user.
        EXPECT_EQ(plan.skipped, QStringList { u"TAK — не поддерживается прошивкой"_s });

        // The owner keeps the radio's names where the file has none, takes the file's flag.
        const meshtastic::User owner = plan.items.at(0).messages.at(0).set_owner();
        EXPECT_EQ(owner.long_name(), u"Новая"_s.toStdString());
        EXPECT_TRUE(owner.is_unmessagable());
        // Eight channel slots, then the file's own LoRa section.
        const ProfileItem& channels = plan.items.last();
        ASSERT_EQ(channels.messages.size(), 9);
        // The link says EU_868 and the file's own section RU; the section wins.
        EXPECT_EQ(channels.messages.at(8).set_config().lora().region(),
            meshtastic::Config_LoRaConfig_RegionCode_RU);
        // The link fills slots 0 and 1. The other six are written as disabled, so that no old
        // channel of the radio is left behind.
        EXPECT_EQ(channels.messages.at(7).set_channel().role(), meshtastic::Channel_Role_DISABLED);

        // Bluetooth and the licence flag are never written.
        for (const ProfileItem& item : plan.items) {
            for (const meshtastic::AdminMessage& message : item.messages)
                EXPECT_FALSE(message.set_config().has_bluetooth());
        }
        // A section is listed once however many items it has; "modules" alone covers four of them
        // here.
        EXPECT_EQ(plan.sections(),
            (QSet<ProfileSection> { ProfileSection::owner, ProfileSection::device,
                ProfileSection::modules, ProfileSection::personalization,
                ProfileSection::fixedPosition, ProfileSection::network, ProfileSection::security,
                ProfileSection::channels }));
        // The order of the asked sections does not matter: network is named first, yet the owner
        // stays in front as in the plan.
        EXPECT_EQ(labelsOf(ProfilePlan {
                      plan.selected({ ProfileSection::network, ProfileSection::owner }) }),
            u"Владелец: Новая | Wi-Fi: Дом"_s);
        // A file without anything gives nothing to do.
        EXPECT_TRUE(planProfile({}, {}, QString(), baseUser(), std::nullopt).items.isEmpty());
    }

    TEST(PlanProfileTest, ModuleSupportFollowsTheFirmware)
    {
        struct Case {
            QString firmware;
            QStringList skipped;
        };
        // At 2.7.19 the status module is still refused, at 2.7.20 it is allowed, and a suffix such
        // as ".abc" does not disturb the comparison. An unknown version skips nothing for its
        // number, which leaves only TAK.
        const Case cases[] = {
            // In the field order of the file's modules.
            { u"2.7.19"_s,
                { u"Статус — нужна прошивка 2.7.20+"_s,
                    u"Управление движением — нужна прошивка 2.8+"_s,
                    u"TAK — не поддерживается прошивкой"_s } },
            { u"2.7.20.abc"_s,
                { u"Управление движением — нужна прошивка 2.8+"_s,
                    u"TAK — не поддерживается прошивкой"_s } },
            { QString(), { u"TAK — не поддерживается прошивкой"_s } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.firmware.toStdString());
            const ProfilePlan plan
                = planProfile(fullProfile(), {}, c.firmware, baseUser(), std::nullopt);
            EXPECT_EQ(plan.skipped, c.skipped);
        }
    }

    TEST(PlanProfileTest, EqualMqttAndSerialGiveNoItem)
    {
        // The current modules are copied from the profile itself, so there is nothing to change in
        // either of them.
        const meshtastic::DeviceProfile profile = fullProfile();
        meshtastic::ModuleConfig mqtt;
        *mqtt.mutable_mqtt() = profile.module_config().mqtt();
        meshtastic::ModuleConfig serial;
        *serial.mutable_serial() = profile.module_config().serial();
        const QMap<QString, meshtastic::ModuleConfig> same { { u"mqtt"_s, mqtt },
            { u"serial"_s, serial } };
        const ProfilePlan plan = planProfile(profile, same, QString(), baseUser(), std::nullopt);
        for (const ProfileItem& item : plan.items) {
            EXPECT_NE(item.label, u"MQTT"_s);
            EXPECT_NE(item.label, u"Серийный порт"_s);
            // With both gone, no item is left that has to wait for the commit.
            EXPECT_FALSE(item.afterCommit);
        }

        // One differing field is enough: the radio now has an address that the file lacks, so the
        // MQTT item comes back.
        mqtt.mutable_mqtt()->set_address("broker.example");
        const ProfilePlan different = planProfile(profile,
            { { u"mqtt"_s, mqtt }, { u"serial"_s, serial } }, QString(), baseUser(), std::nullopt);
        const auto it = std::find_if(different.items.cbegin(), different.items.cend(),
            [](const ProfileItem& item) { return item.label == u"MQTT"_s; });
        // Checked with ASSERT because the iterator is dereferenced right after.
        ASSERT_NE(it, different.items.cend());
        EXPECT_TRUE(it->afterCommit);
    }

    TEST(PlanProfileTest, ChannelLinkThatCannotBeUsedLeavesTheLoraItem)
    {
        meshtastic::ChannelSet set;
        set.add_settings()->set_name("Extra");
        struct Case {
            const char* name;
            std::string url;
        };
        // Four ways for a link to be of no use: it only adds channels, it cannot be decoded, it
        // has no LoRa part, or it has more channels than the eight slots.
        const Case cases[] = {
            { "add-only", ChannelLink::encode(set, true).toStdString() },
            { "broken", "https://example.org/e/#%%%" },
            { "no LoRa in the link", ChannelLink::encode(set).toStdString() },
            { "too many channels",
                [] {
                    meshtastic::ChannelSet many;
                    for (int i = 0; i < 9; ++i)
                        many.add_settings()->set_name("c" + std::to_string(i));
                    // The LoRa part is there so that the nine channels are the only thing wrong
                    // with this link.
                    many.mutable_lora_config();
                    return ChannelLink::encode(many).toStdString();
                }() },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            meshtastic::DeviceProfile profile;
            profile.set_channel_url(c.url);
            // The bad link alone gives no item and no exception; the rest of a profile must not
            // suffer from it.
            EXPECT_TRUE(
                planProfile(profile, {}, QString(), baseUser(), std::nullopt).items.isEmpty());
            // Now the profile has a LoRa section of its own. With a usable link it would be the
            // last message of the channel item, so here it needs an item to itself.
            profile.mutable_config()->mutable_lora()->set_region(
                meshtastic::Config_LoRaConfig_RegionCode_EU_433);
            const ProfilePlan plan = planProfile(profile, {}, QString(), baseUser(), std::nullopt);
            EXPECT_EQ(labelsOf(plan), u"LoRa: EU_433"_s);
            ASSERT_EQ(plan.items.first().messages.size(), 1);
        }
    }

    // --- security

    meshtastic::Config_SecurityConfig keys(const char* privateKey, const char* publicKey,
        std::initializer_list<const char*> adminKeys, bool managed = false)
    {
        // Readable text takes the place of key bytes, so a mismatch shows at once whose key was
        // used. An empty string stands for a missing key.
        meshtastic::Config_SecurityConfig security;
        security.set_private_key(privateKey);
        security.set_public_key(publicKey);
        for (const char* key : adminKeys)
            security.add_admin_key(key);
        security.set_is_managed(managed);
        return security;
    }

    TEST(MergeSecurityTest, EmptyPrivateKeyKeepsTheRadiosKeyPair)
    {
        // The radio has a full pair and one admin key; in the cases below they either stay or are
        // replaced.
        const meshtastic::Config_SecurityConfig radio
            = keys("RADIO-PRIV", "RADIO-PUB", { "ADMIN" });
        struct Case {
            const char* name;
            meshtastic::Config_SecurityConfig file;
            std::optional<meshtastic::Config_SecurityConfig> current;
            std::string privateKey;
            std::string publicKey;
            std::vector<std::string> admin;
        };
        // The private key decides. If the file has one, the pair is taken from the file; if not,
        // the radio's pair stays, because a public key from elsewhere would not match it. If the
        // radio's private key is not known either, both go out empty rather than half a pair.
        // Empty admin keys do not count, so { "", "" } keeps "ADMIN".
        const Case cases[] = {
            { "no keys in the file", keys("", "", {}, true), radio, "RADIO-PRIV", "RADIO-PUB",
                { "ADMIN" } },
            // The node's own export: public key present, private key stripped.
            { "own export", keys("", "OLD-PUB", { "", "" }), radio, "RADIO-PRIV", "RADIO-PUB",
                { "ADMIN" } },
            { "a full key pair", keys("FILE-PRIV", "FILE-PUB", { "FILE-ADMIN" }), radio,
                "FILE-PRIV", "FILE-PUB", { "FILE-ADMIN" } },
            { "no radio settings", keys("FILE-PRIV", "FILE-PUB", {}), std::nullopt, "FILE-PRIV",
                "FILE-PUB", {} },
            // Nothing to keep the pair with: neither key goes out.
            { "own export, radio unknown", keys("", "OLD-PUB", {}), std::nullopt, "", "", {} },
            { "radio without its private key", keys("", "OLD-PUB", {}), keys("", "RADIO-PUB", {}),
                "", "", {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const meshtastic::Config_SecurityConfig merged = mergeSecurity(c.file, c.current);
            EXPECT_EQ(merged.private_key(), c.privateKey);
            EXPECT_EQ(merged.public_key(), c.publicKey);
            // The repeated field is copied into a vector so that it can be compared with the
            // expected list in one step.
            EXPECT_EQ(
                std::vector<std::string>(merged.admin_key().begin(), merged.admin_key().end()),
                c.admin);
            // The flags follow the file in every case; only keys are ever taken from the radio.
            // The first case has the flag on in the file and off on the radio.
            EXPECT_EQ(merged.is_managed(), c.file.is_managed());
        }
    }

    TEST(MergeSecurityTest, LabelSaysWhetherTheKeysStay)
    {
        const meshtastic::Config_SecurityConfig radio = keys("RADIO-PRIV", "RADIO-PUB", {});
        struct Case {
            const char* name;
            meshtastic::Config_SecurityConfig file;
            std::optional<meshtastic::Config_SecurityConfig> current;
            QString label;
        };
        // The label promises that the keys stay only when the file has no private key and the
        // radio's is known. A public key alone changes nothing, and with an unknown radio the
        // label names the keys, since there is no pair to keep.
        const Case cases[] = {
            { "without keys", keys("", "", {}), radio,
                u"Админ-доступ и флаги (ключи ноды сохранятся)"_s },
            { "own export", keys("", "PUB", {}), radio,
                u"Админ-доступ и флаги (ключи ноды сохранятся)"_s },
            { "with keys", keys("PRIV", "PUB", {}), radio, u"Ключи ноды и админ-доступ"_s },
            { "radio unknown", keys("", "", {}), std::nullopt, u"Ключи ноды и админ-доступ"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            meshtastic::DeviceProfile profile;
            *profile.mutable_config()->mutable_security() = c.file;
            const ProfilePlan plan = planProfile(profile, {}, QString(), baseUser(), c.current);
            // The profile holds nothing but the security section, so the single item must be that
            // one; ASSERT guards the first() calls below.
            ASSERT_EQ(plan.items.size(), 1);
            EXPECT_EQ(plan.items.first().label, c.label);
            EXPECT_EQ(plan.items.first().section, ProfileSection::security);
        }
    }

} // namespace
} // namespace korvane
