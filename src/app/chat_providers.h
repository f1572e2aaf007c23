#pragma once

// What the chat screens watch, keyed by chat id (see ChatTarget): the chat list (radio channels,
// channel keys known only from stored messages, direct conversations), each feed with its limit,
// read marker, unread count and jump target, the total unread count of the shell's badge, the
// drafts of the run, the search, the word filter and the sender of texts. Every database-backed
// provider follows the node database in use and starts again at a switch; feed limits, jump
// targets and drafts live in memory for the run and survive a switch.

#include "app/async_value.h"
#include "app/chat_channel.h"
#include "app/chat_search_actions.h"
#include "app/conversation.h"
#include "app/provider.h"
#include "app/provider_family.h"
#include "data/database/channels_table.h"
#include "data/database/feed_filter.h"
#include "data/database/feed_range.h"
#include "data/database/messages_table.h"
#include "data/database/nodes_table.h"
#include "data/mesh/message_filter.h"

#include "korvane_app_export.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvane {

class ChatTarget;
class MessageSender;
class ProviderContainer;

// How many of the newest messages a feed shows at first.
inline constexpr int initialFeedLimit = 100;
// Messages a jump loads beyond the one it goes to.
inline constexpr int jumpFeedContext = 50;
// The preset name while the radio's LoRa configuration is not cached.
KORVANE_APP_EXPORT QString defaultPresetName();

// Whether chats show the rows known only from the mirror: the mirror's active flag
// (mirrorActiveProvider); tests may set it directly.
extern KORVANE_APP_EXPORT const Provider<bool> chatMirrorActiveProvider;

// The stored channels by slot.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QList<MeshChannel>>> channelsProvider;
// The display name of the own modem preset from the cached "config.lora"; "LongFast" without it.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QString>> presetNameProvider;
// The distinct channel keys of visible broadcast messages.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QStringList>> _messageChannelKeysProvider;
// The hidden channel keys ("chat.hiddenChannels").
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QSet<QString>>> hiddenChannelsProvider;
// The channel list (ChatChannel::list); loading and failing with the stored channels.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QList<ChatChannel>>> chatChannelsProvider;
// Direct conversations, most recently active first.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QList<Conversation>>> conversationsProvider;
// The names of the conversations' peers, by number (AppDatabase::watchNodeNamesIn: number,
// names, public key and unmessagable flag): every node while the mirror is active, otherwise
// those on the radio (as nodesProvider). Follows only those nodes and what the chat screens show
// of them, so the chat list neither reads the whole node table after each write to it nor hears
// of a peer's new signal, battery or last heard time.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QList<Node>>> conversationPeersProvider;
// What an open chat shows of the nodes (AppDatabase::watchNodeNames: names, public keys, the
// unmessagable and ignored flags), for every node while the mirror is active, otherwise for
// those on the radio. A text heard moves its sender's last heard time, which nodesProvider reads
// again for every node and announces; this one stays as it is. Gone with the last chat that
// follows it.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<QList<Node>>> nodeNamesProvider;

// How many of the newest messages a chat's feed shows while it follows them; starts at 100 and
// grows (raiseFeedLimit).
extern KORVANE_APP_EXPORT const ProviderFamily<QString, int> feedLimitProvider;
// The range of a chat's feed while it does not follow the newest messages (FeedWindow): new
// messages stay out of it. None at first, and again after every switch of node database or of
// the mirror's rows, whose keys a range belongs to: the feed then follows the newest messages.
extern KORVANE_APP_EXPORT const ProviderFamily<QString, std::optional<FeedRange>> feedRangeProvider;
// The read of a chat's feed, newest first: its range, or its newest rows up to its limit. A page
// of the newest rows counts as having older ones when it is full.
extern KORVANE_APP_EXPORT const ProviderFamily<QString, AsyncValue<FeedPage>> feedPageProvider;
// What a page of feedPageProvider was read from: the node database's file and, for a channel,
// whether the rows only the mirror reported are in it.
KORVANE_APP_EXPORT QString feedSourceOf(
    const QString& databasePath, const ChatTarget& target, bool includeMirror);
// Whether a page read from `source` (feedSourceOf) came from the database file at
// `databasePath`, with or without the mirror's rows.
KORVANE_APP_EXPORT bool isFeedSourceIn(const QString& source, const QString& databasePath);
// The rows of feedPageProvider alone.
extern KORVANE_APP_EXPORT const ProviderFamily<QString, AsyncValue<QList<Message>>>
    feedMessagesProvider;
// The read marker of a chat on the radio in use: the marker its node database keeps
// (saveReadMark) or, where that is older or missing, the one every radio shared before
// (the chat's read key in the application database), or the one just saved when that is later;
// none when none is a valid time. Loading until both stored ones are read, again after a switch
// of node database. Changes only when the marker does: the stored marker catching up with the
// one saved is no change.
extern KORVANE_APP_EXPORT const ProviderFamily<QString, AsyncValue<std::optional<QDateTime>>>
    feedReadProvider;
// The read marker last saved for a chat on the radio in use, from the moment the feed saves it
// (ChatFeedModel::markSeen): feedReadProvider, and the unread counts with it, take a text the
// reader saw as read at once, not only once the write is stored and read back, so a text that
// comes into an open chat at its newest never shows as unread beside it. None at first, again
// after every switch of node database, and after a write that failed.
extern KORVANE_APP_EXPORT const ProviderFamily<QString, std::optional<QDateTime>>
    savedReadMarkProvider;
// A chat on a screen (ChatFeedModel), in front of the user or in a window the user is away from,
// as its unread count needs to know it.
struct ChatOnScreen {
    // The newest row the screen has taken in while it follows the chat's newest messages: the
    // texts stored after it are on their way there, to count as read once they show, or as
    // unread below what shows. None while the screen holds other rows.
    std::optional<QDateTime> followedUpTo;

    bool operator==(const ChatOnScreen&) const = default;
};
// The chat's screen; none while no screen shows the chat, and again after every switch of node
// database.
extern KORVANE_APP_EXPORT const ProviderFamily<QString, std::optional<ChatOnScreen>>
    chatOnScreenProvider;
// Received messages of a chat after its read marker, those on their way to the screen that
// follows the chat (chatOnScreenProvider) left out; loading until the marker is known. While a
// screen shows the chat and few of its texts are unread, their times are read with the count,
// so that the marker the screen moves on, and the rows it takes in, are counted at once;
// otherwise the count keeps its value until the database is read again for the new marker (every
// chat's count is read again after each text, and only the chat read needs the times). Loading
// again after a switch of node database.
extern KORVANE_APP_EXPORT const ProviderFamily<QString, AsyncValue<qint64>> unreadCountProvider;
// The unread counts of every listed channel and conversation added up; a count that is loading
// or failed adds nothing.
extern KORVANE_APP_EXPORT const Provider<qint64> totalUnreadProvider;
// Whether any direct message went from or to a node.
extern KORVANE_APP_EXPORT const ProviderFamily<quint32, AsyncValue<bool>> hasDirectChatProvider;
// The packet id the feed of a chat should scroll to; none at first.
extern KORVANE_APP_EXPORT const ProviderFamily<QString, std::optional<qint64>> chatJumpProvider;

// The drafts of the run by chat id; never stored.
using ChatDrafts = QHash<QString, QString>;
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<ChatDrafts>> chatDraftsProvider;
// Where each chat's message list stood, keyed by "feed:" and the chat id: the distance from
// the newest end in logical pixels. Kept for the run, never stored.
using ScrollOffsets = QHash<QString, double>;
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<ScrollOffsets>> scrollOffsetsProvider;
extern KORVANE_APP_EXPORT const Provider<ChatSearchActions> chatSearchProvider;
// The word filter: on with "messages.filter.on", words from "messages.filter.words".
extern KORVANE_APP_EXPORT const Provider<MessageFilter> messageFilterProvider;
// The sender of texts over the node database in use and the radio session; a new one at every
// node database switch.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<MessageSender>> messageSenderProvider;

// The one-shot feed selection of a chat.
KORVANE_APP_EXPORT FeedFilter feedFilterOf(const ChatTarget& target, bool includeMirror);

// Sets the feed limit of `chatId` to `limit` when that is larger; never lowers it.
KORVANE_APP_EXPORT void raiseFeedLimit(
    ProviderContainer& container, const QString& chatId, int limit);

// Makes the feed of `chatId` hold `message` and sets the chat's jump target to it: the newest
// messages down to it, plus 50, when that many fit a feed's first load; otherwise a range of 50
// messages either side of it. Database failures reach the caller.
KORVANE_APP_EXPORT QCoro::Task<void> jumpToMessage(
    ProviderContainer& container, QString chatId, Message message);
// The messages of the chat (the newest 5,000, reactions left out) holding every word of `text`.
KORVANE_APP_EXPORT QCoro::Task<QList<Message>> searchFeed(
    ProviderContainer& container, QString chatId, QString text);
// Puts `reaction` first among the recent reactions and waits for the setting to be stored.
KORVANE_APP_EXPORT QCoro::Task<void> rememberReaction(
    ProviderContainer& container, QString reaction);

} // namespace korvane
