/*
 * Takes a snapshot of one message and of what may be done with it, then runs the chosen action
 * from that snapshot. open() fills the state, the actions check it again before use, and clear()
 * returns it to offering nothing. Reactions and replies reach the feed by message id, a retry
 * hands the stored row to the sender, and copies need only the snapshot.
 */
#include "features/chat/message_menu_model.h"

#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/preference_providers.h"
#include "app/provider_container.h"
#include "data/mesh/message_meta.h"
#include "data/mesh/message_sender.h"
#include "data/mesh/recent_reactions.h"
#include "features/chat/chat_feed_model.h"
#include "features/chat/message_bubbles.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace korvane {

MessageMenuModel::MessageMenuModel(QObject* parent)
    : QObject(parent)
{
}

void MessageMenuModel::setFeed(ChatFeedModel* feed)
{
    if (feed == m_feed)
        return;
    m_feed = feed;
    Q_EMIT feedChanged();
    // The snapshot came from the previous feed; if kept, its message id would be used on the new
    // one.
    clear();
}

void MessageMenuModel::clear()
{
    m_message.reset();
    m_reactionsOn = false;
    m_canReply = false;
    m_canRetry = false;
    m_quickReactions.clear();
    m_ids.clear();
    Q_EMIT openedChanged();
}

bool MessageMenuModel::open(qint64 messageId)
{
    ProviderContainer* container = m_feed ? m_feed->container() : nullptr;
    const std::optional<Message> message
        = m_feed ? m_feed->messages()->find(messageId) : std::nullopt;
    if (!container || container->isDisposed() || !message) {
        clear();
        return false;
    }
    m_message = message;
    // Read once: the menu does not follow the link while it is open.
    const bool sendingOn = m_feed->canWrite() && container->read(canSendProvider);
    m_reactionsOn = sendingOn && canAnswer(*message);
    // Does not ask canSendProvider, unlike the flags on either side, so a reply stays on offer
    // while sending is off.
    m_canReply = m_feed->canWrite() && canAnswer(*message);
    m_canRetry = sendingOn && isRetryable(*message);
    // The qualified name reaches the free function; unqualified, the member of the same name would
    // hide it.
    m_quickReactions
        = m_reactionsOn ? korvane::quickReactions(container->read(recentReactionsProvider)) : QStringList();
    m_ids.clear();
    for (const auto& [label, value] : messageIds(*message))
        m_ids.append(QVariantMap { { u"label"_s, label }, { u"value"_s, value } });
    Q_EMIT openedChanged();
    return true;
}

void MessageMenuModel::react(const QString& emoji)
{
    if (m_feed && m_message && m_reactionsOn)
        m_feed->react(m_message->id(), emoji);
}

void MessageMenuModel::reply()
{
    if (m_feed && m_message && m_canReply)
        m_feed->replyTo(m_message->id());
}

void MessageMenuModel::copyText()
{
    if (m_message)
        copy(m_message->body());
}

void MessageMenuModel::copyId(int index)
{
    // After clear() the list is empty, so any index fails here and nothing is copied.
    if (index >= 0 && index < m_ids.size())
        copy(m_ids.at(index).toMap().value(u"value"_s).toString());
}

void MessageMenuModel::copy(const QString& text)
{
    if (Clipboard::setText(text))
        Toasts::instance()->success(u"Скопировано"_s);
}

void MessageMenuModel::retry()
{
    ProviderContainer* container = m_feed ? m_feed->container() : nullptr;
    if (!m_message || !m_canRetry || !container || container->isDisposed())
        return;
    // The sender and the row go into the coroutine as by-value parameters, so both outlive this
    // method and a later clear() of the menu.
    const std::shared_ptr<MessageSender> sender = container->read(messageSenderProvider);
    // Not waited for: the row's delivery state shows how the new attempt ends. A refusal (the
    // peer can no longer be written to) leaves the row as it was, still offering the retry.
    [](std::shared_ptr<MessageSender> owner, Message row) -> QCoro::Task<void> {
        // Nothing awaits the outer task, so an exception from the call or the await ends here.
        try {
            auto retrying = owner->retry(std::move(row));
            co_await std::move(retrying);
        } catch (...) {
        }
    }(sender, *m_message);
}

} // namespace korvane
