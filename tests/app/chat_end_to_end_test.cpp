// The chat providers fed by a fake radio over the real framing and the application's own packet
// writer: what the radio sends becomes the chat list, the conversations and the unread counts,
// and a text sent after the radio changed goes to the new radio and into its own database.

#include "app_fixture.h"

#include "app/chat_providers.h"
#include "app/chat_target.h"
#include "app/radio_handler.h"
#include "app/settings_access.h"
#include "app/shell/shell_model.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "data/mesh/message_sender.h"
#include "mirror/mirror_ingest.h"

#include "data/nodedb/node_db_files.h"
#include "support/fake_radio.h"
#include "support/task_runner.h"

#include "meshtastic/channel.pb.h"
#include "meshtastic/config.pb.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeNode;
    using test::FakeRadio;
    using test::resultOf;
    using test::waitUntil;

    constexpr quint32 radioA = 0x1234abcd;
    constexpr quint32 radioB = 0x0badcafe;
    constexpr quint32 broadcast = 0xFFFFFFFF;
    // Two nodes heard by radio A.
    constexpr quint32 peerX = 0x10000001;
    constexpr quint32 peerY = 0x10000002;
    // The instant the radio's receive times count from (seconds since the epoch).
    constexpr quint32 start = 1767268800;

    QDateTime at(quint32 offset) { return QDateTime::fromSecsSinceEpoch(start + offset, Qt::UTC); }

    meshtastic::Channel channel(int index, meshtastic::Channel::Role role, const QString& name)
    {
        meshtastic::Channel result;
        result.set_index(index);
        result.set_role(role);
        result.mutable_settings()->set_name(name.toStdString());
        return result;
    }

    meshtastic::FromRadio channelRecord(meshtastic::Channel record)
    {
        meshtastic::FromRadio message;
        *message.mutable_channel() = std::move(record);
        return message;
    }

    meshtastic::Config preset(meshtastic::Config::LoRaConfig::ModemPreset modemPreset)
    {
        meshtastic::Config config;
        config.mutable_lora()->set_use_preset(true);
        config.mutable_lora()->set_modem_preset(modemPreset);
        config.mutable_lora()->set_region(meshtastic::Config::LoRaConfig::EU_868);
        return config;
    }

    // A text the radio heard: `id` from `from` to `to` on slot `slot`, received `offset` seconds
    // after start.
    meshtastic::FromRadio text(
        quint32 id, quint32 from, quint32 to, quint32 slot, quint32 offset, const QString& body)
    {
        meshtastic::FromRadio message;
        meshtastic::MeshPacket* packet = message.mutable_packet();
        packet->set_id(id);
        packet->set_from(from);
        packet->set_to(to);
        packet->set_channel(slot);
        packet->set_rx_time(start + offset);
        packet->mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
        packet->mutable_decoded()->set_payload(body.toStdString());
        return message;
    }

    QStringList keysOf(const QList<ChatChannel>& channels)
    {
        QStringList keys;
        for (const ChatChannel& entry : channels)
            keys << entry.key;
        return keys;
    }

    QList<quint32> peersOf(const QList<Conversation>& conversations)
    {
        QList<quint32> peers;
        for (const Conversation& conversation : conversations)
            peers << conversation.peer;
        return peers;
    }

    class ChatEndToEndTest : public test::AppFixture {
    protected:
        ChatEndToEndTest()
        {
            realWriter = true;
            makeContainer();
            prepare();
        }

        void prepare() { ASSERT_TRUE(test::runTask(prepareNodeDb(*container)).finished); }

        std::shared_ptr<RadioSession> session() { return container->read(radioProvider); }
        RadioHandler& handler() { return *RadioHandler::of(*session()); }

        // Connects the application's session to `radio` and waits until its database is the one
        // in use and everything the radio said has been written.
        void connectTo(FakeRadio& radio)
        {
            const std::shared_ptr<RadioSession> link = session();
            test::startTask(link->connect(radio.target(clock)));
            ASSERT_TRUE(waitUntil([&] {
                return link->state() == RadioState::ready && !handler().isBusy()
                    && active() == radio.node().num();
            }));
            EXPECT_EQ(handler().failures(), 0);
        }

        // The radio sends `messages`; waits until the writer has handled them all.
        void deliver(FakeRadio& radio, const QList<meshtastic::FromRadio>& messages)
        {
            const qint64 expected = handler().handled() + messages.size();
            for (const meshtastic::FromRadio& message : messages)
                radio.send(message);
            ASSERT_TRUE(
                waitUntil([&] { return handler().handled() >= expected && !handler().isBusy(); }));
            EXPECT_EQ(handler().failures(), 0);
        }

        // Keeps `provider` alive for the rest of the test.
        template <class P> void keep(const P& provider)
        {
            subscriptions.push_back(container->listen(provider, [](const auto&) {}));
        }

        // The value of a kept provider once `ready` accepts it (bounded wait; the last value
        // otherwise, for the failure message).
        template <class P, class F> typename P::Value once(const P& provider, F ready)
        {
            waitUntil([&] { return ready(container->read(provider)); });
            return container->read(provider);
        }

        template <class P> qint64 countOnce(const P& provider, qint64 expected)
        {
            return once(provider, [&](const auto& v) {
                return v.hasValue() && v.value() == expected;
            }).valueOr(-1);
        }

        qint64 totalOnce(qint64 expected)
        {
            waitUntil([&] { return container->read(totalUnreadProvider) == expected; });
            return container->read(totalUnreadProvider);
        }

        QStringList channelKeysOnce(const QStringList& expected)
        {
            return keysOf(once(chatChannelsProvider, [&](const auto& v) {
                return v.hasValue() && keysOf(v.value()) == expected;
            }).valueOr({}));
        }

        void markRead(const QString& chatId, const QDateTime& time)
        {
            resultOf(
                saveSetting(*container, readSettingKey(chatId), time.toString(Qt::ISODateWithMs)));
        }

        std::vector<ProviderSubscription> subscriptions;
    };

    // The list follows the radio's slots, its preset and what it renames and disables later;
    // hidden keys drop only the entries that are no radio channel.
    TEST_F(ChatEndToEndTest, ChatListFollowsWhatTheRadioSends)
    {
        FakeNode node = FakeNode::standard(radioA);
        node.channels = { channel(0, meshtastic::Channel::PRIMARY, {}),
            channel(1, meshtastic::Channel::SECONDARY, {}),
            channel(2, meshtastic::Channel::SECONDARY, u"Охота"_s),
            channel(3, meshtastic::Channel::SECONDARY, u"Клуб"_s) };
        for (meshtastic::Config& config : node.configs)
            if (config.has_lora())
                config = preset(meshtastic::Config::LoRaConfig::MEDIUM_FAST);
        FakeRadio radio(node);
        keep(chatChannelsProvider);
        connectTo(radio);

        // The unnamed primary takes the preset's name; the unnamed secondary is not listed.
        const QList<ChatChannel> fromSlots { { u"mediumfast"_s, u"MediumFast"_s, 0, true },
            { u"охота"_s, u"Охота"_s, 2, false }, { u"клуб"_s, u"Клуб"_s, 3, false } };
        EXPECT_EQ(once(chatChannelsProvider,
                      [&](const auto& v) { return v.hasValue() && v.value() == fromSlots; })
                      .valueOr({}),
            fromSlots);

        // Texts on each slot, then slot 2 is renamed and slot 3 switched off: their old keys
        // stay as chats of their own after the radio's slots, in text order.
        deliver(radio,
            { text(1, peerX, broadcast, 0, 10, u"всем"_s), text(2, peerX, broadcast, 2, 11, u"а"_s),
                text(3, peerY, broadcast, 3, 12, u"б"_s), text(4, peerY, broadcast, 1, 13, u"в"_s),
                channelRecord(channel(2, meshtastic::Channel::SECONDARY, u"Рыбалка"_s)),
                channelRecord(channel(3, meshtastic::Channel::DISABLED, u"Клуб"_s)) });
        const QList<ChatChannel> renamed { { u"mediumfast"_s, u"MediumFast"_s, 0, true },
            { u"рыбалка"_s, u"Рыбалка"_s, 2, false }, { u"клуб"_s, u"клуб"_s, std::nullopt, false },
            { u"охота"_s, u"охота"_s, std::nullopt, false } };
        EXPECT_EQ(once(chatChannelsProvider,
                      [&](const auto& v) { return v.hasValue() && v.value() == renamed; })
                      .valueOr({}),
            renamed);

        // Hiding the primary's key leaves the radio channel listed; a hidden old key goes.
        resultOf(database()->hideChannel(u"клуб"_s));
        resultOf(database()->hideChannel(u"mediumfast"_s));
        EXPECT_EQ(channelKeysOnce({ u"mediumfast"_s, u"рыбалка"_s, u"охота"_s }),
            QStringList({ u"mediumfast"_s, u"рыбалка"_s, u"охота"_s }));

        // A new preset renames the primary; the texts under the old preset's key are now a
        // hidden message-only key and stay out.
        meshtastic::FromRadio lora;
        *lora.mutable_config() = preset(meshtastic::Config::LoRaConfig::LONG_SLOW);
        deliver(radio, { lora });
        EXPECT_EQ(channelKeysOnce({ u"longslow"_s, u"рыбалка"_s, u"охота"_s }),
            QStringList({ u"longslow"_s, u"рыбалка"_s, u"охота"_s }));
        EXPECT_EQ(container->read(chatChannelsProvider).value().first().title, u"LongSlow"_s);
    }

    // Direct messages as they arrive reorder the conversations; counts are strictly after the
    // read marker and the shell's badge follows a new message; rows known only from the mirror
    // count nowhere while the mirror is off, until the radio hears them too.
    TEST_F(ChatEndToEndTest, ConversationsUnreadCountsAndMirrorRows)
    {
        FakeRadio radio(FakeNode::standard(radioA));
        keep(chatChannelsProvider);
        keep(conversationsProvider);
        keep(totalUnreadProvider);
        for (const QString& chatId : { u"longfast"_s, u"эфир"_s })
            keep(feedMessagesProvider(chatId));
        connectTo(radio);
        ASSERT_FALSE(container->read(chatMirrorActiveProvider));
        EXPECT_EQ(channelKeysOnce({ u"longfast"_s, u"дача"_s }),
            QStringList({ u"longfast"_s, u"дача"_s }));

        const auto peersOnce = [&](const QList<quint32>& expected) {
            return peersOf(once(conversationsProvider, [&](const auto& v) {
                return v.hasValue() && peersOf(v.value()) == expected;
            }).valueOr({}));
        };
        deliver(radio, { text(10, peerX, radioA, 0, 10, u"x1"_s) });
        EXPECT_EQ(peersOnce({ peerX }), QList<quint32>({ peerX }));
        deliver(radio, { text(20, peerY, radioA, 0, 20, u"y1"_s) });
        EXPECT_EQ(peersOnce({ peerY, peerX }), QList<quint32>({ peerY, peerX }));
        deliver(radio,
            { text(30, peerX, radioA, 0, 30, u"x2"_s), text(15, peerY, broadcast, 0, 15, u"c1"_s),
                text(25, peerY, broadcast, 0, 25, u"c2"_s) });
        EXPECT_EQ(peersOnce({ peerX, peerY }), QList<quint32>({ peerX, peerY }));
        EXPECT_EQ(container->read(conversationsProvider).value().first().newest.packetId(), 30);

        // Markers on the first message of X and of the channel: that message itself is read.
        const QString chatX = ChatTarget::direct(peerX).chatId();
        const QString chatY = ChatTarget::direct(peerY).chatId();
        for (const QString& chatId : { chatX, chatY, u"longfast"_s, u"эфир"_s })
            keep(unreadCountProvider(chatId));
        markRead(chatX, at(10));
        markRead(u"longfast"_s, at(15));
        EXPECT_EQ(countOnce(unreadCountProvider(chatX), 1), 1);
        EXPECT_EQ(countOnce(unreadCountProvider(chatY), 1), 1);
        EXPECT_EQ(countOnce(unreadCountProvider(u"longfast"_s), 1), 1);
        EXPECT_EQ(totalOnce(3), 3);

        ShellModel shell;
        shell.setContainer(container.get());
        EXPECT_EQ(shell.unreadCount(), 3);

        // The mirror reports one text on the radio's channel and one on a channel the radio does
        // not have; with the mirror off neither is seen anywhere. The radio's next direct message
        // is written after them, so once its count is in, every query has seen the mirror's rows.
        MirrorIngest ingest(*database());
        const auto mirrored
            = [](qint64 id, qint64 packetId, const QString& channelName, quint32 offset) {
                  return MirrorMessage { .id = id,
                      .fromId = u"!20000001"_s,
                      .packetId = packetId,
                      .text = u"с зеркала"_s,
                      .channel = channelName,
                      .receivedAt = at(offset) };
              };
        ASSERT_TRUE(test::runTask(ingest.messages({ mirrored(1, 900, u"LongFast"_s, 50),
                                      mirrored(2, 901, u"Эфир"_s, 51) }))
                        .finished);
        deliver(radio, { text(40, peerX, radioA, 0, 40, u"x3"_s) });
        ASSERT_EQ(rowCount(*database(), u"messages"_s), 8);
        EXPECT_EQ(countOnce(unreadCountProvider(chatX), 2), 2);
        EXPECT_EQ(totalOnce(4), 4);
        EXPECT_TRUE(waitUntil([&] { return shell.unreadCount() == 4; }));
        EXPECT_EQ(keysOf(container->read(chatChannelsProvider).value()),
            QStringList({ u"longfast"_s, u"дача"_s }));
        EXPECT_EQ(container->read(feedMessagesProvider(u"longfast"_s)).value().size(), 2);
        EXPECT_EQ(container->read(unreadCountProvider(u"longfast"_s)).value(), 1);

        // The radio hears the mirror's channel text itself: now it counts with the mirror off.
        deliver(radio, { text(900, 0x20000001, broadcast, 0, 52, u"с зеркала"_s) });
        EXPECT_EQ(countOnce(unreadCountProvider(u"longfast"_s), 2), 2);
        EXPECT_EQ(totalOnce(5), 5);
        // The feed is a live query of its own: it runs again after the same write, in its own
        // time (up to its coalescing interval after its last run), so the counts above being in
        // says nothing about it yet.
        EXPECT_EQ(once(feedMessagesProvider(u"longfast"_s),
                      [](const auto& v) { return v.hasValue() && v.value().size() == 3; })
                      .valueOr({})
                      .size(),
            3);

        // The mirror on: the mirror-only channel joins the list, its feed and the total.
        container->set(chatMirrorActiveProvider, true);
        EXPECT_EQ(channelKeysOnce({ u"longfast"_s, u"дача"_s, u"эфир"_s }),
            QStringList({ u"longfast"_s, u"дача"_s, u"эфир"_s }));
        EXPECT_EQ(once(feedMessagesProvider(u"эфир"_s),
                      [](const auto& v) { return v.hasValue() && v.value().size() == 1; })
                      .valueOr({})
                      .size(),
            1);
        EXPECT_EQ(countOnce(unreadCountProvider(u"эфир"_s), 1), 1);
        EXPECT_EQ(totalOnce(6), 6);
        EXPECT_TRUE(waitUntil([&] { return shell.unreadCount() == 6; }));
    }

    // Another radio on the same session: its database takes over, the drafts stay, and the
    // rebuilt sender writes to that radio and stores the text in that radio's database.
    TEST_F(ChatEndToEndTest, TextAfterARadioChangeGoesToTheNewRadio)
    {
        FakeRadio first(FakeNode::standard(radioA));
        keep(messageSenderProvider);
        connectTo(first);
        deliver(first, { text(10, peerX, radioA, 0, 10, u"привет"_s) });
        const std::shared_ptr<AppDatabase> dbA = database();
        ASSERT_EQ(dbA->path(), nodePath(radioA));
        const std::shared_ptr<MessageSender> senderA = container->read(messageSenderProvider);
        const QString chatX = ChatTarget::direct(peerX).chatId();
        container->read(chatDraftsProvider)->insert(chatX, u"недописанное"_s);

        // Radio B knows a peer with a usable key; radio A never heard of it.
        constexpr quint32 peerP = 0x20000005;
        const QByteArray peerKey(32, '\x5a');
        FakeNode nodeB = FakeNode::standard(radioB, u"Mast"_s, u"MAST"_s);
        meshtastic::NodeInfo peer = FakeNode::neighbour(peerP);
        peer.mutable_user()->set_public_key(peerKey.toStdString());
        nodeB.nodes << peer;
        FakeRadio second(nodeB);
        connectTo(second);
        EXPECT_EQ(database()->path(), nodePath(radioB));
        EXPECT_EQ(container->read(chatDraftsProvider)->value(chatX), u"недописанное"_s);

        const std::shared_ptr<MessageSender> senderB = container->read(messageSenderProvider);
        ASSERT_TRUE(senderB);
        EXPECT_NE(senderB, senderA);
        const QString body = u"Привет, P"_s;
        const test::TaskOutcome sent = test::runTask(senderB->sendDirect(peerP, body));
        ASSERT_TRUE(sent.finished);
        EXPECT_EQ(test::errorText(sent), u"<no error>"_s);

        ASSERT_EQ(second.packets().size(), 1);
        const meshtastic::MeshPacket packet = second.packets().first();
        EXPECT_EQ(packet.to(), peerP);
        EXPECT_EQ(packet.channel(), 0u);
        EXPECT_TRUE(packet.want_ack());
        EXPECT_TRUE(packet.pki_encrypted());
        EXPECT_EQ(QByteArray::fromStdString(packet.public_key()), peerKey);
        // The Data message on the wire: portnum (1) TEXT_MESSAGE_APP, payload (2) the UTF-8 text,
        // nothing else.
        const QByteArray utf8 = body.toUtf8();
        const QByteArray data = QByteArray("\x08\x01\x12", 3) + char(utf8.size()) + utf8;
        EXPECT_EQ(test::hexText(proto::toBuffer(packet.decoded())), test::hexText(data));
        EXPECT_TRUE(first.packets().isEmpty());

        const FeedFilter toPeer { .peer = peerP };
        const QList<Message> stored = resultOf(database()->feedForSearch(toPeer));
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first().packetId(), qint64(packet.id()));
        EXPECT_EQ(stored.first().fromNum(), qint64(radioB));
        EXPECT_EQ(stored.first().toNum(), qint64(peerP));
        EXPECT_EQ(stored.first().body(), body);
        EXPECT_TRUE(stored.first().isOutgoing());
        // Radio A's database still holds only what radio A heard.
        EXPECT_TRUE(resultOf(dbA->feedForSearch(toPeer)).isEmpty());
        EXPECT_EQ(rowCount(*dbA, u"messages"_s), 1);
    }

} // namespace
} // namespace korvane
