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
    connect(m_service, &NotificationService::tapped, this, &LocalNotifier::onTapped);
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
    QCoro::Task<bool> delivering = deliver(LocalNotification { id, title, body, payload });
    QCoro::connect(std::move(delivering), this, [this] { --m_delivering; });
}

void LocalNotifier::postToChat(
    const QString& source, const MessageAlert& alert, const QDateTime& markThen)
{
    // The user was in front of the chat as the text came: like its unread count, it is news only
    // while the mark stands before it, whatever came in the mark's own second.
    if (alert.quiet && markThen.isValid() && alert.received.isValid() && alert.received <= markThen)
        return;
    const ChatKey key { source, alert.chat };
    ChatNotification& entry = m_chats[key];
    if (entry.alerts.isEmpty())
        begin(key, entry, alert.id);
    entry.alerts.append({ alert.id, alert.received, alert.quiet ? QDateTime() : markThen,
        alert.title, alert.body, alert.quiet });
    // A quiet text is shown only in a notification that stands already, or will.
    if (!alert.quiet || entry.presented || entry.waiting)
        entry.waiting = ChatNotification::Newest { alert.id, alert.title, alert.body, alert.quiet };
    sendChat(key);
}

void LocalNotifier::readChat(const QString& source, const QString& chat, const QDateTime& mark)
{
    const ChatKey key { source, chat };
    const auto entry = m_chats.find(key);
    if (entry == m_chats.end() || entry->second.alerts.isEmpty() || !mark.isValid())
        return;
    ChatNotification& current = entry->second;
    // A text counts read as the chat's badge counts it: received at or before the mark. A mark
    // that stood already when the alert came read nothing of it, though (a text heard in the
    // mark's own second after the reader had left): only a later mark reads it.
    const auto isRead = [&mark](const ChatNotification::Alert& alert) {
        return alert.received.isValid() && alert.received <= mark
            && (!alert.markThen.isValid() || alert.markThen < mark);
    };
    if (current.alerts.removeIf(isRead) == 0)
        return;
    if (current.alerts.isEmpty()) {
        withdrawChat(key);
        return;
    }
    // What the notification says agrees with the chat: the newest unread text and how many more
    // are left, quietly, once its rest is over. One not shown yet (quiet alerts only) stays so.
    if (current.presented || current.waiting) {
        const ChatNotification::Alert& newest = current.alerts.constLast();
        current.waiting
            = ChatNotification::Newest { newest.id, newest.title, newest.body, newest.quiet };
    }
    sendChat(key);
}

QStringList LocalNotifier::standingChats(const QString& source) const
{
    QStringList chats;
    for (const auto& [key, entry] : m_chats) {
        if (key.first == source && !entry.alerts.isEmpty())
            chats << key.second;
    }
    return chats;
}

bool LocalNotifier::isDelivering() const
{
    if (m_delivering > 0)
        return true;
    return std::any_of(m_chats.cbegin(), m_chats.cend(), [](const auto& entry) {
        return entry.second.waiting.has_value() || !entry.second.withdrawals.isEmpty();
    });
}

bool LocalNotifier::isResting() const
{
    return std::any_of(m_chats.cbegin(), m_chats.cend(), [](const auto& entry) {
        return entry.second.waiting && entry.second.rest && !entry.second.sending;
    });
}

void LocalNotifier::sendChat(const ChatKey& key)
{
    const auto entry = m_chats.find(key);
    if (entry == m_chats.end() || entry->second.sending)
        return;
    const ChatNotification& current = entry->second;
    if (current.withdrawals.isEmpty() && (!current.waiting || current.rest))
        return;
    entry->second.sending = true;
    ++m_delivering;
    QCoro::Task<void> delivering = deliverChat(key);
    QCoro::connect(std::move(delivering), this, [this] { --m_delivering; });
}

void LocalNotifier::onRested(const ChatKey& key)
{
    const auto entry = m_chats.find(key);
    if (entry == m_chats.end())
        return;
    // Inside the timer's own callback, which may destroy it.
    entry->second.rest.reset();
    if (entry->second.waiting)
        sendChat(key);
    else
        tidy(key);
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

QCoro::Task<void> LocalNotifier::deliverChat(ChatKey key)
{
    const QPointer<LocalNotifier> self(this);
    for (;;) {
        const auto entry = m_chats.find(key);
        if (entry == m_chats.end())
            co_return;
        ChatNotification& current = entry->second;
        if (!current.withdrawals.isEmpty()) {
            QCoro::Task<void> taking = takeAway(current.withdrawals.takeFirst());
            co_await std::move(taking);
            if (!self)
                co_return;
            continue;
        }
        if (!current.waiting || current.rest) {
            // What comes during the rest goes when it ends (onRested).
            current.sending = false;
            tidy(key);
            co_return;
        }
        const ChatNotification::Newest newest = *std::exchange(current.waiting, std::nullopt);
        const bool sound = current.sound;
        const quint64 generation = current.generation;
        LocalNotification notification { current.id, newest.title,
            chatBody(newest.body, int(current.alerts.size()) - 1), key.second, sound };
        current.presented = true;
        current.onItsWay = newest;
        // From the start of the call: a server slower than the rest gets the next one as soon
        // as it has answered.
        current.rest = m_clock.singleShot(replaceInterval, [this, key] { onRested(key); });
        QCoro::Task<bool> delivering = deliver(std::move(notification));
        const bool shown = co_await std::move(delivering);
        if (!self)
            co_return;
        const auto after = m_chats.find(key);
        if (after != m_chats.end()) {
            after->second.onItsWay.reset();
            if (shown && after->second.generation == generation)
                after->second.shownAlertId = newest.alertId;
        }
        // The sound is heard once per notification; one that did not get through is not heard.
        if (shown && sound && after != m_chats.end() && after->second.generation == generation)
            after->second.sound = false;
    }
}

QCoro::Task<bool> LocalNotifier::deliver(LocalNotification notification)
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
    co_return !failure;
}

QCoro::Task<void> LocalNotifier::takeAway(qint64 id)
{
    const QPointer<LocalNotifier> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> preparing = init();
        co_await std::move(preparing);
        if (!m_service)
            throw PlatformError(noServiceText());
        QCoro::Task<void> withdrawing = m_service->withdraw(id);
        co_await std::move(withdrawing);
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

void LocalNotifier::begin(const ChatKey& key, ChatNotification& entry, qint64 alertId)
{
    entry.id = freeId(alertId, key);
    entry.shownAlertId = 0;
    entry.sound = true;
    entry.presented = false;
    ++entry.generation;
}

void LocalNotifier::restartChat(const ChatKey& key, bool tapped)
{
    const auto entry = m_chats.find(key);
    if (entry == m_chats.end() || entry->second.alerts.isEmpty())
        return;
    ChatNotification& current = entry->second;
    // The user has dealt with the notification: what comes next is a notification of its own,
    // shown at once (after a call still on its way) and with its sound.
    current.rest.reset();
    // A show on its way replaces the notification the user has just ended, and a server puts it
    // back; a server may also keep a tapped one on the screen. Either goes after the call, before
    // the next notification, so that none is left there that nothing follows.
    const bool onItsWay = current.onItsWay.has_value();
    if (current.presented && (tapped || onItsWay))
        current.withdrawals.append(current.id);
    // The texts after the one the last show that got through had as its newest never reached
    // the user's eyes: that of a show on its way, those that came meanwhile and the one waiting
    // (every text when none got through, or when a read took that one). The texts it showed, as
    // its text or in its count, are dealt with, also when its count was shown again after a read.
    const auto shown = std::find_if(current.alerts.cbegin(), current.alerts.cend(),
        [&current](const auto& alert) { return alert.id == current.shownAlertId; });
    QList<ChatNotification::Alert> unseen = shown == current.alerts.cend()
        ? current.alerts
        : current.alerts.sliced(std::next(shown) - current.alerts.cbegin());
    if (!unseen.isEmpty()) {
        // They stand on their own, with the newest as the text; quiet ones alone only count in
        // the next notification, as they would have.
        current.alerts = std::move(unseen);
        const ChatNotification::Alert& newest = current.alerts.constLast();
        begin(key, current, current.alerts.constFirst().id);
        current.waiting.reset();
        if (std::any_of(current.alerts.cbegin(), current.alerts.cend(),
                [](const auto& alert) { return !alert.quiet; })) {
            current.waiting
                = ChatNotification::Newest { newest.id, newest.title, newest.body, newest.quiet };
        }
        sendChat(key);
        return;
    }
    current.waiting.reset();
    current.alerts.clear();
    ++current.generation;
    current.presented = false;
    sendChat(key);
    tidy(key);
    Q_EMIT chatEnded(key.first, key.second);
}

void LocalNotifier::withdrawChat(const ChatKey& key)
{
    const auto entry = m_chats.find(key);
    if (entry == m_chats.end())
        return;
    ChatNotification& current = entry->second;
    current.rest.reset();
    current.waiting.reset();
    current.alerts.clear();
    if (current.presented)
        current.withdrawals.append(current.id);
    ++current.generation;
    current.presented = false;
    sendChat(key);
    tidy(key);
    Q_EMIT chatEnded(key.first, key.second);
}

void LocalNotifier::tidy(const ChatKey& key)
{
    const auto entry = m_chats.find(key);
    if (entry == m_chats.end())
        return;
    const ChatNotification& current = entry->second;
    if (current.alerts.isEmpty() && !current.waiting && !current.sending && !current.rest
        && current.withdrawals.isEmpty())
        m_chats.erase(entry);
}

void LocalNotifier::onTapped(qint64 id, const QString& payload)
{
    if (payload.isEmpty())
        return;
    // Only the notification tapped: another radio's chat has the same payload.
    for (const auto& [key, entry] : m_chats) {
        if (!entry.alerts.isEmpty() && entry.id == id && key.second == payload) {
            const ChatKey chat = key; // the entry may go
            restartChat(chat, true);
            break;
        }
    }
    Q_EMIT taps(payload);
}

void LocalNotifier::onDismissed(qint64 id)
{
    for (const auto& [key, entry] : m_chats) {
        if (!entry.alerts.isEmpty() && entry.id == id) {
            const ChatKey chat = key; // the entry may go
            restartChat(chat, false);
            return;
        }
    }
}

qint64 LocalNotifier::freeId(qint64 wanted, const ChatKey& key)
{
    for (const auto& [other, entry] : m_chats) {
        // Row ids of another node database may meet the id of a chat's notification, and a
        // show must not meet the withdrawal of an earlier notification with its id.
        if ((other != key && !entry.alerts.isEmpty() && entry.id == wanted)
            || entry.withdrawals.contains(wanted))
            return m_spareId++;
    }
    return wanted;
}

} // namespace korvane
