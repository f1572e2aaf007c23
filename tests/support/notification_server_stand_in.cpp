#include "notification_server_stand_in.h"

using namespace Qt::StringLiterals;

namespace korvane::test {

NotificationServerStandIn::NotificationServerStandIn(QStringList capabilities)
    : m_capabilities(std::move(capabilities))
{
}

bool NotificationServerStandIn::registerOn(QDBusConnection bus)
{
    return bus.registerObject(u"/org/freedesktop/Notifications"_s, this,
               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && bus.registerService(u"org.freedesktop.Notifications"_s);
}

void NotificationServerStandIn::invokeAction(uint id, const QString& actionKey)
{
    Q_EMIT ActionInvoked(id, actionKey);
}

void NotificationServerStandIn::close(uint id, uint reason)
{
    m_open.remove(id);
    Q_EMIT NotificationClosed(id, reason);
}

uint NotificationServerStandIn::Notify(const QString& appName, uint replacesId, const QString& icon,
    const QString& summary, const QString& body, const QStringList& actions,
    const QVariantMap& hints, int timeout)
{
    if (refusing) {
        ++refused;
        sendErrorReply(QDBusError::LimitsExceeded, u"too many notifications"_s);
        return 0;
    }
    lastId = replacesId != 0 ? replacesId : m_nextId++;
    m_open.insert(lastId);
    calls.append({ appName, replacesId, icon, summary, body, actions, hints, timeout, lastId });
    return lastId;
}

QStringList NotificationServerStandIn::GetCapabilities() { return m_capabilities; }

QString NotificationServerStandIn::GetServerInformation(
    QString& vendor, QString& version, QString& specVersion)
{
    vendor = u"Korvane tests"_s;
    version = u"1"_s;
    specVersion = u"1.2"_s;
    return u"stand-in"_s;
}

void NotificationServerStandIn::CloseNotification(uint id)
{
    closeCalls.append(id);
    if (!m_open.contains(id)) {
        sendErrorReply(u"org.freedesktop.Notifications.InvalidId"_s, u"Invalid notification ID"_s);
        return;
    }
    close(id, 3);
}

} // namespace korvane::test
