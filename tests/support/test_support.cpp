#include "test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace korvane::test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

QString hexText(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

QByteArray fromHex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', QByteArray()));
}

bool isChildRun() { return !qEnvironmentVariableIsEmpty("KORVANE_TEST_CHILD"); }

ChildRun runInChild(const QMap<QString, QString>& environment, std::chrono::milliseconds timeout)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter
        = QString::fromLatin1(test->test_suite_name()) + u'.' + QString::fromLatin1(test->name());
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    childEnvironment.insert(QStringLiteral("KORVANE_TEST_CHILD"), QStringLiteral("1"));
    for (auto it = environment.begin(); it != environment.end(); ++it) {
        if (it.value().isEmpty())
            childEnvironment.remove(it.key());
        else
            childEnvironment.insert(it.key(), it.value());
    }
    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + filter });
    ChildRun run;
    run.finished = child.waitForFinished(int(timeout.count()));
    if (!run.finished)
        child.kill();
    run.exitCode = child.exitCode();
    run.output = QString::fromUtf8(child.readAll());
    return run;
}

} // namespace korvane::test
