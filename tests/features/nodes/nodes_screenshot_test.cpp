// A screenshot of the nodes page in a real X window (run under xvfb-run), kept as a test
// artefact: the fake radio's neighbours and four stored rows with a mismatched key, a node known
// only from the mirror, an ignored node and a favourite. The favourite's star is checked in the
// pixels.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "features/nodes/node_list_model.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/local_release_lookup.h"
#include "support/quick_shots.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Puts a connected fake radio and four hand-made rows behind a real page, saves a picture of
    // it, then looks for the favourite's star, first as a visible item and then as amber pixels in
    // that same picture.
    TEST(NodesScreenshotTest, BadgedRowsUnderXvfb)
    {
        // Without an X display the test is skipped, not failed. GTEST_SKIP returns from the test
        // body, so nothing below runs.
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        // Declaration order matters here: locals are destroyed in reverse, so the container goes
        // before the folder, the platform services it holds by raw pointer, and the radio. The QML
        // engine, declared later still, goes before the container.
        QTemporaryDir dir;
        test::FakePlatform platform;
        test::FakeRadio radio;
        radio.node().addNeighbours(30);
        ProviderContainer container;
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(platformServicesProvider, platform.services.get());
        container.overrideWith(mirrorActiveProvider, [](ProviderRef<bool>&) { return true; });
        test::keepReleaseLookupLocal(container);
        ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
        // The theme is one shared instance, so each test here sets the light look itself and does
        // not depend on what ran before.
        Theme::instance()->setDark(false);

        const std::shared_ptr<RadioSession> link = container.read(radioProvider);
        link->connect(radio.target());
        // A ready link is not enough. The active node database must also have become the one for
        // this radio's number, because the rows below are written to whatever databaseProvider
        // gives after this wait.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return link->state() == RadioState::ready
                    && container.read(activeNodeDbProvider) == radio.node().num();
            },
            std::chrono::seconds(10)));

        // The ages are taken from the system clock, as this container's time source is not
        // overridden.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Builds the part the four rows share. Fields not named here keep their defaults, and each
        // row then sets what makes it special.
        auto row = [&](qint64 num, const QString& name, qint64 ago) {
            return NodesCompanion { .num = num,
                .longName = name,
                .shortName = name.left(2),
                .lastHeard = std::optional<QDateTime>(now.addSecs(-ago)),
                .onRadio = true };
        };
        NodesCompanion mismatch = row(0x7001, u"Ключ не тот"_s, 30);
        mismatch.publicKey = std::optional<QByteArray>(QByteArray(32, 'k'));
        // A stored key of 32 'k' bytes and an announced one of 32 'n' bytes differ, which is what
        // makes this row a mismatch. The favourite below has a stored key alone.
        mismatch.newPublicKey = std::optional<QByteArray>(QByteArray(32, 'n'));
        mismatch.rssi = std::optional<qint64>(-117);
        mismatch.snr = std::optional<double>(-3.5);
        mismatch.hopsAway = std::optional<qint64>(0);
        NodesCompanion mirrorOnly = row(0x7002, u"Только зеркало"_s, 400);
        // Undoes the true that row() sets, so the node is known from the mirror and not from the
        // radio.
        mirrorOnly.onRadio = false;
        mirrorOnly.onMirror = true;
        mirrorOnly.viaMqtt = true;
        NodesCompanion ignored = row(0x7003, u"Игнорируемая"_s, 7200);
        ignored.isIgnored = true;
        ignored.rssi = std::optional<qint64>(-126);
        // 90000 seconds is 25 hours, just past the default filter's day. This row needs the heard
        // limit lifted below in order to show, as the ignored one needs showIgnored.
        NodesCompanion favorite = row(0x7004, u"Избранная"_s, 90000);
        favorite.isFavorite = true;
        favorite.isUnmessagable = true;
        favorite.publicKey = std::optional<QByteArray>(QByteArray(32, 'k'));
        const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
        // Each write is waited for, so all four rows are stored before the page is created.
        for (const NodesCompanion& node : { mismatch, mirrorOnly, ignored, favorite }) {
            db->database()
                .upsert(NodesTable(), NodesCompanion::insert(node), { &NodesTable::num })
                .waitForFinished();
        }
        // Every node, heard or not, ignored ones too.
        container.set(nodeFilterProvider,
            NodeFilter().copyWith({ .onlineHours = std::optional<int>(), .showIgnored = true }));

        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        // The container has to be attached before the QML is loaded, since the page is created
        // during loadData.
        container.attachTo(engine);
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import Korvane\n"
                        "ApplicationWindow {\n"
                        "    width: 600; height: 900; visible: true\n"
                        "    color: Theme.pageBackground\n"
                        "    AppRouter { id: router }\n"
                        "    NodesPage { anchors.fill: parent; router: router }\n"
                        "}\n");
        // QML that fails to load leaves no root object, so a mistake in the text above shows up
        // here.
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        auto* page = window->findChild<QQuickItem*>(u"nodesPage"_s);
        ASSERT_NE(page, nullptr);
        auto* model = page->property("model").value<NodeListModel*>();
        ASSERT_NE(model, nullptr);
        // The 35 rows are the radio's own node, its 30 neighbours and the four rows stored above.
        // The window must be exposed as well before it can be grabbed. On a timeout the title,
        // with its counts, is printed.
        ASSERT_TRUE(
            test::waitUntil([&] { return window->isExposed() && model->rows()->count() == 35; },
                test::firstFrameDeadline))
            << model->title().toStdString();
        // The condition is never true, so this simply runs the event loop for 300 ms to let the
        // page finish drawing. Its false result is expected and ignored.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(300));

        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString artifacts = QStringLiteral(KORVANE_ARTIFACT_DIR);
        QDir().mkpath(artifacts);
        const QString path = artifacts + u"/nodes-page.png"_s;
        // The picture is saved before the star is looked for, so it is there to look at when those
        // checks fail.
        ASSERT_TRUE(shot.save(path)) << path.toStdString();

        // List rows are items of the list, not QObject children of the window: walk the items.
        QQuickItem* star = nullptr;
        // A std::function is used because the lambda has to call itself. isVisible() is false as
        // well when a parent is hidden, so a badge inside a hidden item does not count.
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == u"favoriteBadge"_s && item->isVisible())
                star = item;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        ASSERT_NE(star, nullptr);
        // The star's amber somewhere in its box.
        const QRectF box = star->mapRectToScene(QRectF(0, 0, star->width(), star->height()));
        bool amber = false;
        for (int y = int(box.top()); y < int(box.bottom()) && !amber; ++y) {
            for (int x = int(box.left()); x < int(box.right()) && !amber; ++x) {
                // The box is in logical coordinates and the picture in device pixels, hence the
                // ratio: at a ratio of 2, the point (10, 20) is read at pixel (20, 40).
                const QColor pixel = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
                // The ranges leave room for blended edges. A colour such as (255, 160, 0) passes,
                // while white fails on green and blue. One matching pixel is enough and ends both
                // loops.
                amber = pixel.red() > 230 && pixel.green() > 140 && pixel.green() < 190
                    && pixel.blue() < 40;
            }
        }
        EXPECT_TRUE(amber);
    }

    // At 1920 the list pane takes its share of the window and its title shows whole, counts
    // included; at 840 (the narrowest split) the word goes and the counts stay whole. Both kept as
    // pictures.
    TEST(NodesScreenshotTest, ListPaneTitleWholeAt1920AndCountsWholeAt840)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        QTemporaryDir dir;
        test::FakePlatform platform;
        ProviderContainer container;
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(platformServicesProvider, platform.services.get());
        container.overrideWith(mirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
        test::keepReleaseLookupLocal(container);
        ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
        Theme::instance()->setDark(false);

        // 3,000 nodes, 1,512 of them heard within the default filter's day.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // No radio is connected in this test, so the total stays at the 3,000 rows written here.
        // They go in as one batch and not as 3,000 separate writes.
        Batch batch;
        for (int i = 0; i < 3000; ++i) {
            // The oldest of the first 1512 nodes is 1511 * 57 = 86127 seconds old, 273 short of
            // the 86400 in a day, and that margin covers the time the test itself takes. A step of
            // 58 would give 87638 and push some out. The others start at 91512 seconds, well
            // outside the day.
            const qint64 ago = i < 1512 ? qint64(i) * 57 : 90000 + i;
            // The number is the upsert key and must differ for each node, or rows would merge and
            // the total drop. The short names repeat after 100, which does no harm.
            batch.upsert(NodesTable(),
                NodesCompanion::insert(NodesCompanion { .num = 0x20000000 + i,
                    .longName = u"Узел %1"_s.arg(i),
                    .shortName = u"У%1"_s.arg(i % 100),
                    .lastHeard = std::optional<QDateTime>(now.addSecs(-ago)),
                    .onRadio = true }),
                { &NodesTable::num });
        }
        container.read(databaseProvider)->database().batch(std::move(batch)).waitForFinished();

        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        container.attachTo(engine);
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import Korvane\n"
                        "ApplicationWindow {\n"
                        "    width: 1920; height: 1080; visible: true\n"
                        "    color: Theme.pageBackground\n"
                        "    AppRouter { id: router }\n"
                        "    NodesPage { anchors.fill: parent; router: router }\n"
                        "}\n");
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        auto* page = window->findChild<QQuickItem*>(u"nodesPage"_s);
        ASSERT_NE(page, nullptr);
        auto* model = page->property("model").value<NodeListModel*>();
        ASSERT_NE(model, nullptr);
        // The filter is left at its default here, so only the nodes heard within a day are listed.
        ASSERT_TRUE(
            test::waitUntil([&] { return window->isExposed() && model->rows()->count() == 1512; },
                test::firstFrameDeadline))
            << model->title().toStdString();
        EXPECT_EQ(model->title(), u"Ноды (1512 из 3000)"_s);

        // The visible title of the list pane (the detail pane has none while nothing is chosen).
        const auto shownTitle = [&]() -> QQuickItem* {
            QQuickItem* found = nullptr;
            const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                // Keeps the first visible title met, parents before children. With none visible
                // the result stays null, which the caller checks for.
                if (item->objectName() == u"pageTitle"_s && item->isVisible())
                    found = found ? found : item;
                for (QQuickItem* child : item->childItems())
                    walk(child);
            };
            walk(window->contentItem());
            return found;
        };
        const struct {
            int width;
            QString text;
            const char* file;
        } cases[] = {
            { 1920, u"Ноды (1512 из 3000)"_s, "/nodes-list-pane-1920.png" },
            { 840, u"1512 из 3000"_s, "/nodes-list-pane-840.png" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.width);
            // The new size arrives through window events, so the width and the title's text are
            // waited for together. The title is looked up afresh on each poll, so the pointer used
            // afterwards comes from the last look.
            window->resize(c.width, 1080);
            QQuickItem* title = nullptr;
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    title = shownTitle();
                    return window->width() == c.width && title
                        && title->property("text").toString() == c.text;
                },
                std::chrono::seconds(10)))
                << (title ? title->property("text").toString().toStdString() : "no title");
            test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
            EXPECT_FALSE(title->property("truncated").toBool());
            // Half a pixel of slack allows for rounding between the text's measured width and the
            // item's.
            EXPECT_LE(title->property("contentWidth").toDouble(), title->width() + 0.5);
            auto* pane = window->findChild<QQuickItem*>(u"splitListPane"_s);
            ASSERT_NE(pane, nullptr);
            // Any width other than 1920 is expected to give 260, so a new case in the table needs
            // its own pane width here.
            EXPECT_EQ(pane->width(), c.width == 1920 ? 560 : 260);

            const QImage shot = window->grabWindow();
            ASSERT_FALSE(shot.isNull());
            const QString artifacts = QStringLiteral(KORVANE_ARTIFACT_DIR);
            QDir().mkpath(artifacts);
            ASSERT_TRUE(shot.save(artifacts + QString::fromLatin1(c.file)));
        }
    }

} // namespace
} // namespace korvane
