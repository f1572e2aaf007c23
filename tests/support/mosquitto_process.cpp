#include "support/mosquitto_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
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

bool MosquittoProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool MosquittoProcess::start()
{
    if (isRunning())
        return true;
    if (m_port == 0) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = probe.serverPort();
    }
    const QString config = m_folder + u"/mosquitto.conf"_s;
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = "listener " + QByteArray::number(m_port)
        + " 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest file "
        + (m_folder + u"/mosquitto.log"_s).toLocal8Bit() + "\n";
    if (::geteuid() == 0)
        text += "user root\n";
    file.write(text);
    file.close();

    m_process = std::make_unique<QProcess>();
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start(u"mosquitto"_s, { u"-c"_s, config });
    if (!m_process->waitForStarted(5000))
        return false;
    const QDeadlineTimer deadline(5000);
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
