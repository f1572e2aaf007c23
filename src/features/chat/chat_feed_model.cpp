#include "features/chat/chat_feed_model.h"

#include "app/chat_channel.h"
#include "app/chat_providers.h"
#include "app/chat_target.h"
#include "app/core_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "core/proto/mesh.h"
#include "core/proto/node_num.h"
#include "data/database/app_database.h"
#include "data/mesh/read_mark.h"

#include <QCoroFuture>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Whether `message` is shown in the feed of `target` (mirror visibility aside).
    bool belongsTo(const ChatTarget& target, const Message& message)
    {
        if (target.isDirect()) {
            const qint64 peer = target.nodeNum();
            return message.toNum() != proto::kBroadcastNum
                && (message.fromNum() == peer || message.toNum() == peer);
        }
        return message.toNum() == proto::kBroadcastNum
            && message.channelKey() == target.channelKey();
    }

} // namespace

ChatFeedModel::ChatFeedModel(QObject* parent)
    : QObject(parent)
{
}

ChatFeedModel::ChatFeedModel(ProviderContainer& container, const QString& chatId, QObject* parent)
    : QObject(parent)
    , m_chatId(chatId)
{
    attach(container);
}

ChatFeedModel::~ChatFeedModel() = default;

void ChatFeedModel::componentComplete()
{
    if (m_container)
        return;
    if (ProviderContainer* container = ProviderContainer::attachedToEngineOf(this))
        attach(*container);
}

void ChatFeedModel::attach(ProviderContainer& container)
{
    m_container = &container;
    subscribe();
}

void ChatFeedModel::setChatId(const QString& chatId)
{
    if (chatId == m_chatId)
        return;
    m_chatId = chatId;
    Q_EMIT chatIdChanged();
    if (m_container)
        subscribe();
}

bool ChatFeedModel::isDirect() const { return ChatTarget::parse(m_chatId).isDirect(); }

void ChatFeedModel::subscribe()
{
    // The previous chat's state goes first, so none of it is shown for the new one.
    m_feedSubscription.reset();
    m_limitSubscription.reset();
    m_readSubscription.reset();
    m_unreadSubscription.reset();
    m_jumpSubscription.reset();
    m_mirrorSubscription.reset();
    m_channelsSubscription.reset();
    m_nodesSubscription.reset();
    m_feed = {};
    m_readMarker.reset();
    m_unread = 0;
    m_mirrorActive = false;
    m_jump.reset();
    m_messages.setRows({});
    setActionError({});
    const bool wasReady = isReady();
    m_entry = Entry::marker;
    m_entryMark.reset();
    m_visitMark.reset();
    m_unreadTimer.reset();
    m_unreadTimedOut = false;
    if (wasReady)
        Q_EMIT readyChanged();

    if (!m_container || m_container->isDisposed() || m_chatId.isEmpty()) {
        m_title.clear();
        Q_EMIT titleChanged();
        Q_EMIT feedChanged();
        Q_EMIT readMarkerChanged();
        Q_EMIT unreadCountChanged();
        Q_EMIT mirrorActiveChanged();
        Q_EMIT jumpChanged();
        Q_EMIT draftChanged();
        return;
    }
    ProviderContainer& container = *m_container;
    const QString chatId = m_chatId;
    const bool direct = isDirect();

    m_limitSubscription = container.listen(
        feedLimitProvider(chatId),
        [this](const int& limit) {
            m_limit = limit;
            Q_EMIT feedChanged();
        },
        true);
    m_feedSubscription = container.listen(
        feedMessagesProvider(chatId),
        [this](const AsyncValue<QList<Message>>& feed) {
            m_feed = feed;
            // A failed re-run keeps the rows it had; a reload keeps them too.
            if (feed.hasValue()) {
                m_messages.setNow(m_container->read(timeSourceProvider)->now());
                m_messages.setRows(feed.value());
            }
            Q_EMIT feedChanged();
            Q_EMIT jumpChanged();
            advanceEntry();
        },
        true);
    m_readSubscription = container.listen(
        feedReadProvider(chatId),
        [this](const AsyncValue<std::optional<QDateTime>>& marker) {
            m_readMarker = marker.valueOr(std::nullopt);
            Q_EMIT readMarkerChanged();
            advanceEntry();
        },
        true);
    m_unreadSubscription = container.listen(
        unreadCountProvider(chatId),
        [this](const AsyncValue<qint64>& count) {
            const qint64 value = count.valueOr(0);
            if (value != m_unread) {
                m_unread = value;
                Q_EMIT unreadCountChanged();
            }
            advanceEntry();
        },
        true);
    m_jumpSubscription = container.listen(
        chatJumpProvider(chatId),
        [this](const std::optional<qint64>& target) {
            m_jump = target;
            Q_EMIT jumpChanged();
        },
        true);
    m_nodesSubscription = container.listen(
        nodesProvider,
        [this](const AsyncValue<QList<Node>>& nodes) {
            m_messages.setNodes(nodes.valueOr({}));
            updateTitle();
        },
        true);
    if (!direct) {
        m_mirrorSubscription = container.listen(
            chatMirrorActiveProvider,
            [this](const bool& active) {
                if (active == m_mirrorActive)
                    return;
                m_mirrorActive = active;
                Q_EMIT mirrorActiveChanged();
            },
            true);
        m_channelsSubscription = container.listen(
            chatChannelsProvider, [this](const AsyncValue<QList<ChatChannel>>&) { updateTitle(); },
            true);
    }
    Q_EMIT mirrorActiveChanged();
    Q_EMIT draftChanged();
    advanceEntry();
}

void ChatFeedModel::advanceEntry()
{
    if (m_entry == Entry::done || !m_container || m_container->isDisposed() || m_chatId.isEmpty())
        return;
    ProviderContainer& container = *m_container;
    if (m_entry == Entry::marker) {
        // A marker that cannot be read counts as none rather than keeping the feed unready.
        const AsyncValue<std::optional<QDateTime>>& marker
            = container.read(feedReadProvider(m_chatId));
        if (!marker.hasValue() && !marker.hasError())
            return;
        m_entryMark = marker.valueOr(std::nullopt);
        m_entry = Entry::unread;
        m_unreadTimer = container.read(timeSourceProvider)->singleShot(unreadWait, [this] {
            m_unreadTimedOut = true;
            advanceEntry();
        });
    }
    if (m_entry == Entry::unread) {
        const AsyncValue<qint64>& unread = container.read(unreadCountProvider(m_chatId));
        if (!unread.hasValue() && !unread.hasError() && !m_unreadTimedOut)
            return;
        m_unreadTimer.reset();
        const qint64 count = m_unreadTimedOut ? 0 : unread.valueOr(0);
        const int wanted = feedLimitForUnread(m_limit, count);
        if (wanted != m_limit) {
            // Set first: raising the limit reports the feed's reload at once.
            m_entry = Entry::feed;
            raiseFeedLimit(container, m_chatId, wanted);
            return;
        }
    } else if (m_entry == Entry::feed) {
        if (m_feed.isLoading())
            return;
    }
    m_entry = Entry::done;
    m_visitMark = m_entryMark;
    Q_EMIT readyChanged();
}

void ChatFeedModel::updateTitle()
{
    QString title;
    if (m_container && !m_container->isDisposed() && !m_chatId.isEmpty()) {
        const ChatTarget target = ChatTarget::parse(m_chatId);
        if (target.isDirect()) {
            for (const Node& node : m_container->read(nodesProvider).valueOr({}))
                if (quint32(node.num()) == target.nodeNum())
                    title = node.longName();
            if (title.isEmpty())
                title = proto::nodeIdString(target.nodeNum());
        } else {
            title = target.channelKey();
            for (const ChatChannel& channel : m_container->read(chatChannelsProvider).valueOr({}))
                if (channel.key == target.channelKey())
                    title = channel.title;
        }
    }
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

bool ChatFeedModel::isLoading() const
{
    return !m_chatId.isEmpty() && !m_feed.hasValue() && !m_feed.hasError();
}

bool ChatFeedModel::canLoadMore() const
{
    return m_feed.hasValue() && m_feed.value().size() >= m_limit;
}

QString ChatFeedModel::draft() const
{
    if (!m_container || m_container->isDisposed() || m_chatId.isEmpty())
        return {};
    return m_container->read(chatDraftsProvider)->value(m_chatId);
}

void ChatFeedModel::setDraft(const QString& text)
{
    if (!m_container || m_container->isDisposed() || m_chatId.isEmpty() || text == draft())
        return;
    const std::shared_ptr<ChatDrafts> drafts = m_container->read(chatDraftsProvider);
    if (text.isEmpty())
        drafts->remove(m_chatId);
    else
        drafts->insert(m_chatId, text);
    Q_EMIT draftChanged();
}

int ChatFeedModel::jumpIndex() const { return m_jump ? m_messages.indexOfPacket(*m_jump) : -1; }

void ChatFeedModel::loadOlder()
{
    if (!m_container || m_container->isDisposed() || !canLoadMore())
        return;
    raiseFeedLimit(*m_container, m_chatId, m_limit + olderStep);
}

void ChatFeedModel::consumeJump()
{
    if (!m_container || m_container->isDisposed() || m_chatId.isEmpty())
        return;
    m_container->set(chatJumpProvider(m_chatId), std::nullopt);
}

void ChatFeedModel::markSeen(const QDateTime& time)
{
    if (!m_container || m_container->isDisposed() || m_chatId.isEmpty() || !time.isValid())
        return;
    const AsyncValue<std::optional<QDateTime>>& stored
        = m_container->read(feedReadProvider(m_chatId));
    if (!stored.hasValue())
        return;
    const std::optional<QDateTime> mark = advanceMark(stored.value(), time);
    if (!mark || mark == stored.value())
        return;
    // Nothing waits for the write: the marker provider reports it.
    saveSetting(*m_container, readSettingKey(m_chatId), mark->toString(Qt::ISODateWithMs));
}

void ChatFeedModel::markSeenFrom(int index)
{
    const std::optional<QDateTime> time = readUpTo(m_messages.rows(), index);
    if (time)
        markSeen(*time);
}

void ChatFeedModel::jumpTo(qint64 messageId) { jumpToTask(messageId); }

QCoro::Task<void> ChatFeedModel::jumpToTask(qint64 messageId)
{
    if (!m_container || m_container->isDisposed() || m_chatId.isEmpty())
        co_return;
    const QPointer<ChatFeedModel> guard(this);
    const QPointer<ProviderContainer> container(m_container);
    const QString chatId = m_chatId;
    QString failure;
    try {
        std::optional<Message> message = m_messages.find(messageId);
        if (!message) {
            const std::shared_ptr<AppDatabase> db = container->read(databaseProvider);
            auto reading = db->messagesAfter(messageId - 1, 1);
            const QList<Message> rows = co_await reading;
            if (!rows.isEmpty() && rows.first().id() == messageId)
                message = rows.first();
        }
        if (!guard || !container || container->isDisposed() || chatId != m_chatId || !message
            || !belongsTo(ChatTarget::parse(chatId), *message))
            co_return;
        auto jumping = jumpToMessage(*container, chatId, *message);
        co_await jumping;
    } catch (...) {
        failure = u"Не удалось перейти к сообщению: "_s + errorMessage(std::current_exception());
    }
    if (guard && chatId == m_chatId)
        setActionError(failure);
}

void ChatFeedModel::setActionError(const QString& text)
{
    if (text == m_actionError)
        return;
    m_actionError = text;
    Q_EMIT actionErrorChanged();
}

} // namespace korvane
