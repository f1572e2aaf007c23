/*
 * Searches one chat for a text and exposes the outcome as message rows, a hint or an error. A
 * change of chat or query goes through restart(), which raises m_generation and starts the
 * coroutine run(); an answer is shown only while its generation is the newest, so overlapping
 * searches may finish in any order. Nothing is searched before attach() has supplied a container.
 */
#include "features/chat/chat_search_model.h"

#include "app/chat_providers.h"
#include "app/chat_search_actions.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "core/common/error.h"
#include "core/radio/journal.h"

#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace korvane {

ChatSearchModel::ChatSearchModel(QObject* parent)
    : QObject(parent)
{
}

ChatSearchModel::ChatSearchModel(
    ProviderContainer& container, const QString& chatId, QObject* parent)
    : QObject(parent)
    , m_chatId(chatId)
{
    attach(container);
}

ChatSearchModel::~ChatSearchModel() = default;

void ChatSearchModel::componentComplete()
{
    if (m_container)
        return;
    ProviderContainer* container = ProviderContainer::attachedToEngineOf(this);
    if (!container)
        return;
    attach(*container);
    // QML may have set the query before there was a container. restart() then recorded the text in
    // m_searched but left m_busy and m_hasResult false, so the same text is not taken for a repeat
    // and is searched now.
    restart();
}

void ChatSearchModel::attach(ProviderContainer& container)
{
    m_container = &container;
    // Authors are named as the chat's bubbles name them: from what the open chat follows of the
    // nodes, which a text heard does not change (every node row, read again at each text,
    // cost the search page as much as the feed it covers).
    m_nodesSubscription = container.listen(
        nodeNamesProvider,
        [this](const AsyncValue<QList<Node>>& nodes) { m_results.setNodes(nodes.valueOr({})); },
        true);
}

void ChatSearchModel::setChatId(const QString& chatId)
{
    if (chatId == m_chatId)
        return;
    m_chatId = chatId;
    Q_EMIT chatIdChanged();
    // Results of the previous chat are no answer for this one.
    m_searched.clear();
    restart();
}

void ChatSearchModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    restart();
}

QString ChatSearchModel::hint() const
{
    if (m_query.trimmed().size() < minimumQueryLength)
        return u"Введите хотя бы 2 символа"_s;
    // An empty list alone does not mean "nothing found": the search must have finished without an
    // error.
    if (m_hasResult && !m_busy && m_errorText.isEmpty() && m_results.rows().isEmpty())
        return u"Ничего не найдено"_s;
    return {};
}

void ChatSearchModel::restart()
{
    const QString trimmed = m_query.trimmed();
    // Adding a trailing space to a query that is running or answered starts nothing. After a
    // failure both flags are false, so the same text is searched again.
    if (trimmed == m_searched && (m_busy || m_hasResult))
        return;
    m_searched = trimmed;
    // Raised before the length check, so shortening the query also discards the answer of a search
    // still running.
    ++m_generation;
    m_errorText.clear();
    if (trimmed.size() < minimumQueryLength || !m_container || m_container->isDisposed()) {
        m_busy = false;
        m_hasResult = false;
        m_resultQuery.clear();
        m_results.setRows({});
        Q_EMIT stateChanged();
        return;
    }
    m_busy = true;
    Q_EMIT stateChanged();
    run(m_generation, m_chatId, trimmed);
}

// The arguments are taken by value because the coroutine outlives the call and the members may
// change while it waits.
QCoro::Task<void> ChatSearchModel::run(quint64 generation, QString chatId, QString text)
{
    // The model may be destroyed during the wait, so no member may be touched after it until this
    // guard is checked.
    const QPointer<ChatSearchModel> guard(this);
    const ChatSearchActions actions = m_container->read(chatSearchProvider);
    QList<Message> found;
    QString failure;
    try {
        auto searching = actions.search(chatId, text);
        found = co_await std::move(searching);
    } catch (...) {
        failure = u"Поиск не удался: "_s + errorMessage(std::current_exception());
    }
    if (!guard)
        co_return;
    // Every failure is journalled; only the newest search may change what is shown.
    if (!failure.isEmpty() && m_container && !m_container->isDisposed())
        m_container->read(journalProvider)->add(JournalKind::error, failure);
    if (generation != m_generation)
        co_return;
    m_busy = false;
    // After a failure `found` is still empty, so the rows below are cleared and the error stands
    // alone.
    m_errorText = failure;
    m_hasResult = failure.isEmpty();
    m_resultQuery = failure.isEmpty() ? text : QString();
    // One "now" for the whole result list.
    m_results.setNow(m_container ? m_container->read(timeSourceProvider)->now() : QDateTime());
    m_results.setRows(found);
    Q_EMIT stateChanged();
}

// The task is dropped, as it runs on without being held; openTask() turns a failed opening into
// m_errorText.
void ChatSearchModel::open(qint64 messageId) { openTask(messageId); }

QCoro::Task<void> ChatSearchModel::openTask(qint64 messageId)
{
    // The copy lives in the coroutine, so a new search may replace the rows while the opening
    // runs.
    const std::optional<Message> message = m_results.find(messageId);
    if (!message || !m_container || m_container->isDisposed())
        co_return;
    const QPointer<ChatSearchModel> guard(this);
    const ChatSearchActions actions = m_container->read(chatSearchProvider);
    try {
        auto opening = actions.open(m_chatId, *message);
        co_await std::move(opening);
    } catch (...) {
        if (!guard)
            co_return;
        // Only the error text changes; the results stay listed, so another one can be opened.
        m_errorText = u"Сообщение не открыто: "_s + errorMessage(std::current_exception());
        Q_EMIT stateChanged();
    }
}

} // namespace korvane
