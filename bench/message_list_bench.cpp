// A chat's message list with 500 bubbles, a third of them quoting an older message and every
// fifth carrying reactions of three senders:
// - one frame of scrolling towards older messages as the window draws it (the scroll, then
//   polish, synchronisation, rendering and the swap; the software scene graph unless
//   QT_QUICK_BACKEND says otherwise; aim: under 16 ms);
// - one new message arriving: the bubbles rebuilt and diffed, and the roles of every row the
//   update announces read as the list view reads them (aim: under 3 ms);
// - scrollToItem from the newest bubble to number 480 (aim: under 1 s);
// - and, to tell where a frame's time goes, one bubble built.
// The feed is handed in through its provider, so the database's own time is left out. Run it
// in a Release build with TZ unset, offscreen or under xvfb-run.

#include "app/chat_providers.h"
#include "bench_container.h"
#include "bench_frames.h"
#include "features/chat/chat_bubble_model.h"
#include "features/chat/chat_feed_model.h"
#include "ui/kit/list_view_port.h"
#include "ui/kit/scroll_to_item.h"
#include "ui/theme/theme.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using namespace korvane;

constexpr qint64 listBroadcast = 0xFFFFFFFF;
constexpr qint64 listOwnNum = 1000;
constexpr int listBubbles = 500;

// Bubbles `newest` down to `newest - count + 1` (newest first) from 12 senders, one in seven the
// user's own, a minute apart: every third quotes the message 17 older, every fifth has three
// reactions, which come first in the feed (they are newer than their message).
QList<Message> listFeed(qint64 newest, int count)
{
    const QStringList bodies = {
        u"Всем привет! Кто слышит меня на LongFast? Антенна на крыше, 5 км до города."_s,
        u"Принял, сигнал хороший, SNR 7.5. Завтра попробую с холма."_s,
        u"ok"_s,
        u"Встреча в субботу в 10:00 у старой станции, берите рации и запасные аккумуляторы."_s,
    };
    const QStringList emoji = { u"👍"_s, u"❤️"_s, u"😂"_s };
    QList<Message> rows;
    for (qint64 id = newest; id > newest - count; --id) {
        const bool own = id % 7 == 0;
        const QDateTime at = QDateTime::fromSecsSinceEpoch(1'741'600'000 + id * 60, Qt::UTC);
        if (id % 5 == 0) {
            for (int r = 0; r < 3; ++r)
                rows << Message({ .id = 1'000'000 + id * 3 + r,
                    .packetId = 2'000'000 + id * 3 + r,
                    .fromNum = 2000 + r,
                    .toNum = listBroadcast,
                    .channelKey = u"longfast"_s,
                    .body = emoji[r],
                    .rxTime = at.addSecs(20 + r),
                    .replyId = 5000 + id,
                    .emoji = 1,
                    .heardOnRadio = true });
        }
        rows << Message({ .id = id,
            .packetId = 5000 + id,
            .fromNum = own ? listOwnNum : 2000 + id % 12,
            .toNum = listBroadcast,
            .channelKey = u"longfast"_s,
            .body = bodies[id % bodies.size()],
            .rxTime = at,
            .isOutgoing = own,
            .replyId = id % 3 == 0 ? std::optional<qint64>(5000 + id - 17) : std::nullopt,
            .rxSnr = 6.5,
            .rxRssi = -90,
            .hopStart = 3,
            .hopLimit = 3,
            .ackState = own ? AckState::acked : AckState::none,
            .heardOnRadio = true });
    }
    return rows;
}

// The senders' node rows.
void listNodes(ProviderContainer& container)
{
    QList<Node> nodes;
    for (qint64 num = 2000; num < 2012; ++num)
        nodes << Node({ .num = num,
            .longName = u"Нода %1"_s.arg(num),
            .shortName = u"N%1"_s.arg(num % 100) });
    container.overrideValue(nodeNamesProvider, AsyncValue<QList<Node>>::data(nodes));
}

// The list in a 480 x 800 window over a feed of 500 bubbles, standing at the newest.
struct ListWindow {
    bench::BenchContainer screens { listNodes };
    QQmlEngine engine;
    std::unique_ptr<ChatFeedModel> model;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* list = nullptr;
    std::shared_ptr<ListViewPort> port;
    int swapped = 0;

    ListWindow()
    {
        Theme::instance();
        const QString chatId = u"longfast"_s;
        model = std::make_unique<ChatFeedModel>(screens.container, chatId);
        bench::runUntil([&] { return model->isReady(); });
        screens.container.set(
            feedPageProvider(chatId), screens.feedPage(chatId, listFeed(10'000, listBubbles)));
        bench::runUntil([&] { return model->bubbles()->rowCount() == listBubbles; });

        engine.addImportPath(u"qrc:/qt/qml"_s);
        screens.container.attachTo(engine);
        QQmlComponent component(&engine);
        component.setData(uR"(
            import QtQuick
            import Korvane
            Window {
                property ChatFeedModel feedModel
                width: 480; height: 800; visible: true
                color: Theme.pageBackground
                MessageList { anchors.fill: parent; feed: feedModel }
            })"_s.toUtf8(),
            QUrl(u"qrc:/message_list_bench.qml"_s));
        window.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
            { { u"feedModel"_s, QVariant::fromValue(model.get()) } })));
        if (!window) {
            qWarning("%s", qPrintable(component.errorString()));
            return;
        }
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++swapped; });
        list = window->findChild<QQuickItem*>(u"messageList"_s);
        port = std::make_shared<ListViewPort>(list);
        bench::runUntil([&] { return port->hasPosition() && swapped > 0; });
    }

    ~ListWindow()
    {
        port.reset();
        window.reset();
    }

    // Draws one frame and waits for its swap; false when none came.
    bool frame() { return bench::drawFrame(*window, swapped); }

    std::string label() const { return bench::sceneGraphLabel(*window); }
};

// One frame of a scroll towards older messages by `step` pixels; back at the newest end when
// the old end is reached (not timed).
void BM_ScrollFrame(benchmark::State& state)
{
    ListWindow shown;
    if (!shown.window || !shown.list) {
        state.SkipWithError("the list did not come up");
        return;
    }
    const double step = double(state.range(0));
    double built = 0;
    for (auto _ : state) {
        if (shown.port->offset() + step > shown.port->maxExtent()) {
            state.PauseTiming();
            shown.port->jumpTo(0);
            shown.frame();
            state.ResumeTiming();
        }
        QElapsedTimer timer;
        timer.start();
        shown.port->jumpTo(shown.port->offset() + step);
        if (!shown.frame()) {
            state.SkipWithError("no frame came");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        built += shown.list->property("contentItem").value<QQuickItem*>()->childItems().size();
    }
    state.counters["items"] = benchmark::Counter(built, benchmark::Counter::kAvgIterations);
    state.SetLabel(shown.label());
}
BENCHMARK(BM_ScrollFrame)
    ->ArgName("px")
    ->Arg(40)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// scrollToItem from the newest bubble to number 480, a viewport and a frame per step, then the
// reveal: at once as the entry positioning does (0), or the 300 ms scroll of a jump (300).
void BM_ScrollToItem480(benchmark::State& state)
{
    const std::chrono::milliseconds reveal(state.range(0));
    ListWindow shown;
    if (!shown.window || !shown.list) {
        state.SkipWithError("the list did not come up");
        return;
    }
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.port->jumpTo(0);
        shown.frame();
        const int before = shown.swapped;
        state.ResumeTiming();
        bool done = false;
        bool reached = false;
        [](std::shared_ptr<ListViewPort> port, std::chrono::milliseconds duration, bool& reachedOut,
            bool& doneOut) -> QCoro::Task<void> {
            reachedOut = co_await scrollToItem(port, 480, listBubbles, 0.5, duration);
            doneOut = true;
        }(shown.port, reveal, reached, done);
        if (!bench::trySpinUntil([&] { return done; }, std::chrono::seconds(30)) || !reached) {
            state.SkipWithError("item 480 was not reached");
            return;
        }
        frames += shown.swapped - before;
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.SetLabel(shown.label());
}
BENCHMARK(BM_ScrollToItem480)
    ->ArgName("reveal ms")
    ->Arg(0)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One bubble built and destroyed, as the list does for every bubble that scrolls in: an incoming
// text with a quote and three source labels in a 480 px wide list.
void BM_BuildBubble(benchmark::State& state)
{
    ListWindow shown;
    if (!shown.window) {
        state.SkipWithError("the list did not come up");
        return;
    }
    QQmlComponent component(&shown.engine);
    component.setData("import Korvane\nMessageBubble { }\n", QUrl(u"qrc:/bubble_bench.qml"_s));
    ChatBubbleModel& model = *shown.model->bubbles();
    // The values of bubble 3 (a quote, an incoming message) as the view takes them.
    QVariantMap values;
    const QHash<int, QByteArray> roles = model.roleNames();
    for (auto role = roles.cbegin(); role != roles.cend(); ++role)
        values.insert(QString::fromUtf8(role.value()), model.data(model.index(3), role.key()));
    // Roles the bubble does not draw.
    for (const QString& unused : { u"position"_s, u"canAnswer"_s, u"retryable"_s })
        values.remove(unused);
    values.insert(u"index"_s, 3);
    values.insert(u"width"_s, 480);
    for (auto _ : state) {
        std::unique_ptr<QObject> bubble(component.createWithInitialProperties(values));
        if (!bubble) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        qobject_cast<QQuickItem*>(bubble.get())->setParentItem(shown.window->contentItem());
        benchmark::DoNotOptimize(qobject_cast<QQuickItem*>(bubble.get())->implicitHeight());
    }
}
BENCHMARK(BM_BuildBubble)->Unit(benchmark::kMicrosecond);

// One new message in a feed of 500 bubbles: the rebuild and keyed diff, and every role of the
// rows the update announced, read as the view reads them.
void BM_NewMessageRolesAndDiff(benchmark::State& state)
{
    ChatBubbleModel model;
    QHash<qint64, Node> nodes;
    for (qint64 num = 2000; num < 2012; ++num)
        nodes.insert(num, Node({ .num = num, .longName = u"Нода %1"_s.arg(num) }));
    model.setNodes(nodes);
    model.setOwnNum(quint32(listOwnNum));
    model.setMentionAccent(QColor(u"#34a853"_s));
    model.setMirrorActive(true);
    model.setVisitMark(QDateTime::fromSecsSinceEpoch(1'741'600'000 + 9'700 * 60, Qt::UTC));
    const QList<Message> before = listFeed(10'000, listBubbles);
    const QList<Message> after = listFeed(10'001, listBubbles);
    model.setFeed(before, {}, {});

    const QList<int> roles = model.roleNames().keys();
    QList<int> touched;
    QObject::connect(
        &model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                touched << row;
        });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& from, const QModelIndex& to) {
            for (int row = from.row(); row <= to.row(); ++row)
                touched << row;
        });
    bool flip = false;
    double rowsRead = 0;
    for (auto _ : state) {
        touched.clear();
        model.setFeed(flip ? before : after, {}, {});
        flip = !flip;
        for (int row : std::as_const(touched))
            for (int role : roles)
                benchmark::DoNotOptimize(model.data(model.index(row), role));
        rowsRead += touched.size();
    }
    state.counters["rows read"] = benchmark::Counter(rowsRead, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_NewMessageRolesAndDiff)->Unit(benchmark::kMicrosecond);

} // namespace
