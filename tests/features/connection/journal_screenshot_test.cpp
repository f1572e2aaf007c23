// Screenshots of the journal and report screens in a real X window (run under xvfb-run), kept as
// test artefacts: the journal with a line of each kind, whose colours are checked in the pixels,
// and the report form and the sent view against a loopback report service.

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/report_flow.h"
#include "core/diagnostics/report_uploader.h"
#include "core/radio/journal.h"
#include "features/settings/home/report_page_model.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/http_test_server.h"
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

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    class JournalScreenshotTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            if (QGuiApplication::platformName() != u"xcb"_s)
                GTEST_SKIP() << "needs an X display (run through xvfb-run)";
            container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
            container.overrideValue(platformServicesProvider, platform.services.get());
            container.overrideValue(reportUploaderProvider,
                std::make_shared<ReportUploader>(server.url(u"/r/"_s), u"shot-key"_s));
            test::keepReleaseLookupLocal(container);
            ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
            Theme::instance()->setDark(false);
        }
        void TearDown() override { container.dispose(); }

        // A 480-px window showing `page`; the window.
        QQuickWindow* show(const char* page, int height)
        {
            engine.addImportPath(u"qrc:/qt/qml"_s);
            container.attachTo(engine);
            engine.loadData(QByteArray("import QtQuick\n"
                                       "import QtQuick.Controls\n"
                                       "import Korvane\n"
                                       "ApplicationWindow {\n"
                                       "    width: 480; height: ")
                + QByteArray::number(height)
                + "; visible: true\n"
                  "    color: Theme.pageBackground\n    "
                + page + " { anchors.fill: parent }\n}\n");
            if (engine.rootObjects().size() != 1)
                return nullptr;
            auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
            test::waitUntil(
                [&] { return window && window->isExposed(); }, test::firstFrameDeadline);
            return window;
        }

        static void save(QQuickWindow& window, const QString& name)
        {
            test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
            const QImage shot = window.grabWindow();
            ASSERT_FALSE(shot.isNull());
            const QString artifacts = QStringLiteral(KORVANE_ARTIFACT_DIR);
            QDir().mkpath(artifacts);
            ASSERT_TRUE(shot.save(artifacts + u'/' + name)) << name.toStdString();
        }

        QTemporaryDir dir;
        test::FakePlatform platform;
        test::HttpTestServer server;
        ProviderContainer container;
        QQmlApplicationEngine engine;
    };

    TEST_F(JournalScreenshotTest, JournalLinesInTheirKindsColours)
    {
        const std::shared_ptr<Journal> journal = container.read(journalProvider);
        journal->clear();
        journal->add(JournalKind::app, u"Подключение: 127.0.0.1:4403 ████████████████"_s);
        journal->add(JournalKind::radio, u"!0000abcd → ^all TEXT_MESSAGE_APP (12 байт) ████████"_s);
        journal->add(JournalKind::node, u"INFO  | [Router] Received routing ██████████████"_s);
        journal->add(JournalKind::error, u"Ошибка: соединение разорвано ██████████████████"_s);
        journal->add(JournalKind::app, u"<b>разметка</b> и\nперевод строки"_s);
        QQuickWindow* window = show("JournalPage", 480);
        ASSERT_NE(window, nullptr);
        save(*window, u"journal-page.png"_s);

        // The solid blocks at the end of the lines are drawn in the line's colour.
        const QImage shot = window->grabWindow();
        auto* list = window->findChild<QQuickItem*>(u"journalList"_s);
        ASSERT_NE(list, nullptr);
        QList<QQuickItem*> rows;
        for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (child->objectName() == u"journalRow"_s)
                rows << child;
        }
        ASSERT_EQ(rows.size(), 5);
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({}).y() < b->mapToScene({}).y();
        });
        const ColorScheme colors = Theme::instance()->colors();
        const QColor expected[]
            = { colors.primary, colors.onSurfaceVariant, colors.onSurface, colors.error };
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // A point well inside the blocks: the row's vertical centre, towards the end.
            bool found = false;
            for (int x = 300; x < 460 && !found; ++x) {
                const QPointF at = rows[i]->mapToScene(QPointF(x, rows[i]->height() / 2));
                found = shot.pixelColor((at * shot.devicePixelRatio()).toPoint()).rgb()
                    == expected[i].rgb();
            }
            EXPECT_TRUE(found) << expected[i].name().toStdString();
        }
    }

    TEST_F(JournalScreenshotTest, ReportFormAndSentView)
    {
        server.route(u"/r/v1/reports"_s,
            test::HttpResponse::withStatus(
                201, R"({"id":"KM-2026-0042"})", { { "Content-Type", "application/json" } }));
        container.read(journalProvider)->add(JournalKind::app, u"Запуск приложения"_s);
        QQuickWindow* window = show("ReportPage", 1500);
        ASSERT_NE(window, nullptr);
        auto* page = window->findChild<QQuickItem*>(u"reportPage"_s);
        ASSERT_NE(page, nullptr);
        auto* model = page->property("model").value<ReportPageModel*>();
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return model->stage() == u"ready"_s; }));
        auto* comment = window->findChild<QQuickItem*>(u"reportComment"_s);
        ASSERT_NE(comment, nullptr);
        comment->setProperty("text", u"После обновления не подключается по Bluetooth."_s);
        EXPECT_EQ(model->commentCounter(), u"46/2000"_s);
        save(*window, u"report-form.png"_s);

        model->send();
        ASSERT_TRUE(test::waitUntil([&] { return model->isSent(); }));
        save(*window, u"report-sent.png"_s);
    }

} // namespace
} // namespace korvane
