#include "support/mosquitto_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpSocket>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace korvane::test {

MosquittoProcess::MosquittoProcess(QString folder)
    : m_folder(std::move(folder))
{
}

MosquittoProcess::~MosquittoProcess() { stop(); }

bool MosquittoProcess::isInstalled()
{
    return !QStandardPaths::findExecutable(u"mosquitto"_s).isEmpty();
}

void MosquittoProcess::requireLogin(const QString& username, const QString& password)
{
    m_username = username;
    m_password = password;
}

bool MosquittoProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool MosquittoProcess::start()
{
    if (isRunning())
        return true;
    if (m_port == 0) {
        // Kept from the first start on, so that nobody takes the port between a stop and the
        // next start, nor between choosing it and mosquitto's listening on it.
        m_reserved = std::make_unique<ReservedPort>();
        m_port = m_reserved->port();
        if (m_port == 0)
            return false;
    }
    const QString config = m_folder + u"/mosquitto.conf"_s;
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = "listener " + QByteArray::number(m_port)
        + " 127.0.0.1\npersistence false\nlog_dest file "
        + (m_folder + u"/mosquitto.log"_s).toLocal8Bit() + "\n";
    if (m_username.isEmpty()) {
        text += "allow_anonymous true\n";
    } else {
        const QString passwords = m_folder + u"/passwords"_s;
        QFile::remove(passwords);
        // Written by mosquitto's own tool: the file holds salted hashes, not the password.
        QProcess tool;
        tool.start(u"mosquitto_passwd"_s, { u"-b"_s, u"-c"_s, passwords, m_username, m_password });
        if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit
            || tool.exitCode() != 0)
            return false;
        QFile::setPermissions(passwords, QFile::ReadOwner | QFile::WriteOwner);
        text += "allow_anonymous false\npassword_file " + passwords.toLocal8Bit() + "\n";
    }
    if (::geteuid() == 0)
        text += "user root\n";
    file.write(text);
    file.close();

    m_process = std::make_unique<QProcess>();
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(u"mosquitto"_s, { u"-c"_s, config });
    // Bounds for a broker that will never answer: a loaded machine takes seconds to start one.
    if (!m_process->waitForStarted(30000))
        return false;
    const QDeadlineTimer deadline(30000);
    while (isRunning() && !deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(100))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

void MosquittoProcess::stop()
{
    if (!m_process)
        return;
    // Killed rather than asked: mosquitto takes a second to notice SIGTERM, and a broker that
    // vanishes is what the tests play anyway.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

} // namespace korvane::test
