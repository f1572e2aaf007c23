// Start-up of the host executable: time from starting the process to its window on screen, and
// the memory and threads the idle host holds. Runs the real executable offscreen (software
// rendering) and, when DISPLAY names an X server (Xvfb: OpenGL drawn by Mesa's software
// renderer), under X; with an empty data folder, and offscreen with the data of a long-used
// installation (five node databases, 200,000 messages). The data folder is always a temporary
// one, never the user's.
//
// Under X three moments are counted from the start of the process: the window mapped with the
// background the X server paints (what the user sees first), the renderer's first frame, and
// the first frame with the pages. The manual time is the first of them that the platform has.

#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "data/database/messages_table.h"
#include "data/database/my_node_table.h"
#include "data/database/nodes_table.h"
#include "data/nodedb/node_dbs.h"

#include "bench_process.h"

#include "meshtastic/channel.pb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

using namespace korvane;

constexpr qint64 broadcast = 0xFFFFFFFF;

// A data folder as months of use leave it: the application database lists five node databases,
// each knowing its own node, 300 nodes and three channels; the first (the one the start opens)
// holds 200,000 text messages, 60 % on the channels and the rest in 60 direct chats, a fifth of
// them sent. Written once, through the database layer and its migrations, before any timing.
class LongUsedData {
public:
    static constexpr int nodeDbCount = 5;
    static constexpr int messageCount = 200000;

    static const LongUsedData& instance()
    {
        static const LongUsedData data;
        return data;
    }

    // For XDG_DATA_HOME.
    QString home() const { return m_home.path(); }

private:
    LongUsedData()
    {
        const QString dir = m_home.filePath(u"Korvane/Korvane Mesh"_s);
        QDir().mkpath(dir);
        QList<quint32> nums;
        for (int i = 0; i < nodeDbCount; ++i)
            nums.append(0x1000 + quint32(i));
        {
            AppDatabase app({ AppDatabase::pathOf(dir, AppDatabase::appDbName()),
                Database::Threading::CallingThread });
            app.setSetting(NodeDbs::listKey(), NodeDbs::formatNodeDbs(nums)).waitForFinished();
        }
        for (int i = 0; i < nodeDbCount; ++i)
            writeNodeDb(AppDatabase::pathOf(dir, AppDatabase::nodeDbName(nums[i])), nums[i],
                i == 0 ? messageCount : 0);
    }

    static void writeNodeDb(const QString& path, qint64 own, int messages)
    {
        AppDatabase db({ path, Database::Threading::CallingThread });
        const QStringList channels { u"LongFast"_s, u"Город"_s, u"Тест"_s };
        for (int c = 0; c < channels.size(); ++c) {
            meshtastic::Channel channel;
            channel.set_index(c);
            channel.set_role(
                c == 0 ? meshtastic::Channel::PRIMARY : meshtastic::Channel::SECONDARY);
            channel.mutable_settings()->set_name(channels[c].toStdString());
            channel.mutable_settings()->set_psk(std::string(1, char(c + 1)));
            db.upsertChannel(channel).waitForFinished();
        }
        const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
        Batch nodes;
        nodes.insert(MyNodeTable(), MyNodeCompanion::insert(own));
        for (int n = 0; n < 300; ++n) {
            const qint64 num = 0x10000 + n;
            nodes.insert(NodesTable(),
                NodesCompanion::insert({ .num = num,
                    .longName = u"Узел номер %1"_s.arg(n),
                    .shortName = u"У%1"_s.arg(n % 100),
                    .lastHeard = std::optional(start.addSecs(n * 600)) }));
        }
        db.database().batch(std::move(nodes)).waitForFinished();

        const QString body = u"Проверка связи, слышу хорошо, сообщение номер %1"_s;
        for (int first = 0; first < messages; first += 10000) {
            Batch batch;
            for (int i = first; i < qMin(messages, first + 10000); ++i) {
                const bool onChannel = i % 10 < 6;
                const bool sent = i % 5 == 0;
                const qint64 peer = 0x10000 + i % 60;
                MessagesCompanion others { .heardOnRadio = !sent };
                others.isOutgoing = sent;
                if (onChannel) {
                    others.channel = qint64(i % 3);
                    others.channelKey = channels[i % 3].toLower();
                }
                batch.insert(MessagesTable(),
                    MessagesCompanion::insert(i + 1, sent ? own : peer,
                        onChannel ? broadcast : (sent ? peer : own), body.arg(i),
                        start.addSecs(i * 30), std::move(others)));
            }
            db.database().batch(std::move(batch)).waitForFinished();
        }
    }

    QTemporaryDir m_home;
};

// Threads of a process, from /proc.
int threadCount(qint64 pid)
{
    return int(
        QDir(u"/proc/%1/task"_s.arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The host's log lines that mark its start-up, in the order they come.
constexpr const char* mappedLine = "main window mapped with its background";
constexpr const char* shownLine = "main window shown";
constexpr const char* contentLine = "main window content shown";

// `dataHome`: the data folder's parent (XDG_DATA_HOME); empty for a fresh one. `idle`: how long
// the started host is left alone before its memory is read.
void runHost(benchmark::State& state, const QString& platform, QString dataHome = {},
    std::chrono::milliseconds idle = std::chrono::milliseconds(1000))
{
    if (platform == u"xcb"_s && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("DISPLAY is not set");
        return;
    }
    QTemporaryDir config;
    if (dataHome.isEmpty())
        dataHome = config.filePath(u"data"_s);
    double memory = 0;
    int threads = 0;
    double mapped = 0, shown = 0, content = 0;
    for (auto _ : state) {
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, platform);
        env.insert(u"QT_LOGGING_RULES"_s, u"korvane.host.info=true"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, config.path());
        env.insert(u"XDG_DATA_HOME"_s, dataHome);
        host.setProcessEnvironment(env);
        host.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        host.start(QStringLiteral(KORVANE_HOST_BINARY), {});
        QByteArray output;
        const auto seconds = [&] { return double(clock.nsecsElapsed()) / 1e9; };
        // The pages come last; offscreen there is no X window to map.
        while (!output.contains(contentLine) && host.waitForReadyRead(30000)) {
            const QByteArray more = host.readAll();
            const double now = seconds();
            if (!output.contains(mappedLine) && more.contains(mappedLine))
                mapped = now;
            if (!output.contains(shownLine) && more.contains(shownLine))
                shown = now;
            output += more;
        }
        content = seconds();
        if (!output.contains(shownLine) || !output.contains(contentLine)) {
            state.SkipWithError("the host showed no window");
            host.kill();
            host.waitForFinished();
            return;
        }
        state.SetIterationTime(platform == u"xcb"_s ? mapped : shown);
        // Idle: leave the host alone, then read what it holds.
        QThread::msleep(static_cast<unsigned long>(idle.count()));
        memory = bench::residentKiB(host.processId());
        threads = threadCount(host.processId());
        host.terminate();
        host.waitForFinished(30000);
    }
    if (platform == u"xcb"_s)
        state.counters["background_ms"] = mapped * 1000;
    state.counters["first_frame_ms"] = shown * 1000;
    state.counters["pages_ms"] = content * 1000;
    state.counters["idle_rss_MiB"] = memory / 1024.0;
    state.counters["threads"] = threads;
}

void BM_HostStartToFirstFrameOffscreen(benchmark::State& state) { runHost(state, u"offscreen"_s); }
BENCHMARK(BM_HostStartToFirstFrameOffscreen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_HostStartToFirstFrameFiveNodeDbs(benchmark::State& state)
{
    runHost(state, u"offscreen"_s, LongUsedData::instance().home());
}
BENCHMARK(BM_HostStartToFirstFrameFiveNodeDbs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_HostStartToFirstFrameX11(benchmark::State& state) { runHost(state, u"xcb"_s); }
BENCHMARK(BM_HostStartToFirstFrameX11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The memory and threads of a host left alone for 10 seconds under X, as a user's idle window.
void BM_HostIdleAfterTenSecondsX11(benchmark::State& state)
{
    runHost(state, u"xcb"_s, {}, std::chrono::seconds(10));
}
BENCHMARK(BM_HostIdleAfterTenSecondsX11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
