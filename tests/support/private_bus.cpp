#include "private_bus.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace korvane::test {

PrivateBus::PrivateBus()
{
    const QString config = m_dir.filePath(u"bus.conf"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral(
        R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(m_dir.filePath(u"socket"_s))
                   .toUtf8());
    file.close();
    m_daemon.start(
        u"dbus-daemon"_s, { u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s });
    // Bounds for a daemon that will never answer: a loaded machine takes seconds to start one.
    if (!m_daemon.waitForStarted(30000))
        return;
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(30000)) { }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(3000))
        m_daemon.kill();
    m_daemon.waitForFinished(3000);
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

} // namespace korvane::test
