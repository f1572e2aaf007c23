#include "app/notification_read_follower.h"

#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/local_notifier.h"
#include "app/provider_container.h"
#include "data/database/app_database.h"

namespace korvane {

NotificationReadFollower::NotificationReadFollower(ProviderContainer& container,
    std::shared_ptr<LocalNotifier> notifier, QString source, QObject* parent)
    : QObject(parent)
    , m_container(&container)
    , m_notifier(std::move(notifier))
    , m_source(std::move(source))
{
    connect(m_notifier.get(), &LocalNotifier::chatEnded, this,
        [this](const QString& source, const QString& chat) {
            // Nothing of the chat stands any more: its marks no longer matter until it alerts.
            if (source == m_source)
                m_marks.erase(chat);
        });
}

NotificationReadFollower::~NotificationReadFollower() { dispose(); }

void NotificationReadFollower::start()
{
    if (m_disposed || !m_container)
        return;
    for (const QString& chat : m_notifier->standingChats(m_source)) {
        follow(chat);
        if (const std::optional<QDateTime> mark = markOf(chat))
            m_notifier->readChat(m_source, chat, *mark);
    }
}

void NotificationReadFollower::post(const MessageAlert& alert)
{
    if (m_disposed || !m_container)
        return;
    // The mark of the moment goes with the alert: a text the badge counts read though nobody saw
    // it (heard in the mark's own second, after the mark was set) stays news until the mark
    // moves on. What the user saw on the chat's screen raised no alert (AlertWatcher::setSeen).
    m_notifier->postToChat(m_source, alert, markOf(alert.chat).value_or(QDateTime()));
    // A quiet alert the mark had passed already left nothing standing to follow.
    if (m_notifier->standingChats(m_source).contains(alert.chat))
        follow(alert.chat);
}

void NotificationReadFollower::dispose()
{
    m_disposed = true;
    m_marks.clear();
    disconnect(m_notifier.get(), nullptr, this, nullptr);
}

void NotificationReadFollower::follow(const QString& chat)
{
    if (m_marks.contains(chat))
        return;
    m_marks.emplace(chat,
        m_container->listen(
            feedReadProvider(chat), [this, chat](const Mark& mark) { onMark(chat, mark); }));
}

void NotificationReadFollower::onMark(const QString& chat, const Mark& mark)
{
    // A mark that comes while another database is in use belongs to that database's chat.
    if (m_disposed || !inUse() || !mark.hasValue() || !mark.value())
        return;
    m_notifier->readChat(m_source, chat, *mark.value());
}

std::optional<QDateTime> NotificationReadFollower::markOf(const QString& chat) const
{
    if (!inUse())
        return std::nullopt;
    const Mark mark = m_container->read(feedReadProvider(chat));
    return mark.hasValue() ? mark.value() : std::nullopt;
}

bool NotificationReadFollower::inUse() const
{
    if (!m_container)
        return false;
    const std::shared_ptr<AppDatabase>& db = m_container->read(databaseProvider);
    return db && db->path() == m_source;
}

} // namespace korvane
