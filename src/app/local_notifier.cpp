#include "app/local_notifier.h"

#include "core/common/error.h"
#include "core/platform/platform_error.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {

LocalNotifier::LocalNotifier(NotificationService* service, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_clock(clock)
{
}

LocalNotifier::~LocalNotifier() = default;

QString LocalNotifier::noServiceText() { return u"Уведомления недоступны на этом компьютере"_s; }

QCoro::Task<void> LocalNotifier::init()
{
    if (m_initialised)
        co_return;
    m_initialised = true;
    if (!m_service)
        throw PlatformError(noServiceText());
    if (!m_service->isAvailable())
        throw PlatformError(m_service->unavailableText());
    connect(m_service, &NotificationService::tapped, this, [this](const QString& payload) {
        if (payload.isEmpty())
            return;
        restartChat(payload);
        Q_EMIT taps(payload);
    });
    connect(m_service, &NotificationService::dismissed, this, &LocalNotifier::onDismissed);
    const std::optional<QString> launch = m_service->launchPayload();
    if (launch && !launch->isEmpty()) {
        // After the current work: the caller of init() connects to taps() first.
        QTimer::singleShot(0, this, [this, payload = *launch] { Q_EMIT taps(payload); });
    }
    co_return;
}

QCoro::Task<bool> LocalNotifier::requestPermission()
{
    QCoro::Task<void> preparing = init();
    co_await std::move(preparing);
    if (!m_service)
        co_return false;
    QCoro::Task<bool> asking = m_service->requestPermission();
    const bool granted = co_await std::move(asking);
    co_return granted;
}

QCoro::Task<void> LocalNotifier::show(qint64 id, QString title, QString body, QString payload)
{
    QCoro::Task<void> presenting
        = present(LocalNotification { id, std::move(title), std::move(body), std::move(payload) });
    co_await std::move(presenting);
}

QCoro::Task<void> LocalNotifier::present(LocalNotification notification)
{
    QCoro::Task<void> preparing = init();
    co_await std::move(preparing);
    if (!m_service)
        throw PlatformError(noServiceText());
    QCoro::Task<void> showing = m_service->show(std::move(notification));
    co_await std::move(showing);
}

void LocalNotifier::post(
    qint64 id, const QString& title, const QString& body, const QString& payload)
{
    ++m_delivering;
    QCoro::Task<void> delivering = deliver(LocalNotification { id, title, body, payload });
    QCoro::connect(std::move(delivering), this, [this] { --m_delivering; });
}

void LocalNotifier::postToChat(
    const QString& chat, qint64 alertId, const QString& title, const QString& body)
{
    ChatNotification& entry = m_chats[chat];
    if (entry.count == 0) {
        entry.id = freeId(alertId, chat);
        entry.sound = true;
    } else if (!entry.sending && !entry.rest) {
        // The chat has been quiet for a whole rest: this message starts the next burst.
        entry.sound = true;
    }
    ++entry.count;
    entry.waiting = ChatNotification::Newest { alertId, title, body };
    sendChat(chat);
}

bool LocalNotifier::isDelivering() const
{
    if (m_delivering > 0)
        return true;
    return std::any_of(m_chats.cbegin(), m_chats.cend(),
        [](const auto& entry) { return entry.second.waiting.has_value(); });
}

bool LocalNotifier::isResting() const
{
    return std::any_of(m_chats.cbegin(), m_chats.cend(), [](const auto& entry) {
        return entry.second.waiting && entry.second.rest && !entry.second.sending;
    });
}

void LocalNotifier::sendChat(const QString& chat)
{
    const auto entry = m_chats.find(chat);
    if (entry == m_chats.end() || !entry->second.waiting || entry->second.sending
        || entry->second.rest)
        return;
    entry->second.sending = true;
    ++m_delivering;
    QCoro::Task<void> delivering = deliverChat(chat);
    QCoro::connect(std::move(delivering), this, [this] { --m_delivering; });
}

void LocalNotifier::onRested(const QString& chat)
{
    const auto entry = m_chats.find(chat);
    if (entry == m_chats.end())
        return;
    // Inside the timer's own callback, which may destroy it.
    entry->second.rest.reset();
    if (entry->second.waiting)
        sendChat(chat);
    else if (entry->second.count == 0 && !entry->second.sending)
        m_chats.erase(entry);
}

QString LocalNotifier::chatBody(const QString& newest, int more)
{
    if (more <= 0)
        return newest;
    // 1, 21, 101 сообщение; 2-4, 22-24 сообщения; 5-20, 25-30, 111-114 сообщений
    const int lastTwo = more % 100;
    const int last = more % 10;
    const QString word = lastTwo >= 11 && lastTwo <= 14 ? u"сообщений"_s
        : last == 1                                     ? u"сообщение"_s
        : last >= 2 && last <= 4                        ? u"сообщения"_s
                                                        : u"сообщений"_s;
    return newest + u"\nи ещё "_s + QString::number(more) + u' ' + word;
}

QCoro::Task<void> LocalNotifier::deliverChat(QString chat)
{
    const QPointer<LocalNotifier> self(this);
    for (;;) {
        const auto entry = m_chats.find(chat);
        if (entry == m_chats.end())
            co_return;
        ChatNotification& current = entry->second;
        if (!current.waiting || current.rest) {
            // What comes during the rest goes when it ends (onRested).
            current.sending = false;
            co_return;
        }
        const ChatNotification::Newest newest = *std::exchange(current.waiting, std::nullopt);
        LocalNotification notification { current.id, newest.title,
            chatBody(newest.body, current.count - 1), chat, std::exchange(current.sound, false) };
        // From the start of the call: a server slower than the rest gets the next one as soon
        // as it has answered.
        current.rest = m_clock.singleShot(replaceInterval, [this, chat] { onRested(chat); });
        QCoro::Task<void> delivering = deliver(std::move(notification));
        co_await std::move(delivering);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> LocalNotifier::deliver(LocalNotification notification)
{
    const QPointer<LocalNotifier> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> presenting = present(std::move(notification));
        co_await std::move(presenting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        noteDelivery(failure);
}

void LocalNotifier::noteDelivery(const std::exception_ptr& failure)
{
    if (!failure) {
        m_failing = false;
        return;
    }
    if (std::exchange(m_failing, true))
        return;
    Q_EMIT deliveryFailed(errorMessage(failure));
}

void LocalNotifier::restartChat(const QString& chat)
{
    const auto entry = m_chats.find(chat);
    if (entry == m_chats.end())
        return;
    ChatNotification& current = entry->second;
    // The user has dealt with the notification: what comes next is a notification of its own,
    // shown at once (after a call still on its way) and with its sound.
    current.rest.reset();
    current.sound = true;
    if (current.waiting) {
        current.count = 1;
        current.id = freeId(current.waiting->alertId, chat);
        sendChat(chat);
    } else if (current.sending) {
        current.count = 0;
    } else {
        m_chats.erase(entry);
    }
}

void LocalNotifier::onDismissed(qint64 id)
{
    for (auto it = m_chats.cbegin(); it != m_chats.cend(); ++it) {
        if (it->second.count > 0 && it->second.id == id) {
            const QString chat = it->first; // the entry may go
            restartChat(chat);
            return;
        }
    }
}

qint64 LocalNotifier::freeId(qint64 wanted, const QString& chat)
{
    for (auto it = m_chats.cbegin(); it != m_chats.cend(); ++it) {
        // Row ids of another node database may meet the id of a chat's notification.
        if (it->first != chat && it->second.count > 0 && it->second.id == wanted)
            return m_spareId++;
    }
    return wanted;
}

} // namespace korvane
