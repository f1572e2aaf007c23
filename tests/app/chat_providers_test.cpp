#include "app/app_setting_keys.h"
#include "app/chat_providers.h"
#include "app/chat_target.h"
#include "app/node_db_actions.h"
#include "app/settings_access.h"
#include "app/shell/shell_model.h"
#include "core/proto/message_codec.h"
#include "data/database/batch.h"
#include "data/mesh/message_sender.h"
#include "data/mesh/recent_reactions.h"

#include "app_fixture.h"

#include "support/task_runner.h"

#include "meshtastic/channel.pb.h"
#include "meshtastic/config.pb.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::resultOf;

    constexpr qint64 broadcast = 0xFFFFFFFF;
    constexpr qint64 ownNum = 1000;

    QDateTime base() { return QDateTime(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC); }

    // One stored message of the fixtures.
    struct Row {
        qint64 packetId;
        qint64 from;
        qint64 to;
        QString key = {};
        bool outgoing = false;
        bool heardOnRadio = true;
        QString body = u"привет"_s;
        bool emoji = false;
    };

    meshtastic::Channel channel(int index, const char* name, meshtastic::Channel::Role role)
    {
        meshtastic::Channel result;
        result.set_index(index);
        result.set_role(role);
        result.mutable_settings()->set_name(name);
        return result;
    }

    class ChatProvidersTest : public test::AppFixture {
    protected:
        void prepare() { ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished); }
        void switchTo(quint32 nodeNum)
        {
            ASSERT_TRUE(test::runTask(switchNodeDb(*container, nodeNum)).finished);
        }

        // Stores the rows in one transaction; each is received `packetId` seconds after base().
        void store(const std::vector<Row>& rows)
        {
            Batch batch;
            for (const Row& row : rows)
                batch.insert(MessagesTable(),
                    MessagesCompanion::insert(row.packetId, row.from, row.to, row.body,
                        base().addSecs(row.packetId),
                        { .channelKey = row.key,
                            .isOutgoing = row.outgoing,
                            .heardOnRadio = row.heardOnRadio,
                            .heardOnMirror = !row.heardOnRadio }));
            resultOf(database()->database().batch(std::move(batch)));
        }

        // The value of a stream provider once `ready` accepts it (bounded wait).
        template <class P>
        auto settled(
            const P& provider,
            std::function<bool(const typename P::Value&)> ready
            = [](const typename P::Value& v) { return v.hasValue() && !v.isLoading(); })
        {
            ProviderSubscription keep = container->listen(provider, [](const auto&) {});
            EXPECT_TRUE(test::waitUntil([&] { return ready(container->read(provider)); }))
                << container->read(provider).errorText().toStdString();
            return container->read(provider);
        }

        qint64 settledTotal(qint64 expected)
        {
            ProviderSubscription keep = container->listen(totalUnreadProvider, [](qint64) {});
            test::waitUntil([&] { return container->read(totalUnreadProvider) == expected; });
            return container->read(totalUnreadProvider);
        }
    };

    TEST(ChatChannelTest, ListsRadioChannelsThenExtraKeys)
    {
        const auto row = [](qint64 index, const QString& name, qint64 role) {
            return MeshChannel({ .index = index, .name = name, .role = role });
        };
        const QList<MeshChannel> channels { row(0, {}, 1), row(1, u"Dm:7"_s, 2), row(2, {}, 2),
            row(3, u"Off"_s, 0), row(4, u"Охота"_s, 2) };
        const QList<ChatChannel> list = ChatChannel::list(channels, u"MediumFast"_s,
            { u"zeta"_s, u"охота"_s, u"alpha"_s, u"hidden"_s, u"mediumfast"_s },
            { u"hidden"_s, u"охота"_s });
        const QList<ChatChannel> expected { { u"mediumfast"_s, u"MediumFast"_s, 0, true },
            { u"dm:7"_s, u"Dm:7"_s, 1, false }, { u"охота"_s, u"Охота"_s, 4, false },
            { u"alpha"_s, u"alpha"_s, std::nullopt, false },
            { u"zeta"_s, u"zeta"_s, std::nullopt, false } };
        EXPECT_EQ(list, expected);
        // A radio channel named like a direct chat keys that chat; it is the user's own name.
        EXPECT_TRUE(ChatTarget::parse(list[1].key).isDirect());
    }

    TEST(ConversationTest, PeersInOrderOfTheirNewestMessage)
    {
        const auto message = [](qint64 packetId, qint64 from, qint64 to, bool outgoing) {
            return Message(
                { .packetId = packetId, .fromNum = from, .toNum = to, .isOutgoing = outgoing });
        };
        const QList<Conversation> conversations
            = Conversation::fromDirect({ message(9, ownNum, 7, true), message(8, 5, ownNum, false),
                message(7, 7, ownNum, false), message(6, ownNum, 5, true) });
        ASSERT_EQ(conversations.size(), 2);
        EXPECT_EQ(conversations[0].peer, 7u);
        EXPECT_EQ(conversations[0].newest.packetId(), 9);
        EXPECT_EQ(conversations[1].peer, 5u);
        EXPECT_EQ(conversations[1].newest.packetId(), 8);
    }

    TEST_F(ChatProvidersTest, ChannelListFollowsChannelsPresetMessagesAndHiddenKeys)
    {
        prepare();
        auto list = settled(chatChannelsProvider);
        EXPECT_TRUE(list.value().isEmpty());

        meshtastic::Config lora;
        lora.mutable_lora()->set_modem_preset(meshtastic::Config_LoRaConfig::MEDIUM_FAST);
        lora.mutable_lora()->set_use_preset(true);
        resultOf(
            database()->storeChannels({ channel(0, "", meshtastic::Channel::PRIMARY),
                                          channel(1, "", meshtastic::Channel::SECONDARY),
                                          channel(2, "Семья", meshtastic::Channel::SECONDARY) },
                AppDatabase::ConfigRow(u"config.lora"_s, proto::toBuffer(lora))));
        store({ { 1, 5, broadcast, u"семья"_s }, { 2, 5, broadcast, u"туризм"_s },
            { 3, 5, broadcast, u"эфир"_s, false, false } });
        resultOf(database()->hideChannel(u"семья"_s));

        const auto keys = [](const QList<ChatChannel>& channels) {
            QStringList result;
            for (const ChatChannel& c : channels)
                result << c.key;
            return result;
        };
        const QStringList expected { u"mediumfast"_s, u"семья"_s, u"туризм"_s };
        list = settled(chatChannelsProvider,
            [&](const auto& v) { return v.hasValue() && keys(v.value()) == expected; });
        EXPECT_EQ(list.value()[0].title, u"MediumFast"_s);

        // The mirror-only key shows once the mirror is active.
        container->set(chatMirrorActiveProvider, true);
        list = settled(chatChannelsProvider,
            [&](const auto& v) { return v.hasValue() && keys(v.value()).size() == 4; });
        EXPECT_EQ(keys(list.value()).last(), u"эфир"_s);
    }

    TEST_F(ChatProvidersTest, ConversationsAndDirectPresence)
    {
        prepare();
        store({ { 1, 7, ownNum }, { 2, ownNum, 5, {}, true }, { 3, 7, broadcast, u"x"_s },
            { 4, 9, ownNum } });
        const auto conversations = settled(conversationsProvider);
        ASSERT_EQ(conversations.value().size(), 3);
        EXPECT_EQ(conversations.value()[0].peer, 9u);
        EXPECT_EQ(conversations.value()[1].peer, 5u);
        EXPECT_EQ(conversations.value()[2].peer, 7u);
        EXPECT_TRUE(settled(hasDirectChatProvider(5)).value());
        EXPECT_FALSE(settled(hasDirectChatProvider(6)).value());
    }

    // The chat list names its conversations from the rows of their peers alone: nodes without
    // a conversation are not read, and a node known only from the mirror is left out while the
    // mirror is off, as in the node list.
    TEST_F(ChatProvidersTest, ConversationPeersAreTheRowsOfThePeersOnly)
    {
        prepare();
        Batch nodes;
        for (const qint64 num : { 5, 7, 9, 11 })
            nodes.insert(NodesTable(),
                NodesCompanion { .num = num, .longName = u"Нода %1"_s.arg(num), .onRadio = true });
        nodes.insert(NodesTable(), NodesCompanion { .num = 13, .onMirror = true });
        resultOf(database()->database().batch(std::move(nodes)));
        store({ { 1, 7, ownNum }, { 2, 13, ownNum }, { 3, 11, broadcast, u"x"_s } });

        const auto nums = [](const AsyncValue<QList<Node>>& value) {
            QList<qint64> result;
            for (const Node& node : value.valueOr({}))
                result << node.num();
            return result;
        };
        auto peers = settled(conversationPeersProvider, [&](const auto& v) {
            return v.hasValue() && !v.isLoading() && nums(v) == QList<qint64> { 7 };
        });
        EXPECT_EQ(peers.value().first().longName(), u"Нода 7"_s);

        store({ { 4, ownNum, 9, {}, true } });
        peers = settled(conversationPeersProvider, [&](const auto& v) {
            return v.hasValue() && nums(v) == QList<qint64> { 7, 9 };
        });
        EXPECT_EQ(nums(peers), (QList<qint64> { 7, 9 }));
    }

    TEST_F(ChatProvidersTest, FeedsAndUnreadCountsHideMirrorRowsWhileTheMirrorIsOff)
    {
        prepare();
        store({ { 1, 5, broadcast, u"longfast"_s }, { 2, 5, broadcast, u"longfast"_s },
            { 3, 5, broadcast, u"longfast"_s, false, false },
            { 4, ownNum, broadcast, u"longfast"_s, true }, { 5, 7, ownNum }, { 6, 7, ownNum } });
        resultOf(saveSetting(*container, readSettingKey(u"longfast"_s),
            base().addSecs(1).toString(Qt::ISODateWithMs)));

        EXPECT_EQ(settled(feedMessagesProvider(u"longfast"_s)).value().size(), 3);
        // Strictly after the marker: the row at the marker is read, the own one never counts.
        EXPECT_EQ(settled(unreadCountProvider(u"longfast"_s)).value(), 1);
        EXPECT_EQ(settled(unreadCountProvider(u"dm:7"_s)).value(), 2);
        EXPECT_EQ(settledTotal(3), 3);

        container->set(chatMirrorActiveProvider, true);
        EXPECT_EQ(settled(feedMessagesProvider(u"longfast"_s),
                      [](const auto& v) { return v.hasValue() && v.value().size() == 4; })
                      .value()
                      .size(),
            4);
        EXPECT_EQ(settled(unreadCountProvider(u"longfast"_s),
                      [](const auto& v) { return v.hasValue() && v.value() == 2; })
                      .value(),
            2);
        EXPECT_EQ(settledTotal(4), 4);

        // A new message moves the total, and the shell's badge with it.
        ShellModel shell;
        shell.setContainer(container.get());
        EXPECT_EQ(shell.unreadCount(), 4);
        store({ { 7, 8, ownNum } });
        EXPECT_EQ(settledTotal(5), 5);
        EXPECT_EQ(shell.unreadCount(), 5);
    }

    // The total listens to each chat's count: a count that changes moves it by its difference,
    // and only a change of the listed chats builds it over every chat again (after a node
    // database switch the counts of hundreds of chats arrive one by one).
    TEST_F(ChatProvidersTest, TotalUnreadFollowsEachCountWithoutBeingBuiltAgain)
    {
        prepare();
        store({ { 1, 5, broadcast, u"longfast"_s }, { 2, 5, broadcast, u"longfast"_s },
            { 3, 7, ownNum }, { 4, 9, ownNum } });
        EXPECT_EQ(settledTotal(4), 4);
        const ProviderNode& total = totalUnreadProvider.nodeIn(*container);
        const quint64 built = total.generation();

        struct Step {
            const char* name;
            QString chatId;
            qint64 readUpTo;
            qint64 total;
        };
        const Step steps[] = {
            { "a direct chat read", u"dm:7"_s, 3, 3 },
            { "a channel half read", u"longfast"_s, 1, 2 },
            { "the channel read", u"longfast"_s, 2, 1 },
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            resultOf(saveSetting(*container, readSettingKey(step.chatId),
                base().addSecs(step.readUpTo).toString(Qt::ISODateWithMs)));
            EXPECT_EQ(settledTotal(step.total), step.total);
            EXPECT_EQ(total.generation(), built);
        }

        // A new conversation is a new chat to count.
        store({ { 5, 11, ownNum }, { 6, 11, ownNum } });
        EXPECT_EQ(settledTotal(3), 3);
        EXPECT_GT(total.generation(), built);
    }

    TEST_F(ChatProvidersTest, UnreadCountWaitsForTheMarker)
    {
        prepare();
        ProviderSubscription keep
            = container->listen(unreadCountProvider(u"dm:7"_s), [](const auto&) {});
        // Built before the marker's first read finished: still loading, no count.
        EXPECT_TRUE(container->read(feedReadProvider(u"dm:7"_s)).isLoading());
        EXPECT_FALSE(container->read(unreadCountProvider(u"dm:7"_s)).hasValue());
        EXPECT_EQ(settled(unreadCountProvider(u"dm:7"_s)).value(), 0);
        // A marker that is not a time is no marker.
        resultOf(saveSetting(*container, readSettingKey(u"dm:7"_s), u"вчера"_s));
        store({ { 1, 7, ownNum } });
        EXPECT_EQ(settled(unreadCountProvider(u"dm:7"_s),
                      [](const auto& v) { return v.hasValue() && v.value() == 1; })
                      .value(),
            1);
        EXPECT_EQ(container->read(feedReadProvider(u"dm:7"_s)).value(), std::nullopt);
    }

    // The count of a chat on screen follows the marker at once, from the texts' times the last
    // read listed, and leaves out the texts on their way to the screen that follows the chat; it
    // never goes back to loading (nor reads 0) while a new read is made, also when too many are
    // unread to list.
    TEST_F(ChatProvidersTest, UnreadCountFollowsTheMarkerAtOnceAndKeepsItsValue)
    {
        prepare();
        const QString chat = u"longfast"_s;
        const auto at = [](qint64 seconds) { return base().addSecs(seconds); };
        std::vector<Row> rows;
        for (qint64 id = 1; id <= 5; ++id)
            rows.push_back({ id, 5, broadcast, chat });
        store(rows);
        container->set(chatOnScreenProvider(chat), ChatOnScreen {});
        const auto followedUpTo = [&](qint64 seconds) {
            container->set(
                chatOnScreenProvider(chat), ChatOnScreen { .followedUpTo = at(seconds) });
        };
        QList<AsyncValue<qint64>> seen;
        ProviderSubscription keep = container->listen(
            unreadCountProvider(chat), [&seen](const AsyncValue<qint64>& v) { seen.append(v); });
        const auto counted = [this, &chat](qint64 expected) {
            return settled(unreadCountProvider(chat), [expected](const auto& v) {
                return v.hasValue() && v.value() == expected;
            }).value();
        };
        const auto now = [this, &chat] { return container->read(unreadCountProvider(chat)); };
        ASSERT_EQ(counted(5), 5);
        seen.clear();

        // Each step is counted at once, before anything is read again.
        const struct {
            const char* name;
            std::function<void()> act;
            qint64 count;
        } steps[] = {
            { "the marker moves on", [&] { container->set(savedReadMarkProvider(chat), at(3)); },
                2 },
            { "the screen follows up to the fourth", [&] { followedUpTo(4); }, 1 },
            { "the marker passes it", [&] { container->set(savedReadMarkProvider(chat), at(4)); },
                0 },
            { "the screen takes in the fifth", [&] { followedUpTo(5); }, 1 },
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            step.act();
            EXPECT_TRUE(now().hasValue() && !now().isLoading());
            EXPECT_EQ(now().valueOr(-1), step.count);
            EXPECT_EQ(counted(step.count), step.count);
        }

        // Texts stored after the screen's newest row are on their way to it: not counted.
        store({ { 6, 5, broadcast, chat }, { 7, 5, broadcast, chat } });
        followedUpTo(6);
        EXPECT_EQ(counted(2), 2);
        container->set(chatOnScreenProvider(chat), ChatOnScreen {});
        EXPECT_EQ(now().valueOr(-1), 3);
        for (const AsyncValue<qint64>& value : seen) {
            EXPECT_TRUE(value.hasValue() && !value.isLoading());
            EXPECT_LE(value.valueOr(-1), 3);
        }

        // Too many to list: a marker that moves keeps the count until it is read again.
        rows.clear();
        for (qint64 id = 100; id < 100 + UnreadTally::listedLimit + 50; ++id)
            rows.push_back({ id, 5, broadcast, chat });
        store(rows);
        const qint64 all = 3 + UnreadTally::listedLimit + 50;
        ASSERT_EQ(counted(all), all);
        seen.clear();
        container->set(savedReadMarkProvider(chat), at(110));
        EXPECT_EQ(now().valueOr(-1), all);
        const qint64 after = UnreadTally::listedLimit + 39;
        EXPECT_EQ(counted(after), after);
        // A marker taken back (its write failed): the stored one counts again, once it is read.
        container->set(savedReadMarkProvider(chat), std::nullopt);
        EXPECT_EQ(now().valueOr(-1), after);
        EXPECT_EQ(counted(all + 4), all + 4);
        for (const AsyncValue<qint64>& value : seen)
            EXPECT_TRUE(value.hasValue() && !value.isLoading());
    }

    // Each radio keeps the read state of its own texts: a chat's marker is stored in the node
    // database of the radio in use. The marker every radio shared before (in the application
    // database) stands for each radio until that radio stores a later one of its own, and a
    // copy the split of the earlier single database left in the node file, older than the
    // shared one, does not take it back. No count is ever made against another radio's marker,
    // not even for a moment at a switch.
    TEST_F(ChatProvidersTest, EachRadioKeepsTheReadMarksOfItsOwnTexts)
    {
        constexpr quint32 radioA = 0xA1;
        constexpr quint32 radioB = 0xB2;
        const auto at = [](qint64 seconds) { return base().addSecs(seconds); };
        const QString channel = u"longfast"_s;
        const QString direct = u"dm:7"_s;
        prepare();
        // Ten texts on LongFast and two from node 7 each: A's at 1-10 s and 21-22 s, B's at
        // 101-110 s and 121-122 s.
        switchTo(radioA);
        std::vector<Row> rows;
        for (qint64 id = 1; id <= 10; ++id)
            rows.push_back({ id, 5, broadcast, channel });
        rows.push_back({ 21, 7, ownNum });
        rows.push_back({ 22, 7, ownNum });
        store(rows);
        // The split of the earlier single database left a copy of the settings in A's file: a
        // direct marker that the shared one has moved past since.
        resultOf(
            database()->database().execute(u"INSERT INTO app_settings (key, value) VALUES (?, ?)"_s,
                { readSettingKey(direct), at(0).toString(Qt::ISODateWithMs) }));
        switchTo(radioB);
        for (Row& row : rows)
            row.packetId += 100;
        store(rows);
        resultOf(appDb()->setSetting(readSettingKey(channel), at(5).toString(Qt::ISODateWithMs)));
        resultOf(appDb()->setSetting(readSettingKey(direct), at(21).toString(Qt::ISODateWithMs)));

        // Every count and marker the chats deliver, to find one made against a wrong marker.
        struct Seen {
            QList<qint64> counts;
            QList<std::optional<QDateTime>> marks;
        };
        QHash<QString, Seen> seen;
        std::vector<ProviderSubscription> keep;
        for (const QString& chatId : { channel, direct }) {
            keep.push_back(container->listen(
                unreadCountProvider(chatId), [&seen, chatId](const AsyncValue<qint64>& count) {
                    if (count.hasValue())
                        seen[chatId].counts.append(count.value());
                }));
            keep.push_back(container->listen(feedReadProvider(chatId),
                [&seen, chatId](const AsyncValue<std::optional<QDateTime>>& mark) {
                    if (mark.hasValue())
                        seen[chatId].marks.append(mark.value());
                }));
        }

        struct Chat {
            qint64 mark;
            qint64 unread;
        };
        const struct {
            const char* name;
            std::function<void()> act;
            Chat channel;
            Chat direct;
        } steps[] = {
            { "B in use: the shared markers stand for it", [] {}, { 5, 10 }, { 21, 2 } },
            // Not to its newest: counted against B's marker, A's texts would all be read (0),
            // which must differ from B's count.
            { "B reads its LongFast up to its eighth text",
                [&] { resultOf(saveReadMark(*container, channel, at(108))); }, { 108, 2 },
                { 21, 2 } },
            { "A in use: B's marker moved nothing of A's texts", [&] { switchTo(radioA); },
                { 5, 5 }, { 21, 1 } },
            { "A reads its direct chat",
                [&] { resultOf(saveReadMark(*container, direct, at(22))); }, { 5, 5 }, { 22, 0 } },
            { "B in use again: its own LongFast marker, the shared direct one",
                [&] { switchTo(radioB); }, { 108, 2 }, { 21, 2 } },
        };
        std::optional<std::pair<Chat, Chat>> before;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            seen.clear();
            step.act();
            const struct {
                QString chatId;
                Chat expected;
                Chat earlier;
            } chats[] = {
                { channel, step.channel, before ? before->first : step.channel },
                { direct, step.direct, before ? before->second : step.direct },
            };
            for (const auto& chat : chats) {
                SCOPED_TRACE(chat.chatId.toStdString());
                const qint64 unread = chat.expected.unread;
                EXPECT_EQ(settled(unreadCountProvider(chat.chatId),
                              [unread](const auto& v) {
                                  return v.hasValue() && !v.isLoading() && v.value() == unread;
                              })
                              .value(),
                    unread);
                EXPECT_EQ(
                    container->read(feedReadProvider(chat.chatId)).value(), at(chat.expected.mark));
                // On the way only the marker before and the one after, and the counts of each.
                for (const qint64 count : seen[chat.chatId].counts)
                    EXPECT_TRUE(count == chat.earlier.unread || count == unread) << count;
                for (const std::optional<QDateTime>& mark : seen[chat.chatId].marks)
                    EXPECT_TRUE(mark == at(chat.earlier.mark) || mark == at(chat.expected.mark))
                        << (mark ? mark->toString(Qt::ISODateWithMs).toStdString() : "none");
            }
            before = std::pair(step.channel, step.direct);
        }

        // The shared markers were never written again; B's own is in B's file.
        EXPECT_EQ(resultOf(appDb()->getSetting(readSettingKey(channel))),
            at(5).toString(Qt::ISODateWithMs));
        EXPECT_EQ(resultOf(appDb()->getSetting(readSettingKey(direct))),
            at(21).toString(Qt::ISODateWithMs));
        EXPECT_EQ(resultOf(database()->readMark(readSettingKey(channel))),
            at(108).toString(Qt::ISODateWithMs));
        EXPECT_EQ(resultOf(database()->readMark(readSettingKey(direct))), std::nullopt);
    }

    TEST_F(ChatProvidersTest, JumpGrowsTheFeedAndLimitsNeverShrink)
    {
        prepare();
        std::vector<Row> rows;
        for (qint64 id = 1; id <= 600; ++id)
            rows.push_back({ id, 5, broadcast, u"longfast"_s });
        store(rows);
        EXPECT_EQ(container->read(feedLimitProvider(u"longfast"_s)), initialFeedLimit);
        EXPECT_EQ(settled(feedMessagesProvider(u"longfast"_s)).value().size(), 100);
        const auto jump = [&](qint64 packetId) {
            // Stored in order: the row id is the packet id.
            const Message target({ .id = packetId,
                .packetId = packetId,
                .channelKey = u"longfast"_s,
                .rxTime = base().addSecs(packetId) });
            ASSERT_TRUE(test::runTask(jumpToMessage(*container, u"longfast"_s, target)).finished);
            EXPECT_EQ(
                container->read(chatJumpProvider(u"longfast"_s)), std::optional<qint64>(packetId));
        };
        const auto packets = [&](qsizetype count) {
            const QList<Message> feed
                = settled(feedMessagesProvider(u"longfast"_s), [count](const auto& v) {
                      return v.hasValue() && v.value().size() == count;
                  }).value();
            return std::pair(feed.constFirst().packetId(), feed.constLast().packetId());
        };

        // The message 480 back from the newest: 481 messages at or after it would be too many
        // for a feed; the 50 messages either side of it are loaded instead.
        jump(120);
        EXPECT_EQ(container->read(feedLimitProvider(u"longfast"_s)), initialFeedLimit);
        EXPECT_TRUE(container->read(feedRangeProvider(u"longfast"_s)));
        EXPECT_EQ(packets(101), std::pair(qint64(170), qint64(70)));

        // 101 back: the newest messages down to it, plus 50; the range goes.
        jump(500);
        EXPECT_EQ(container->read(feedLimitProvider(u"longfast"_s)), 151);
        EXPECT_FALSE(container->read(feedRangeProvider(u"longfast"_s)));
        EXPECT_EQ(packets(151), std::pair(qint64(600), qint64(450)));

        raiseFeedLimit(*container, u"longfast"_s, 150);
        EXPECT_EQ(container->read(feedLimitProvider(u"longfast"_s)), 151);
    }

    TEST_F(ChatProvidersTest, SearchReadsAtMostFiveThousandWithoutReactions)
    {
        prepare();
        std::vector<Row> rows;
        for (qint64 id = 1; id <= 5100; ++id)
            rows.push_back(
                { id, 7, ownNum, {}, false, true, id % 2 ? u"Рыбалка завтра"_s : u"погода"_s });
        store(rows);
        // A reaction is no message to find.
        resultOf(database()->database().execute(
            u"UPDATE \"messages\" SET \"emoji\" = 1 WHERE \"packet_id\" = 5099"_s));
        QList<Message> found;
        ASSERT_TRUE(test::runTask(
            test::storeResult(searchFeed(*container, u"dm:7"_s, u"РЫБАЛКА"_s), &found))
                        .finished);
        // The newest 5,000 rows that are no reaction are 100..5100 without 5099: 2,499 odd ones
        // hold the word.
        EXPECT_EQ(found.size(), 2499);
        EXPECT_TRUE(std::none_of(
            found.begin(), found.end(), [](const Message& m) { return m.packetId() == 5099; }));
        EXPECT_EQ(found.first().packetId(), 5097);

        QList<Message> viaActions;
        const ChatSearchActions actions = container->read(chatSearchProvider);
        ASSERT_TRUE(
            test::runTask(test::storeResult(actions.search(u"dm:7"_s, u"погода"_s), &viaActions))
                .finished);
        EXPECT_EQ(viaActions.size(), 2501);
    }

    TEST_F(ChatProvidersTest, DraftsSurviveASwitchAndTheSenderIsRebuilt)
    {
        prepare();
        container->read(chatDraftsProvider)->insert(u"dm:7"_s, u"черновик"_s);
        const std::shared_ptr<MessageSender> before = container->read(messageSenderProvider);
        ASSERT_TRUE(before);
        switchTo(5);
        EXPECT_EQ(container->read(chatDraftsProvider)->value(u"dm:7"_s), u"черновик"_s);
        const std::shared_ptr<MessageSender> after = container->read(messageSenderProvider);
        ASSERT_TRUE(after);
        EXPECT_NE(after, before);
        // Not connected: the sender refuses before anything is stored.
        const test::TaskOutcome refused = test::runTask(after->sendDirect(7, u"привет"_s));
        EXPECT_TRUE(refused.finished);
        EXPECT_TRUE(refused.error);
        EXPECT_EQ(rowCount(*database(), u"messages"_s), 0);
    }

    TEST_F(ChatProvidersTest, RememberedReactionGoesFirstAndFilterFollowsSettings)
    {
        prepare();
        resultOf(saveSetting(*container, AppSettingKeys::chatRecentReactions(), u"[\"🔥\"]"_s));
        ASSERT_TRUE(test::runTask(rememberReaction(*container, u"👍"_s)).finished);
        EXPECT_EQ(parseRecentReactions(
                      resultOf(database()->getSetting(AppSettingKeys::chatRecentReactions()))),
            QStringList({ u"👍"_s, u"🔥"_s }));

        ProviderSubscription keep = container->listen(messageFilterProvider, [](const auto&) {});
        resultOf(saveSetting(*container, AppSettingKeys::messagesFilterWords(), u"[\"спам\"]"_s));
        resultOf(saveSetting(*container, AppSettingKeys::messagesFilterOn(), u"true"_s));
        ASSERT_TRUE(test::waitUntil(
            [&] { return container->read(messageFilterProvider).hides(u"это спам"_s); }));
        EXPECT_EQ(container->read(messageFilterProvider).words(), QStringList({ u"спам"_s }));
    }

} // namespace
} // namespace korvane
