// A screenshot of the environment telemetry page over a week of hourly samples in a real X window
// (run under xvfb-run), kept as a test artefact. The temperature line's green is checked in the
// pixels of its chart.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/provider_container.h"
#include "core/proto/message_codec.h"
#include "data/database/app_database.h"
#include "data/database/nodes_table.h"
#include "data/database/telemetry_log_table.h"
#include "features/nodes/telemetry_page_model.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/local_release_lookup.h"
#include "support/quick_shots.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include "meshtastic/telemetry.pb.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    TEST(TelemetryScreenshotTest, WeekOfEnvironmentUnderXvfb)
    {
        // Only the xcb platform runs the test. On another one, such as offscreen, it is skipped
        // rather than failed, so a run without an X display stays green but leaves no picture.
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        // Declaration order matters: locals die in reverse, so the container goes before the
        // platform services it holds by raw pointer and before the folder its database lies in.
        QTemporaryDir dir;
        test::FakePlatform platform;
        ProviderContainer container;
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(platformServicesProvider, platform.services.get());
        container.overrideWith(mirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
        test::keepReleaseLookupLocal(container);
        // Runs after the overrides, so that what it reads from the container is already the test's
        // own, and must finish before databaseProvider is read below.
        ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
        Theme::instance()->setDark(false);

        const QDateTime now = QDateTime::currentDateTimeUtc();
        const std::shared_ptr<AppDatabase> db = container.read(databaseProvider);
        // One transaction covers the node and its samples. The lambda captures `now` by reference,
        // so the wait at the end also keeps that capture valid.
        db->database()
            .transaction([&](Connection& connection) {
                connection.insert(NodesTable(),
                    NodesCompanion::insert({ .num = 0x5151,
                        .longName = u"Метеостанция на крыше"_s,
                        .onRadio = true }));
                // Counts back from 168 to 0 hours ago, oldest first. The gap below drops hours 61
                // to 71, so 158 of the 169 samples are stored.
                for (int hour = 7 * 24; hour >= 0; --hour) {
                    // A daily wave: 6 hours ago it is 1, giving 10.12 °C and 55 % humidity; 18
                    // hours ago it is -1, giving -1.64 °C and 85 %.
                    const double day = std::sin((hour % 24) / 24.0 * 2 * M_PI);
                    meshtastic::Telemetry telemetry;
                    auto* metrics = telemetry.mutable_environment_metrics();
                    metrics->set_temperature(float(4 + 6 * day + hour * 0.02));
                    metrics->set_relative_humidity(float(70 - 15 * day));
                    metrics->set_barometric_pressure(float(1008 + 5 * std::cos(hour / 40.0)));
                    // A night without readings leaves a gap in the lines.
                    if (hour > 60 && hour < 72)
                        continue;
                    // 0x5151 is the 20817 given as nodeNum in the QML below; the two must change
                    // together or the page shows another node.
                    connection.insert(TelemetryLogTable(),
                        TelemetryLogCompanion::insert(0x5151, now.addSecs(-3600LL * hour),
                            u"environmentMetrics"_s, proto::toBuffer(telemetry)));
                }
            })
            .waitForFinished();

        // The container is attached before loadData(), because the page is created during that
        // call and its model needs the container from the start.
        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        container.attachTo(engine);
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import Korvane\n"
                        "ApplicationWindow {\n"
                        "    width: 600; height: 1100; visible: true\n"
                        "    color: Theme.pageBackground\n"
                        "    AppRouter { id: router }\n"
                        "    TelemetryPage {\n"
                        "        anchors.fill: parent; router: router\n"
                        "        nodeNum: 20817; kindName: \"environment\"\n"
                        "    }\n"
                        "}\n");
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        auto* page = window->findChild<QQuickItem*>(u"telemetryPage"_s);
        ASSERT_NE(page, nullptr);
        auto* model = page->property("model").value<TelemetryPageModel*>();
        ASSERT_NE(model, nullptr);
        // Period 2 takes in samples several days old; the page's default period is too short to
        // show the week.
        model->setPeriod(2);
        ASSERT_TRUE(test::waitUntil(
            [&] { return window->isExposed() && model->cards()->cards().size() == 3; },
            test::firstFrameDeadline))
            << model->journalTitle().toStdString();
        // The condition is never true, so this runs the event loop for the full 400 ms and lets
        // the charts finish drawing before the grab. The result is ignored on purpose.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(400));

        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString artifacts = QStringLiteral(KORVANE_ARTIFACT_DIR);
        QDir().mkpath(artifacts);
        const QString path = artifacts + u"/telemetry-environment-week.png"_s;
        // Saved before the pixels are checked, so the picture is there to look at when the colour
        // check fails.
        ASSERT_TRUE(shot.save(path)) << path.toStdString();

        QQuickItem* chart = nullptr;
        // Depth-first search that keeps the first visible match, the chart of the top card. It is
        // a std::function because the lambda has to call itself by name.
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!chart && item->objectName() == u"telemetryChart"_s && item->isVisible())
                chart = item;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        ASSERT_NE(chart, nullptr);
        // Leaves out the 44 pixels of value labels on the left, so that only the plot is searched,
        // in window coordinates like the grabbed image.
        const QRectF box = chart->mapRectToScene(QRectF(44, 0, chart->width() - 44, 180));
        int green = 0;
        for (int y = int(box.top()); y < int(box.bottom()); ++y) {
            for (int x = int(box.left()); x < int(box.right()); ++x) {
                // The loop steps in logical pixels while the image holds device pixels: at a ratio
                // of 2, point (100, 50) is read at (200, 100).
                const QColor pixel = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
                // The target is the first series colour, 43A047. Each channel may be off by up to
                // 23, so red passes from 44 to 90, which admits the blended edges of the line.
                if (std::abs(pixel.red() - 0x43) < 24 && std::abs(pixel.green() - 0xA0) < 24
                    && std::abs(pixel.blue() - 0x47) < 24)
                    ++green;
            }
        }
        EXPECT_GT(green, 200) << "the temperature line";
    }

} // namespace
} // namespace korvane
