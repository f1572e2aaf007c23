// The application window as a desktop user meets it, in a real X window (run under xvfb-run
// with a 1920x1080 screen): the real main window with the shell and the connection page,
// connected to the fake radio with 1,000 nodes, at 1920x1080 and at 800x600. The screenshots
// are kept as test artefacts; the pixels and items are checked where the shell's rules decide
// them (content width, icon glyphs, the badge and the dot in one colour).

#include "app/app_entry.h"
#include "app/app_instance.h"
#include "app/core_providers.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "features/connection/connection_page_model.h"
#include "ui/kit/page_layout.h"
#include "ui/theme/legibility.h"
#include "ui/theme/theme.h"

#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/quick_shots.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QDir>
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

    QQuickItem* findItem(QQuickItem* root, const QString& name)
    {
        return test::findQuickItem(root, name, true);
    }

    // Visible texts drawn with the icon font.
    void iconTexts(QQuickItem* root, QList<QQuickItem*>& out)
    {
        if (!root->isVisible())
            return;
        const QFont font = root->property("font").value<QFont>();
        if (root->inherits("QQuickText") && font.family() == Theme::instance()->iconFont())
            out << root;
        for (QQuickItem* child : root->childItems())
            iconTexts(child, out);
    }

    void save(const QImage& shot, const QString& name)
    {
        EXPECT_TRUE(test::saveArtifact(shot, QStringLiteral(KORVANE_ARTIFACT_DIR), name))
            << name.toStdString();
    }

    TEST(AppScreenshotTest, ConnectedAt1920x1080And800x600)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        QQuickStyle::setStyle(u"Material"_s);
        Theme::instance()->setDark(false);
        test::FakeRadio radio;
        radio.node().addNeighbours(1000);
        QTemporaryDir dir;
        {
            // Tests never reach outside the machine: no release check at start.
            const std::unique_ptr<AppDatabase> db = AppDatabase::openApp(dir.path());
            db->setSetting(u"update.autoCheck"_s, u"false"_s).waitForFinished();
            db->close().waitForFinished();
        }
        test::FakePlatform platform;
        std::unique_ptr<AppInstance> app;
        {
            QQmlApplicationEngine engine;
            app = appMain(engine, *platform.services, AppPaths::under(dir.path()));
            ASSERT_NE(app, nullptr);
            auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
            ASSERT_NE(window, nullptr);
            window->setGeometry(0, 0, 1920, 1080);
            window->show();
            ASSERT_TRUE(
                test::waitUntil([&] { return window->isExposed(); }, test::firstFrameDeadline));

            const std::shared_ptr<RadioSession> session = app->container().read(radioProvider);
            test::startTask(session->connect(radio.target()));
            QQuickItem* statsGrid = nullptr;
            QString nodeCount;
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    statsGrid = findItem(window->contentItem(), u"statsGrid"_s);
                    QQuickItem* page = findItem(window->contentItem(), u"connectionPage"_s);
                    auto* model
                        = page ? page->property("model").value<ConnectionPageModel*>() : nullptr;
                    nodeCount = model ? model->nodeCountText() : QString();
                    // Every node of the radio is stored and counted.
                    return session->state() == RadioState::ready && statsGrid
                        && nodeCount == u"1000"_s
                        && findItem(window->contentItem(), u"forgetButton"_s)
                        && findItem(window->contentItem(), u"linkLabel"_s);
                },
                std::chrono::seconds(150)))
                << "nodes counted: " << nodeCount.toStdString();

            const QImage wide = test::settledGrab(window, std::chrono::milliseconds(600));
            ASSERT_FALSE(wide.isNull());
            EXPECT_EQ(wide.size() / wide.devicePixelRatio(), QSize(1920, 1080));
            save(wide, u"app-1920x1080.png"_s);

            // The cards keep their width limit in the middle of the page.
            QQuickItem* card = findItem(window->contentItem(), u"statusCard"_s);
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->width(), PageLayout::contentWidthLimit);
            QQuickItem* page = findItem(window->contentItem(), u"connectionPage"_s);
            const qreal centre = card->mapToItem(page, QPointF(card->width() / 2, 0)).x();
            EXPECT_NEAR(centre, page->width() / 2, 1);

            // Every icon is one glyph, not its name in the style's capitals.
            QList<QQuickItem*> icons;
            iconTexts(window->contentItem(), icons);
            EXPECT_GT(icons.size(), 10);
            for (QQuickItem* icon : icons) {
                const QString name = icon->property("text").toString();
                const qreal width = icon->property("contentWidth").toReal();
                const qreal size = icon->property("font").value<QFont>().pixelSize();
                EXPECT_LE(width, size * 1.1) << name.toStdString();
            }

            // The node label in the header and the state dots tell the same state: ready.
            const qreal dpr = wide.devicePixelRatio();
            auto pixelAt = [&](QQuickItem* item) {
                const QPointF centre
                    = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
                return wide.pixelColor((centre * dpr).toPoint());
            };
            QQuickItem* railDot = findItem(window->contentItem(), u"radioStateDot"_s);
            QQuickItem* cardDot = findItem(window->contentItem(), u"stateDot"_s);
            QQuickItem* label = findItem(window->contentItem(), u"linkLabel"_s);
            ASSERT_TRUE(railDot && cardDot && label);
            Theme& theme = *Theme::instance();
            const QColor ready = QColor::fromRgba(0xFF34A853);
            EXPECT_EQ(pixelAt(railDot).rgb(),
                theme.legibleMark(ready, theme.navigationRailColor()).rgb());
            EXPECT_EQ(pixelAt(cardDot).rgb(), theme.legibleMark(ready, theme.cardColor()).rgb());
            EXPECT_EQ(label->property("color").value<QColor>(),
                theme.legibleText(ready, theme.appBarColor()));
            EXPECT_EQ(label->property("text").toString(), u"BASE"_s);

            window->setGeometry(0, 0, 800, 600);
            const QImage narrow = test::settledGrab(window, std::chrono::milliseconds(600));
            EXPECT_EQ(narrow.size() / narrow.devicePixelRatio(), QSize(800, 600));
            save(narrow, u"app-800x600.png"_s);
            EXPECT_NE(findItem(window->contentItem(), u"bottomBar"_s), nullptr);
            EXPECT_EQ(card->width(), 800 - 2 * PageLayout::pageMargin);

            // The style's own controls read in both brightnesses: the filled and the flat
            // button's label and the host field's text and hint on the card.
            for (const bool dark : { false, true }) {
                SCOPED_TRACE(dark ? "dark" : "light");
                Theme::instance()->setDark(dark);
                const QImage shot = test::settledGrab(window, std::chrono::milliseconds(300));
                if (dark)
                    save(shot, u"app-800x600-dark.png"_s);
                QQuickItem* connect = findItem(window->contentItem(), u"hostConnectButton"_s);
                QQuickItem* disconnect = findItem(window->contentItem(), u"disconnectButton"_s);
                QQuickItem* field = findItem(window->contentItem(), u"hostField"_s);
                ASSERT_TRUE(connect && disconnect && field);
                const auto colourOf = [](QObject* object, const char* name) {
                    return object->property(name).value<QColor>();
                };
                const auto part = [](QQuickItem* control, const char* name) {
                    return control->property(name).value<QQuickItem*>();
                };
                EXPECT_GE(contrastRatio(colourOf(part(connect, "contentItem"), "color"),
                              colourOf(part(connect, "background"), "color")),
                    textContrast);
                EXPECT_GE(contrastRatio(colourOf(part(disconnect, "contentItem"), "color"),
                              theme.cardColor()),
                    textContrast);
                EXPECT_GE(contrastRatio(colourOf(field, "color"), theme.cardColor()), textContrast);
                EXPECT_GE(contrastRatio(colourOf(field, "placeholderTextColor"), theme.cardColor()),
                    textContrast);
            }
            Theme::instance()->setDark(false);

            ASSERT_TRUE(test::runTask(session->disconnect(true)).finished);
        }
        app.reset();
    }

} // namespace
} // namespace korvane
