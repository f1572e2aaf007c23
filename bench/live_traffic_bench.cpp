// The host executable under live traffic, as a user meets it: korvane-mesh in its own process and
// a real window (xcb on a private Xvfb, Mesa's software OpenGL), a fresh home folder, connected
// over TCP to the fake radio of the tests, which runs in this process. The radio knows 3,000
// nodes heard over the last <heardHours> hours and, once the handshake is over, sends a text on the
// primary channel every 500 ms from one of them. The node list is open (the window is 1920x1080, so
// the list and the placeholder stand side by side).
//
// BM_LiveTraffic/tabs:<t>/heardHours:<h>: with tabs 0 only the node list is opened; with 1 the
// chat list and the map are opened first, so that their pages live on in hidden tabs. heardHours
// 48 lets about half of the nodes pass the node list's default day, 20 all of them. Reported:
// - "idle_cpu_pct" and "idle_frames_per_s": the same over 10 s before the first text;
// - "cpu_pct": the host process's share of one core (user and system time from
//   /proc/<pid>/stat) over a span of 20 s of traffic with nobody touching the window, and
//   "frames_per_s" the frames its window drew meanwhile;
// - "key_median_ms", "key_p90_ms", "key_max_ms": from a letter typed into the node search (the
//   traffic still running) to the frame that shows it, over 24 letters (three letters typed, the
//   search cleared, again).
// Build it in Release (build-release) and run it by hand; the machine's load shows in the
// figures, so give it with them. KORVANE_BENCH_HOST_OUTPUT names a file that receives what the
// host printed (with QSG_RENDER_TIMING=1, say, which the host inherits).

#include "data/database/app_database.h"

#include "bench_driven_host.h"
#include "bench_process.h"
#include "support/driven_host.h"
#include "support/fake_radio.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr int nodeCount = 3000;
    constexpr quint32 firstNeighbour = 0x10000001;
    constexpr int textEveryMs = 500;
    constexpr int warmUpMs = 3000;
    constexpr int cpuSpanMs = 20000;
    constexpr int idleSpanMs = 10000;
    // Typed into the search, three at a time, the search cleared after each three.
    const QString typedLetters = u"f0ab1c9e2d7fa3b5c0e8d46f"_s;
    constexpr int limitMs = 120000;

    // Runs this thread's event loop (the fake radio answers on it) until `done` or the limit.
    bool spinUntil(const std::function<bool()>& done, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }

    std::string text(const QJsonObject& object)
    {
        return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    }

    double percentile(std::vector<double> values, double share)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const auto at = size_t(share * double(values.size() - 1) + 0.5);
        return values.at(std::min(at, values.size() - 1));
    }

    // The fake radio, the host in its window connected to it, and the texts it sends.
    class LiveMesh {
    public:
        bool start(bool visitTabs, int heardHours, std::string& error)
        {
            test::FakeNode node = test::FakeNode::standard();
            node.addNeighbours(nodeCount, firstNeighbour);
            const auto now = quint32(QDateTime::currentSecsSinceEpoch());
            const quint32 spread = quint32(heardHours) * 3600 / nodeCount;
            for (qsizetype i = 1; i < node.nodes.size(); ++i)
                node.nodes[i].set_last_heard(now - quint32(i) * spread);
            m_radio = std::make_unique<test::FakeRadio>(node);

            m_radio->rememberIn(test::DrivenHost::dataFolder(m_home))->close().waitForFinished();
            m_host = std::make_unique<test::DrivenHost>(
                QStringLiteral(KORVANE_HOST_BINARY), m_home, 1920, 1080);
            if (!m_host->start()) {
                error = "the host did not start: " + m_host->output();
                return false;
            }
            if (!m_host
                     ->request(
                         { { u"do"_s, u"resize"_s }, { u"width"_s, 1920 }, { u"height"_s, 1080 } })
                     .value(u"ok"_s)
                     .toBool()) {
                error = "the window was not resized";
                return false;
            }
            if (!spinUntil([&] { return m_radio->wantConfigIds().size() >= 2; }, limitMs)) {
                error = "the handshake did not happen: " + m_host->output();
                return false;
            }
            if (visitTabs) {
                if (!open(u"/chat"_s, { u"chatListPane"_s }, error)
                    || !open(u"/map"_s, { u"mapView"_s, u"mapMarkers"_s }, error))
                    return false;
            }
            const QJsonObject list { { u"item"_s, u"nodeList"_s }, { u"property"_s, u"count"_s },
                { u"min"_s, nodeCount / 3 } };
            if (!open(u"/nodes"_s, { list }, error))
                return false;

            // The handshake's writes and the list's first build are over before any figure.
            spinUntil([] { return false; }, warmUpMs);
            return true;
        }

        // The radio starts sending its texts; they have been coming for a while on return.
        void startTexts()
        {
            m_texts.setInterval(textEveryMs);
            m_texts.setTimerType(Qt::PreciseTimer);
            QObject::connect(&m_texts, &QTimer::timeout, [this] { sendText(); });
            m_texts.start();
            spinUntil([] { return false; }, warmUpMs);
        }

        ~LiveMesh()
        {
            std::string ignored;
            finish(ignored);
        }

        // Stops the texts and closes the window (bench::closeHost).
        bool finish(std::string& error)
        {
            m_texts.stop();
            return bench::closeHost(m_host, error);
        }

        qint64 pid() const { return m_host->pid(); }
        int texts() const { return m_sent; }
        // Frames the host's window has drawn so far.
        double frames()
        {
            return request({ { u"do"_s, u"frames"_s } }).value(u"count"_s).toDouble();
        }

        QJsonObject request(const QJsonObject& request)
        {
            return m_host->request(request, limitMs);
        }

    private:
        bool open(
            const QString& location, std::initializer_list<QJsonValue> expect, std::string& error)
        {
            const QJsonObject went = request({ { u"do"_s, u"go"_s }, { u"location"_s, location } });
            const QJsonObject shown = request({ { u"do"_s, u"waitShown"_s },
                { u"timeoutMs"_s, limitMs / 2 }, { u"expect"_s, QJsonArray(expect) } });
            if (went.value(u"ok"_s).toBool() && shown.value(u"ok"_s).toBool())
                return true;
            error = location.toStdString() + ": " + text(went) + " " + text(shown);
            return false;
        }

        void sendText()
        {
            // Spread over the mesh, as real traffic is: every text moves its sender in the list.
            const quint32 from = firstNeighbour + quint32((m_sent * 389) % nodeCount);
            m_radio->send(test::FakeRadio::channelText(0x50000 + quint32(m_sent), from,
                u"Проверка связи, сообщение %1"_s.arg(m_sent + 1),
                QDateTime::currentDateTimeUtc()));
            ++m_sent;
        }

        QTemporaryDir m_home;
        std::unique_ptr<test::FakeRadio> m_radio;
        std::unique_ptr<test::DrivenHost> m_host;
        QTimer m_texts;
        int m_sent = 0;
    };

    void BM_LiveTraffic(benchmark::State& state)
    {
        const bool visitTabs = state.range(0) != 0;
        LiveMesh mesh;
        std::string error;
        if (!mesh.start(visitTabs, int(state.range(1)), error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        double cpuShare = 0;
        std::vector<double> keyMs;
        for (auto _ : state) {
            // The same window with no traffic, as a reference.
            const double idleFrames = mesh.frames();
            const double idleCpu = bench::processCpuSeconds(mesh.pid());
            QElapsedTimer idle;
            idle.start();
            spinUntil([] { return false; }, idleSpanMs);
            const double idleSeconds = double(idle.elapsed()) / 1000.0;
            state.counters["idle_cpu_pct"]
                = 100 * (bench::processCpuSeconds(mesh.pid()) - idleCpu) / idleSeconds;
            state.counters["idle_frames_per_s"] = (mesh.frames() - idleFrames) / idleSeconds;
            mesh.startTexts();

            const int textsBefore = mesh.texts();
            const double framesBefore = mesh.frames();
            const double cpuBefore = bench::processCpuSeconds(mesh.pid());
            QElapsedTimer span;
            span.start();
            spinUntil([] { return false; }, cpuSpanMs);
            const double cpuAfter = bench::processCpuSeconds(mesh.pid());
            if (cpuBefore < 0 || cpuAfter < 0) {
                state.SkipWithError("the host's /proc/<pid>/stat could not be read");
                return;
            }
            const double seconds = double(span.elapsed()) / 1000.0;
            cpuShare = (cpuAfter - cpuBefore) / seconds;
            state.counters["texts"] = mesh.texts() - textsBefore;
            state.counters["frames_per_s"] = (mesh.frames() - framesBefore) / seconds;

            for (qsizetype at = 0; at < typedLetters.size(); at += 3) {
                const QJsonObject typed = mesh.request({ { u"do"_s, u"type"_s },
                    { u"item"_s, u"nodeSearch"_s }, { u"text"_s, typedLetters.mid(at, 3) } });
                if (!typed.value(u"ok"_s).toBool()) {
                    state.SkipWithError(("typing failed: " + text(typed)).c_str());
                    return;
                }
                for (const QJsonValue& ms : typed.value(u"keyMs"_s).toArray())
                    keyMs.push_back(ms.toDouble());
                const QJsonObject cleared
                    = mesh.request({ { u"do"_s, u"click"_s }, { u"item"_s, u"clearSearch"_s } });
                if (!cleared.value(u"ok"_s).toBool()) {
                    state.SkipWithError(("clearing failed: " + text(cleared)).c_str());
                    return;
                }
                // The next letters meet the list of live traffic again, not the one just cleared.
                spinUntil([] { return false; }, 3 * textEveryMs);
            }
            state.SetIterationTime(double(span.elapsed()) / 1000.0);
        }
        state.counters["cpu_pct"] = 100 * cpuShare;
        state.counters["key_median_ms"] = percentile(keyMs, 0.5);
        state.counters["key_p90_ms"] = percentile(keyMs, 0.9);
        state.counters["key_max_ms"]
            = keyMs.empty() ? 0 : *std::max_element(keyMs.begin(), keyMs.end());
        state.counters["keys"] = double(keyMs.size());
        if (!mesh.finish(error))
            state.SkipWithError(error.c_str());
    }
    BENCHMARK(BM_LiveTraffic)
        ->ArgNames({ "tabs", "heardHours" })
        ->Args({ 0, 48 })
        ->Args({ 1, 48 })
        ->Args({ 0, 20 })
        ->Args({ 1, 20 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
