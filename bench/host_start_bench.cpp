// Start-up of the host executable: time from starting the process to the first frame of its
// window on screen, and the memory the idle host holds once it is up. Runs the real executable
// offscreen (software rendering) and, when DISPLAY names an X server, under X with OpenGL.

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Resident memory of a process in KiB, from /proc.
double residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files under /proc have no size, so read them whole rather than to a known end.
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble();
    }
    return 0;
}

void runHost(benchmark::State& state, const QString& platform)
{
    if (platform == u"xcb"_s && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("DISPLAY is not set");
        return;
    }
    QTemporaryDir config;
    double memory = 0;
    for (auto _ : state) {
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, platform);
        env.insert(u"QT_LOGGING_RULES"_s, u"korvane.host.info=true"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, config.path());
        host.setProcessEnvironment(env);
        host.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        host.start(QStringLiteral(KORVANE_HOST_BINARY), {});
        QByteArray output;
        while (!output.contains("main window shown") && host.waitForReadyRead(30000))
            output += host.readAll();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (!output.contains("main window shown")) {
            state.SkipWithError("the host showed no window");
            host.kill();
            host.waitForFinished();
            return;
        }
        state.SetIterationTime(seconds);
        // Idle: give the host a second with nothing to do, then read its resident memory.
        QThread::msleep(1000);
        memory = residentKiB(host.processId());
        host.terminate();
        host.waitForFinished(30000);
    }
    state.counters["idle_rss_MiB"] = memory / 1024.0;
}

void BM_HostStartToFirstFrameOffscreen(benchmark::State& state) { runHost(state, u"offscreen"_s); }
BENCHMARK(BM_HostStartToFirstFrameOffscreen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_HostStartToFirstFrameX11(benchmark::State& state) { runHost(state, u"xcb"_s); }
BENCHMARK(BM_HostStartToFirstFrameX11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
