// Entering the busiest chat in the host executable's own window (xcb on a private Xvfb, Mesa's
// software OpenGL), connected over TCP to a fake radio with 250 nodes: from the router's go to
// the message list standing at its first unread message with "Новые сообщения" on screen, for
// 60, 200 and 2,000 unread texts on the primary channel (aim: under 1 s). The chat also holds
// 100 texts read before. The first entry of a run is timed alone (the feed's row limit is
// raised then); later entries come back from the node list, each with the unread count left
// by the one before, the limit already raised and the list's place kept. Counters: the first
// entry's time, how often the jump-to-bottom button came or went during an entry (once is
// right) and when it last did, from the host's own log.
//
// Run it by hand in a Release build (`cmake -B build-release -DCMAKE_BUILD_TYPE=Release`) with
// Xvfb installed; the figures depend on the machine's load, which other work may share.

#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "data/database/messages_table.h"

#include "bench_chat_home.h"
#include "bench_wait.h"
#include "support/driven_host.h"
#include "support/fake_radio.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace korvane;

constexpr int entryNeighbours = 250;
constexpr quint32 entryFirstNeighbour = 0x10000001;
constexpr int entryReadTexts = 100;
constexpr int entryLimitMs = 30000;

QJsonObject goShownRequest(const QString& location, const QJsonArray& expect)
{
    return QJsonObject { { u"do"_s, u"goShown"_s }, { u"location"_s, location },
        { u"timeoutMs"_s, entryLimitMs }, { u"expect"_s, expect },
        { u"absent"_s, QJsonArray { u"feedLoading"_s } } };
}

// What the host logged about the jump-to-bottom button since `from` in `output`: how often it
// came or went, and when it last did (ms from the chat's start).
struct ButtonLog {
    int changes = 0;
    double lastMs = 0;
};

ButtonLog buttonLog(const std::string& output, std::size_t from)
{
    static const QRegularExpression line(u"jump-to-bottom button (shown|hidden) at (\\d+) ms"_s);
    ButtonLog log;
    const QString text = QString::fromStdString(output.substr(std::min(from, output.size())));
    for (auto match = line.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        ++log.changes;
        log.lastMs = found.captured(2).toDouble();
    }
    return log;
}

void BM_ChatEntry(benchmark::State& state)
{
    const int unread = int(state.range(0));
    test::FakeNode node = test::FakeNode::standard();
    node.addNeighbours(entryNeighbours, entryFirstNeighbour);
    const quint32 heard = quint32(QDateTime::currentSecsSinceEpoch() - 60);
    for (meshtastic::NodeInfo& info : node.nodes)
        info.set_last_heard(heard);
    test::FakeRadio radio(node);
    QTemporaryDir home;
    bench::prepareChatHome(radio, home,
        { .firstNeighbour = entryFirstNeighbour,
            .neighbours = entryNeighbours,
            .read = entryReadTexts,
            .unread = unread,
            .body = u"Сообщение номер %1 в общий канал"_s });
    test::DrivenHost host(QStringLiteral(KORVANE_HOST_BINARY), home);
    QProcessEnvironment env;
    env.insert(u"QT_LOGGING_RULES"_s, u"korvane.chat.list=true"_s);
    if (!host.start(env)) {
        state.SkipWithError(("the host did not start: " + host.output()).c_str());
        return;
    }
    if (!bench::tryRunUntil([&] { return radio.wantConfigIds().size() >= 2; })) {
        state.SkipWithError("the host did not connect");
        return;
    }
    const QJsonArray otherShown { QJsonObject {
        { u"item"_s, u"feedTitle"_s }, { u"property"_s, u"text"_s }, { u"equals"_s, u"Дача"_s } } };
    const QJsonArray chatShown { QJsonObject { { u"item"_s, u"messageListPane"_s },
                                     { u"property"_s, u"controller.positioned"_s },
                                     { u"equals"_s, true } },
        u"newDivider"_s };

    double firstMs = -1;
    int entries = 0;
    double buttonChanges = 0;
    double settledMs = 0;
    for (auto _ : state) {
        const QJsonObject left = host.request(goShownRequest(u"/chat/дача"_s, otherShown), 60000);
        const std::size_t logFrom = host.output().size();
        const QJsonObject entered
            = host.request(goShownRequest(u"/chat/longfast"_s, chatShown), entryLimitMs + 10000);
        if (!left.value(u"ok"_s).toBool() || !entered.value(u"ok"_s).toBool()) {
            state.SkipWithError(QJsonDocument(entered.value(u"ok"_s).toBool() ? left : entered)
                                    .toJson(QJsonDocument::Compact)
                                    .constData());
            break;
        }
        const double ms = entered.value(u"ms"_s).toDouble();
        state.SetIterationTime(ms / 1000);
        if (firstMs < 0)
            firstMs = ms;
        // A button that comes and goes again does so within a second or two of the entry.
        (void)bench::tryRunUntil([] { return false; }, std::chrono::milliseconds(2000));
        const ButtonLog log = buttonLog(host.output(), logFrom);
        buttonChanges += log.changes;
        settledMs = std::max(settledMs, log.lastMs);
        ++entries;
    }
    state.counters["unread"] = unread;
    state.counters["firstEntryMs"] = firstMs;
    state.counters["buttonChanges"] = entries > 0 ? buttonChanges / entries : 0;
    state.counters["buttonSettledMs"] = settledMs;
    host.quit();
    // A run of a faulty build gives no figures.
    if (const QStringList warnings = host.qmlWarnings(); !warnings.isEmpty())
        state.SkipWithError(
            ("QML warnings of the host:\n" + warnings.join(u'\n').toStdString()).c_str());
}

} // namespace

BENCHMARK(BM_ChatEntry)
    ->Arg(60)
    ->Arg(200)
    ->Arg(999)
    ->Arg(2000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
