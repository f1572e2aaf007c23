#include "notification_server_stand_in.h"

#include <utility>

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
    Call call { appName, replacesId, icon, summary, body, actions, hints, timeout, 0 };
    if (holdingReplacements && replacesId != 0) {
        setDelayedReply(true);
        m_held.append({ message(), connection(), std::move(call) });
        return 0;
    }
    return take(std::move(call));
}

uint NotificationServerStandIn::take(Call call)
{
    lastId = call.replacesId != 0 ? call.replacesId : m_nextId++;
    m_open.insert(lastId);
    call.id = lastId;
    calls.append(std::move(call));
    return lastId;
}

void NotificationServerStandIn::releaseHeld()
{
    for (Held& held : std::exchange(m_held, {})) {
        const uint id = take(std::move(held.call));
        held.bus.send(held.message.createReply(QVariant::fromValue(id)));
    }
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
