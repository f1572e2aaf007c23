// Screenshots of section pages in a real X window (run under xvfb-run), connected to the fake
// radio, kept as test artefacts: the LoRa page with a frequency of its own typed in so that the
// frequency slot is dimmed and the save bar shows its button, and the end of the MQTT page with
// its footer. The pixels are checked where the page's rules decide them: the app bar, the cards,
// the dimmed row, the filled button, the warning below the form.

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

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    QQuickItem* findShown(QQuickItem* root, const QString& name)
    {
        return test::findQuickItem(root, name, true);
    }

    // A container connected to the fake radio `radio` and a real window showing the section
    // page of `spec` in the Material style, light.
    class ShotRig {
    public:
        explicit ShotRig(test::FakeRadio& radio)
        {
            container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
            container.overrideValue(platformServicesProvider, platform.services.get());
            test::keepReleaseLookupLocal(container);
            ready = test::runTask(prepareNodeDb(container)).finished;
            const std::shared_ptr<RadioSession> link = container.read(radioProvider);
            test::startTask(link->connect(radio.target()));
            ready = ready
                && test::waitUntil(
                    [&] {
                        return link->state() == RadioState::ready
                            && !RadioHandler::of(*link)->isBusy()
                            && container.read(activeNodeDbProvider) == radio.node().num();
                    },
                    std::chrono::seconds(10));
        }

        QQuickWindow* open(const QString& spec)
        {
            // The style can be set once per process, before the first page that uses it.
            if (QQuickStyle::name() != u"Material"_s)
                QQuickStyle::setStyle(u"Material"_s);
            Theme::instance()->setDark(false);
            engine = std::make_unique<QQmlApplicationEngine>();
            engine->addImportPath(u"qrc:/qt/qml"_s);
            container.attachTo(*engine);
            engine->loadData("import QtQuick\n"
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
                             "        section: \""
                + spec.toUtf8()
                + "\"\n"
                  "    }\n"
                  "}\n");
            if (engine->rootObjects().size() != 1)
                return nullptr;
            return qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
        }

        QTemporaryDir dir;
        test::FakePlatform platform;
        ProviderContainer container;
        // Made by open(), once the style is set; it goes before the container.
        std::unique_ptr<QQmlApplicationEngine> engine;
        bool ready = false;
    };

    TEST(SettingsScreenshotTest, LoraPageUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        test::FakeRadio radio;
        ShotRig rig(radio);
        ASSERT_TRUE(rig.ready);
        QQuickWindow* window = rig.open(u"loraSpec"_s);
        ASSERT_NE(window, nullptr);
        QQuickItem* root = window->contentItem();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return window->isExposed() && findShown(root, u"field:overrideFrequency"_s)
                    && findShown(root, u"field:channelNum"_s);
            },
            test::firstFrameDeadline));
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
        scroller->setProperty(
            "contentY", scroller->property("contentHeight").toReal() - scroller->height());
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

    // The MQTT page of a radio in a duty-cycle region, scrolled to its end: below the form the
    // duty-cycle warning in the warning colour, then the channel note, then the save bar.
    TEST(SettingsScreenshotTest, MqttPageWithItsFooterUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        test::FakeRadio radio;
        for (meshtastic::ModuleConfig& module : radio.node().moduleConfigs) {
            if (module.has_mqtt()) {
                module.mutable_mqtt()->set_enabled(true);
                module.mutable_mqtt()->set_address("127.0.0.1");
            }
        }
        ShotRig rig(radio);
        ASSERT_TRUE(rig.ready);
        QQuickWindow* window = rig.open(u"mqttSpec"_s);
        ASSERT_NE(window, nullptr);
        QQuickItem* root = window->contentItem();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return window->isExposed() && findShown(root, u"field:address"_s)
                    && findShown(root, u"extra:dutyCycle"_s) && findShown(root, u"noteText"_s);
            },
            test::firstFrameDeadline));
        QQuickItem* scroller = findShown(root, u"sectionScroller"_s);
        ASSERT_NE(scroller, nullptr);
        QQuickItem* form = findShown(root, u"settingsFormView"_s);
        QQuickItem* warning = findShown(root, u"extra:dutyCycle"_s);
        QQuickItem* note = findShown(root, u"noteText"_s);
        ASSERT_TRUE(form && warning);
        auto sceneRect
            = [](QQuickItem* item) { return item->mapRectToScene(item->boundingRect()); };
        // To the end, once the form is laid out above its footer.
        ASSERT_TRUE(test::waitUntil([&] {
            if (scroller->property("contentHeight").toReal() <= scroller->height()
                || sceneRect(form).bottom() > sceneRect(warning).top())
                return false;
            scroller->setProperty(
                "contentY", scroller->property("contentHeight").toReal() - scroller->height());
            return sceneRect(note).bottom() <= window->height();
        }));
        const QImage shot = test::settledGrab(window);
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(test::saveArtifact(
            shot, QStringLiteral(KORVANE_ARTIFACT_DIR), u"mqtt-section-page.png"_s));
        const qreal dpr = shot.devicePixelRatio();
        const Theme& theme = *Theme::instance();

        // Form, warning and note one below the other, inside the window.
        const QRectF formRect = sceneRect(form);
        const QRectF warningRect = sceneRect(warning);
        const QRectF noteRect = sceneRect(note);
        EXPECT_LE(formRect.bottom(), warningRect.top());
        EXPECT_LE(warningRect.bottom(), noteRect.top());
        EXPECT_LE(noteRect.bottom(), window->height());
        EXPECT_GT(warningRect.top(), 0);
        EXPECT_TRUE(
            note->property("text").toString().startsWith(u"Для всей функциональности MQTT"_s));

        // The warning is drawn in the warning colour.
        const QColor tone = theme.warning();
        bool warned = false;
        const QRect area = QRectF(warningRect.topLeft() * dpr, warningRect.size() * dpr)
                               .toRect()
                               .intersected(shot.rect());
        for (int y = area.top(); y <= area.bottom() && !warned; ++y) {
            for (int x = area.left(); x <= area.right() && !warned; ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                warned = std::abs(pixel.red() - tone.red()) < 24
                    && std::abs(pixel.green() - tone.green()) < 24
                    && std::abs(pixel.blue() - tone.blue()) < 24;
            }
        }
        EXPECT_TRUE(warned);
    }

} // namespace
} // namespace korvane
