#include "features/chat/chat_list_model.h"

#include "app/chat_providers.h"
#include "app/chat_target.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/proto/mesh.h"
#include "core/radio/journal.h"
#include "data/database/app_database.h"
#include "data/mesh/direct_block.h"
#include "features/chat/chat_page.h"
#include "ui/kit/toasts.h"

#include <QCoroFuture>
#include <QQmlEngine>

#include <set>

using namespace Qt::StringLiterals;

namespace korvane {

ChatListModel::ChatListModel(QObject* parent)
    : QObject(parent)
{
}

ChatListModel::ChatListModel(ProviderContainer& container, QObject* parent)
    : QObject(parent)
{
    attach(container);
}

ChatListModel::~ChatListModel() = default;

void ChatListModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ChatListModel::attach(ProviderContainer& container)
{
    m_container = &container;
    m_channelsSubscription = container.listen(
        chatChannelsProvider,
        [this](const AsyncValue<QList<ChatChannel>>& channels) {
            m_channelList = channels;
            refresh();
            Q_EMIT stateChanged();
        },
        true);
    // A failed conversation or node list shows as an empty one.
    m_conversationsSubscription = container.listen(
        conversationsProvider,
        [this](const AsyncValue<QList<Conversation>>& conversations) {
            m_conversationList = conversations.valueOr({});
            refresh();
            Q_EMIT stateChanged();
        },
        true);
    m_nodesSubscription = container.listen(
        conversationPeersProvider,
        [this](const AsyncValue<QList<Node>>& nodes) {
            m_nodes.clear();
            for (const Node& node : nodes.valueOr({}))
                m_nodes.insert(quint32(node.num()), node);
            refresh();
        },
        true);
    m_totalSubscription = container.listen(
        totalUnreadProvider,
        [this](const qint64& total) {
            if (total == m_totalUnread)
                return;
            m_totalUnread = total;
            Q_EMIT totalUnreadChanged();
        },
        true);
}

bool ChatListModel::isLoading() const
{
    return !m_channelList.hasValue() && !m_channelList.hasError();
}

bool ChatListModel::isEmpty() const
{
    return m_channelList.hasValue() && m_channels.rows().isEmpty()
        && m_conversations.rows().isEmpty();
}

QString ChatListModel::channelSubtitle(const ChatChannel& channel)
{
    if (!channel.index)
        return u"только из зеркала"_s;
    if (channel.primary)
        return u"основной"_s;
    return u"канал "_s + QString::number(*channel.index);
}

QString ChatListModel::conversationSubtitle(const Conversation& conversation)
{
    const QString& body = conversation.newest.body();
    return conversation.newest.isOutgoing() ? u"Вы: "_s + body : body;
}

void ChatListModel::refresh()
{
    // While the channel list is loading or failed the page shows no list at all.
    const QList<ChatChannel> channelList = m_channelList.valueOr({});
    const QList<Conversation> conversationList
        = m_channelList.hasValue() ? m_conversationList : QList<Conversation>();
    QStringList chatIds;
    for (const ChatChannel& channel : channelList)
        chatIds << channel.key;
    for (const Conversation& conversation : conversationList)
        chatIds << ChatTarget::direct(conversation.peer).chatId();
    followUnread(chatIds);

    QList<ChatRowModel::Row> channels;
    for (const ChatChannel& channel : channelList) {
        ChatRowModel::Row row;
        row.chatId = channel.key;
        row.title = channel.title;
        row.subtitle = channelSubtitle(channel);
        row.unread = m_unread.value(channel.key);
        row.channelIndex = channel.index;
        row.primary = channel.primary;
        channels << row;
    }
    QList<ChatRowModel::Row> direct;
    for (const Conversation& conversation : conversationList) {
        const QString chatId = ChatTarget::direct(conversation.peer).chatId();
        const auto found = m_nodes.constFind(conversation.peer);
        const std::optional<Node> node
            = found == m_nodes.constEnd() ? std::nullopt : std::optional<Node>(*found);
        const QString longName = node ? node->longName() : QString();
        ChatRowModel::Row row;
        row.chatId = chatId;
        row.title = longName.isEmpty() ? proto::nodeIdString(conversation.peer) : longName;
        row.subtitle = conversationSubtitle(conversation);
        row.unread = m_unread.value(chatId);
        row.direct = true;
        row.peer = conversation.peer;
        row.shortName = node ? node->shortName() : QString();
        row.encrypted = !directBlock(node).has_value();
        direct << row;
    }
    const bool wasEmpty = isEmpty();
    m_channels.setRows(channels);
    m_conversations.setRows(direct);
    if (wasEmpty != isEmpty())
        Q_EMIT stateChanged();
}

void ChatListModel::followUnread(const QStringList& chatIds)
{
    if (!m_container || m_container->isDisposed())
        return;
    const std::set<QString> wanted(chatIds.begin(), chatIds.end());
    for (auto it = m_unreadSubscriptions.begin(); it != m_unreadSubscriptions.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        m_unread.remove(it->first);
        it = m_unreadSubscriptions.erase(it);
    }
    for (const QString& chatId : wanted) {
        if (m_unreadSubscriptions.contains(chatId))
            continue;
        // A count that is loading or failed shows as none, as the badge does. Only the chat's own
        // row shows it: after a node database switch the counts of every chat arrive one by one,
        // and building the whole list again for each of them took time in the square of the
        // number of chats.
        auto onCount = [this, chatId](const AsyncValue<qint64>& count) {
            const qint64 value = count.valueOr(0);
            if (m_unread.value(chatId) == value)
                return;
            m_unread.insert(chatId, value);
            bool shown = m_channels.setUnread(chatId, value);
            shown = m_conversations.setUnread(chatId, value) || shown;
            if (!shown)
                refresh();
        };
        m_unreadSubscriptions.emplace(
            chatId, m_container->listen(unreadCountProvider(chatId), onCount));
        const qint64 now = m_container->read(unreadCountProvider(chatId)).valueOr(0);
        if (now != 0)
            m_unread.insert(chatId, now);
    }
}

void ChatListModel::setActionError(const QString& text)
{
    // A failed hide or delete is told every time, also when it fails the same way again.
    if (!text.isEmpty()) {
        Toasts::instance()->error(text);
        if (m_container && !m_container->isDisposed())
            m_container->read(journalProvider)->add(JournalKind::error, text);
    }
    if (text == m_actionError)
        return;
    m_actionError = text;
    Q_EMIT actionErrorChanged();
}

QString ChatListModel::location(const QString& chatId) { return ChatPage::location(chatId); }

void ChatListModel::hideChannel(const QString& chatId) { hideChannelTask(chatId); }

void ChatListModel::deleteDirect(const QString& chatId) { deleteDirectTask(chatId); }

QCoro::Task<void> ChatListModel::hideChannelTask(QString chatId)
{
    const std::optional<ChatRowModel::Row> row = m_channels.find(chatId);
    // Radio channels stay listed whatever is hidden; hiding one would only delete its messages.
    if (!row || !row->isMirrorOnly() || !m_container || m_container->isDisposed())
        co_return;
    const QPointer<ChatListModel> guard(this);
    const std::shared_ptr<AppDatabase> db = m_container->read(databaseProvider);
    QString failure;
    try {
        auto hiding = db->hideChannel(chatId);
        co_await hiding;
    } catch (...) {
        failure = u"Канал не скрыт: "_s + errorMessage(std::current_exception());
    }
    if (guard)
        setActionError(failure);
}

QCoro::Task<void> ChatListModel::deleteDirectTask(QString chatId)
{
    const std::optional<ChatRowModel::Row> row = m_conversations.find(chatId);
    if (!row || !m_container || m_container->isDisposed())
        co_return;
    const QPointer<ChatListModel> guard(this);
    const std::shared_ptr<AppDatabase> db = m_container->read(databaseProvider);
    QString failure;
    try {
        auto deleting = db->deleteDirectChat(row->peer);
        co_await deleting;
    } catch (...) {
        failure = u"Переписка не удалена: "_s + errorMessage(std::current_exception());
    }
    if (guard)
        setActionError(failure);
}

} // namespace korvane
