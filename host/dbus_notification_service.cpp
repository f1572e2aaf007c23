#include "host/dbus_notification_service.h"

#include "core/platform/platform_error.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>

#include <QCoroDBusPendingCall>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcNotifications, "korvane.host.notifications", QtWarningMsg)

namespace korvane {

namespace {

    const QString service = u"org.freedesktop.Notifications"_s;
    const QString path = u"/org/freedesktop/Notifications"_s;
    const QString interface = u"org.freedesktop.Notifications"_s;
    const QString defaultAction = u"default"_s;

    QDBusMessage call(const QString& method)
    {
        return QDBusMessage::createMethodCall(service, path, interface, method);
    }

    // The error answer says that no server took the call, rather than the server's own refusal.
    bool unreached(const QDBusMessage& reply)
    {
        switch (QDBusError(reply).type()) {
        case QDBusError::ServiceUnknown:
        case QDBusError::NoReply:
        case QDBusError::Timeout:
        case QDBusError::TimedOut:
        case QDBusError::Disconnected:
        case QDBusError::NoServer:
        case QDBusError::NoNetwork:
            return true;
        default:
            return false;
        }
    }

} // namespace

DbusNotificationService::DbusNotificationService(
    QDBusConnection bus, QString appName, QString iconName, QObject* parent)
    : NotificationService(parent)
    , m_bus(std::move(bus))
    , m_appName(std::move(appName))
    , m_iconName(std::move(iconName))
{
    if (!m_bus.isConnected()) {
        setUnavailable(unreachableText());
        return;
    }
    m_bus.connect(service, path, interface, u"ActionInvoked"_s, this,
        SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(
        service, path, interface, u"NotificationClosed"_s, this, SLOT(onClosed(uint, uint)));
}

DbusNotificationService::~DbusNotificationService() = default;

QString DbusNotificationService::unreachableText()
{
    return u"Уведомления недоступны: служба уведомлений не отвечает"_s;
}

void DbusNotificationService::fail(const QString& detail)
{
    qCWarning(lcNotifications) << "notification server:" << detail;
    setUnavailable(unreachableText());
    throw PlatformError(unreachableText());
}

QCoro::Task<bool> DbusNotificationService::requestPermission()
{
    if (!m_bus.isConnected())
        co_return false;
    const QPointer<DbusNotificationService> self(this);
    const QDBusMessage reply
        = co_await m_bus.asyncCall(call(u"GetServerInformation"_s), callTimeLimitMs);
    if (!self)
        co_return false;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        setUnavailable(unreachableText());
        co_return false;
    }
    setAvailable();
    co_return true;
}

QCoro::Task<bool> DbusNotificationService::bodyMarkup()
{
    if (m_bodyMarkup)
        co_return *m_bodyMarkup;
    const QPointer<DbusNotificationService> self(this);
    const QDBusMessage reply
        = co_await m_bus.asyncCall(call(u"GetCapabilities"_s), callTimeLimitMs);
    if (!self)
        throw PlatformError(unreachableText());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        fail(reply.errorMessage());
    m_bodyMarkup = reply.arguments().constFirst().toStringList().contains(u"body-markup"_s);
    co_return *m_bodyMarkup;
}

QCoro::Task<void> DbusNotificationService::show(LocalNotification notification)
{
    if (!m_bus.isConnected())
        fail(u"no session bus"_s);
    // An answer may come after the service is gone (the application closing): it then touches
    // nothing of it.
    const QPointer<DbusNotificationService> self(this);
    const bool markup = co_await bodyMarkup();
    if (!self)
        throw PlatformError(unreachableText());

    QDBusMessage notify = call(u"Notify"_s);
    QVariantMap hints {
        { u"urgency"_s, QVariant::fromValue<uchar>(1) },
        { u"category"_s, u"im.received"_s },
        { u"desktop-entry"_s, u"korvane-mesh"_s },
    };
    // Servers that sound their category's default by themselves are told to stay quiet as well.
    if (notification.sound)
        hints.insert(u"sound-name"_s, u"message-new-instant"_s);
    else
        hints.insert(u"suppress-sound"_s, true);
    notify << m_appName << m_serverIds.value(notification.id, 0u) << m_iconName
           << notification.title
           << (markup ? notification.body.toHtmlEscaped() : notification.body)
           << QStringList { defaultAction, u"Открыть"_s } << hints << -1;
    const QDBusMessage reply = co_await m_bus.asyncCall(notify, callTimeLimitMs);
    if (!self)
        throw PlatformError(unreachableText());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        fail(reply.errorMessage());
    const uint serverId = reply.arguments().constFirst().toUInt();
    const uint previous = m_serverIds.value(notification.id, 0u);
    if (previous != 0 && previous != serverId)
        m_payloads.remove(previous);
    m_serverIds.insert(notification.id, serverId);
    m_payloads.insert(serverId, notification.payload);
    setAvailable();
}

QCoro::Task<void> DbusNotificationService::withdraw(qint64 id)
{
    const uint serverId = m_serverIds.value(id, 0u);
    if (serverId == 0)
        co_return; // never shown, or the server has closed it already
    // Forgotten before the call: the server's report of the closing is not the user's.
    m_serverIds.remove(id);
    m_payloads.remove(serverId);
    if (!m_bus.isConnected())
        fail(u"no session bus"_s);
    const QPointer<DbusNotificationService> self(this);
    QDBusMessage closing = call(u"CloseNotification"_s);
    closing << serverId;
    const QDBusMessage reply = co_await m_bus.asyncCall(closing, callTimeLimitMs);
    if (!self)
        throw PlatformError(unreachableText());
    // A server that answers with an error of its own (the notification closed itself meanwhile)
    // is there and has nothing of it left on the screen.
    if (reply.type() != QDBusMessage::ReplyMessage && unreached(reply))
        fail(reply.errorMessage());
    setAvailable();
}

void DbusNotificationService::onActionInvoked(uint id, const QString& action)
{
    if (action != defaultAction)
        return;
    const auto it = m_payloads.constFind(id);
    if (it == m_payloads.constEnd() || it->isEmpty())
        return;
    const QString payload = *it;
    for (auto shown = m_serverIds.cbegin(); shown != m_serverIds.cend(); ++shown) {
        if (shown.value() == id) {
            Q_EMIT tapped(shown.key(), payload);
            return;
        }
    }
}

void DbusNotificationService::onClosed(uint id, uint reason)
{
    if (m_payloads.remove(id) == 0)
        return;
    QList<qint64> closed;
    for (auto it = m_serverIds.begin(); it != m_serverIds.end();) {
        if (it.value() == id) {
            closed << it.key();
            it = m_serverIds.erase(it);
        } else {
            ++it;
        }
    }
    // Reason 1: its display time ran out, and nobody has looked at it.
    if (reason == expiredReason)
        return;
    for (const qint64 appId : std::as_const(closed))
        Q_EMIT dismissed(appId);
}

} // namespace korvane
