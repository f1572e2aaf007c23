// A screenshot of the LoRa section page in a real X window (run under xvfb-run), connected to the
// fake radio, with a frequency of its own typed in so that the frequency slot is dimmed and the
// save bar shows its button; kept as a test artefact. The pixels are checked where the page's
// rules decide them: the app bar, the cards, the dimmed row and the filled button.

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "core/radio/radio_session.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/local_release_lookup.h"
#include "support/quick_shots.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    QQuickItem* findShown(QQuickItem* root, const QString& name)
    {
        return test::findQuickItem(root, name, true);
    }

    TEST(SettingsScreenshotTest, LoraPageUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        QTemporaryDir dir;
        test::FakePlatform platform;
        test::FakeRadio radio;
        ProviderContainer container;
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(platformServicesProvider, platform.services.get());
        test::keepReleaseLookupLocal(container);
        ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
        const std::shared_ptr<RadioSession> link = container.read(radioProvider);
        test::startTask(link->connect(radio.target()));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
                    && container.read(activeNodeDbProvider) == radio.node().num();
            },
            std::chrono::seconds(10)));

        QQuickStyle::setStyle(u"Material"_s);
        Theme::instance()->setDark(false);
        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        container.attachTo(engine);
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import QtQuick.Controls.Material\n"
                        "import Korvane\n"
                        "ApplicationWindow {\n"
                        "    width: 1280; height: 900; visible: true\n"
                        "    color: Theme.pageBackground\n"
                        "    Material.theme: Material.Light\n"
                        "    Material.accent: Theme.colors.primary\n"
                        "    Material.primary: Theme.appBarColor\n"
                        "    Material.background: Theme.pageBackground\n"
                        "    Material.foreground: Theme.colors.onSurface\n"
                        "    AppRouter { id: router }\n"
                        "    ConfigSectionPage {\n"
                        "        objectName: \"shotPage\"\n"
                        "        anchors.fill: parent\n"
                        "        router: router\n"
                        "        canGoBack: true\n"
                        "        section: \"loraSpec\"\n"
                        "    }\n"
                        "}\n");
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        QQuickItem* root = window->contentItem();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return window->isExposed() && findShown(root, u"field:overrideFrequency"_s)
                    && findShown(root, u"field:channelNum"_s);
            },
            std::chrono::seconds(10)));
        QObject* page = findShown(root, u"shotPage"_s);
        ASSERT_NE(page, nullptr);
        auto* model = page->property("model").value<QObject*>();
        ASSERT_NE(model, nullptr);
        auto* form = model->property("form").value<QObject*>();
        ASSERT_NE(form, nullptr);
        QMetaObject::invokeMethod(
            form, "set", Q_ARG(QString, u"overrideFrequency"_s), Q_ARG(QVariant, 869.525));
        QQuickItem* slot = findShown(root, u"field:channelNum"_s);
        ASSERT_TRUE(test::waitUntil([&] { return slot->opacity() < 0.5; }));
        ASSERT_TRUE(test::waitUntil([&] { return findShown(root, u"saveButton"_s) != nullptr; }));
        const QImage shot = test::settledGrab(window);
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(test::saveArtifact(
            shot, QStringLiteral(KORVANE_ARTIFACT_DIR), u"lora-section-page.png"_s));
        const qreal dpr = shot.devicePixelRatio();
        const Theme& theme = *Theme::instance();
        auto pixel = [&](QQuickItem* item, QPointF at) {
            return shot.pixelColor((item->mapToScene(at) * dpr).toPoint()).rgb();
        };

        // The app bar in its colour, with the title.
        QQuickItem* title = findShown(root, u"pageTitle"_s);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->property("text").toString(), u"Настройка LoRa"_s);
        EXPECT_EQ(pixel(root, QPointF(window->width() - 2, 2)), theme.appBarColor().rgb());

        // Cards on the page's background, no wider than the content limit, centred.
        QQuickItem* card = findShown(root, u"sectionCard"_s);
        ASSERT_NE(card, nullptr);
        EXPECT_LE(card->width(), 920);
        EXPECT_NEAR(
            card->mapToScene(QPointF(0, 0)).x() + card->width() / 2, window->width() / 2, 2);
        EXPECT_EQ(pixel(card, QPointF(card->width() / 2, 2)), theme.cardColor().rgb());
        EXPECT_EQ(pixel(root, QPointF(4, window->height() / 2)), theme.pageBackground().rgb());

        // At the end of the page, the filled save button.
        QQuickItem* scroller = findShown(root, u"sectionScroller"_s);
        ASSERT_NE(scroller, nullptr);
        scroller->setProperty("contentY",
            scroller->property("contentHeight").toReal() - scroller->height());
        const QImage end = test::settledGrab(window);
        ASSERT_TRUE(test::saveArtifact(
            end, QStringLiteral(KORVANE_ARTIFACT_DIR), u"lora-section-page-end.png"_s));
        QQuickItem* button = findShown(root, u"saveButton"_s);
        const QPointF inside = button->mapToScene(QPointF(12, button->height() / 2)) * dpr;
        ASSERT_TRUE(end.rect().contains(inside.toPoint()));
        const QColor fill = end.pixelColor(inside.toPoint());
        EXPECT_LT(std::abs(fill.red() - theme.colors().primary.red()), 32);
        EXPECT_LT(std::abs(fill.green() - theme.colors().primary.green()), 32);
        EXPECT_LT(std::abs(fill.blue() - theme.colors().primary.blue()), 32);
    }

} // namespace
} // namespace korvane
