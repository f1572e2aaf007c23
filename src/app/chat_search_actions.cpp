/*
 * Each action first resolves the held container, then awaits a free coroutine that does the work
 * and passes its result or exception on.
 */
#include "app/chat_search_actions.h"

#include "app/chat_providers.h"
#include "app/provider_container.h"
#include "core/common/error.h"

using namespace Qt::StringLiterals;

namespace korvane {

namespace {
    ProviderContainer& held(const QPointer<ProviderContainer>& container)
    {
        // QPointer reads null once the container is destroyed; isDisposed catches one that still
        // exists. Thrown inside a coroutine, the error surfaces when the caller awaits the task.
        if (!container || container->isDisposed())
            throw Error(u"поиск недоступен: приложение завершает работу"_s);
        return *container;
    }
} // namespace

ChatSearchActions::ChatSearchActions(ProviderContainer* container)
    : m_container(container)
{
}

QCoro::Task<void> ChatSearchActions::open(QString chatId, Message message) const
{
    auto jump = jumpToMessage(held(m_container), std::move(chatId), std::move(message));
    co_await std::move(jump);
}

QCoro::Task<QList<Message>> ChatSearchActions::search(QString chatId, QString text) const
{
    auto searching = searchFeed(held(m_container), std::move(chatId), std::move(text));
    co_return co_await std::move(searching);
}

} // namespace korvane
