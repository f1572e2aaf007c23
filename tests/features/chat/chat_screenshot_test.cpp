// A screenshot of the wide chat page in a real X window (run under xvfb-run), connected to the
// fake radio with a few conversations and an open channel, kept as a test artefact; the pixels
// are checked where the page's colour rules decide them.

#include "app/chat_providers.h"
#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/settings_access.h"
#include "core/radio/radio_session.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"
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
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Items made by repeaters and loaders are found through the visual tree only.
    QList<QQuickItem*> findItems(QQuickItem* root, const QString& name)
    {
        // Depth-first walk in childItems order with the root itself included, so the result
        // follows the stacking of siblings. A hidden item is left out, and its descendants drop
        // out too, because isVisible gives the effective visibility. Callers can therefore read an
        // empty list as "not shown", even if the item exists.
        QList<QQuickItem*> found;
        if (root->objectName() == name && root->isVisible())
            found << root;
        for (QQuickItem* child : root->childItems())
            found << findItems(child, name);
        return found;
    }

    TEST(ChatScreenshotTest, WidePageUnderXvfb)
    {
        // GTEST_SKIP returns from the test body, so on other platforms nothing below is created.
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        // The directory is declared first and so destroyed last, after the container and the
        // engine that work with paths under it.
        QTemporaryDir dir;
        test::FakePlatform platform;
        test::FakeRadio radio;
        // The lower-case form of this name is the channelKey of the rows below and the chatId in
        // the QML. Changing it means changing those and the title check as well.
        radio.node().channels[1].mutable_settings()->set_name("Тест канал");
        radio.node().addNeighbours(3);
        ProviderContainer container;
        // Overrides go in before prepareNodeDb and the first read, so what is built from the paths
        // is placed in the temporary directory.
        container.overrideValue(appPathsProvider, AppPaths::under(dir.path()));
        container.overrideValue(platformServicesProvider, platform.services.get());
        test::keepReleaseLookupLocal(container);
        ASSERT_TRUE(test::runTask(prepareNodeDb(container)).finished);
        const std::shared_ptr<RadioSession> link = container.read(radioProvider);
        test::startTask(link->connect(radio.target()));
        // The connection is only started above, so its outcome is seen here: session ready,
        // handler idle and the node's own database active. Rows are inserted only after that.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
                    && container.read(activeNodeDbProvider) == radio.node().num();
            },
            std::chrono::seconds(10)));

        // A channel conversation, two direct ones (one with a known node) and unread counts.
        const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-3600);
        const qint64 own = radio.node().num();
        Batch batch;
        // The first three rows share the channel key and give the three message items awaited
        // later. The last two come from different senders and give the two direct tiles. A row
        // added here changes those counts.
        const struct {
            qint64 from;
            qint64 to;
            const char16_t* key;
            const char16_t* body;
            bool outgoing;
        } rows[] = {
            { 0x10000001, 0xFFFFFFFF, u"тест канал", u"Всем привет! Кто слышит на 869?", false },
            { own, 0xFFFFFFFF, u"тест канал", u"Слышу хорошо, SNR 7", true },
            { 0x10000002, 0xFFFFFFFF, u"тест канал", u"Ретранслятор на башне снова работает",
                false },
            { 0x10000001, own, u"", u"Заберёшь антенну завтра?", false },
            { 42, own, u"", u"<b>не жирный</b>", false },
        };
        qint64 packet = 0x7100;
        for (const auto& row : rows) {
            // Raised before use, so the rows get ids 0x7101 to 0x7105 and times one to five
            // seconds after base: unique, ascending and still in the past.
            ++packet;
            batch.insert(MessagesTable(),
                MessagesCompanion::insert(packet, row.from, row.to, QString::fromUtf16(row.body),
                    base.addSecs(packet - 0x7100),
                    { .channelKey = QString::fromUtf16(row.key),
                        .isOutgoing = row.outgoing,
                        .heardOnRadio = true }));
        }
        // Blocks until the batch is done, so the page finds all five rows when it loads.
        container.read(databaseProvider)->database().batch(std::move(batch)).waitForFinished();

        // The style has to be chosen before any QML importing Qt Quick Controls is loaded.
        QQuickStyle::setStyle(u"Material"_s);
        Theme::instance()->setDark(false);
        QQmlApplicationEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        // The engine gets the container before loadData, which creates the page's objects at once.
        container.attachTo(engine);
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import QtQuick.Controls.Material\n"
                        "import Korvane\n"
                        "ApplicationWindow {\n"
                        "    width: 1280; height: 800; visible: true\n"
                        "    color: Theme.pageBackground\n"
                        "    Material.theme: Material.Light\n"
                        "    Material.accent: Theme.colors.primary\n"
                        "    Material.primary: Theme.appBarColor\n"
                        "    Material.background: Theme.pageBackground\n"
                        "    Material.foreground: Theme.colors.onSurface\n"
                        "    AppRouter { id: router }\n"
                        "    ChatPage {\n"
                        "        anchors.fill: parent\n"
                        "        router: router\n"
                        "        chatId: \"тест канал\"\n"
                        "    }\n"
                        "}\n");
        // A QML error leaves the list of root objects empty, so a broken page stops the test here.
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        QQuickItem* root = window->contentItem();
        // Waits for the window to be exposed and for the expected delegates, since a grab taken
        // earlier could miss rows that are still loading.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return window->isExposed() && findItems(root, u"channelTile"_s).size() == 2
                    && findItems(root, u"directTile"_s).size() == 2
                    && findItems(root, u"messageItem"_s).size() == 3;
            },
            test::firstFrameDeadline));
        // Let the frames settle.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(400));

        // All pixel checks below read this one image, while positions come from the live items, so
        // the layout must be at rest by now.
        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString artifacts = QStringLiteral(KORVANE_ARTIFACT_DIR);
        // mkpath creates missing parents and also succeeds when the directory exists. The picture
        // is saved before the colour checks, so a failed one still leaves it to look at.
        QDir().mkpath(artifacts);
        const QString path = artifacts + u"/chat-page-wide.png"_s;
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
        // Items are placed in logical units and the image in device pixels: at a ratio of 2, scene
        // point (100, 50) is pixel (200, 100).
        const qreal dpr = shot.devicePixelRatio();

        // The open channel's tile is highlighted; the feed sits to the right of the list.
        QQuickItem* selected = nullptr;
        for (QQuickItem* tile : findItems(root, u"channelTile"_s))
            if (tile->property("selected").toBool())
                selected = tile;
        ASSERT_NE(selected, nullptr);
        // The tile shows the name as the radio spells it, not the lower-case key.
        EXPECT_EQ(selected->property("title").toString(), u"Тест канал"_s);
        // Four units in from the tile's top left corner, to sample its fill and not its edge. The
        // rgb() values compared are opaque, so alpha plays no part.
        const QPointF corner = selected->mapToScene(QPointF(4, 4));
        EXPECT_EQ(shot.pixelColor((corner * dpr).toPoint()).rgb(),
            Theme::instance()->colors().secondaryContainer.rgb());
        const QList<QQuickItem*> feeds = findItems(root, u"chatFeed"_s);
        ASSERT_EQ(feeds.size(), 1);
        EXPECT_GE(feeds.first()->mapToScene(QPointF(0, 0)).x(), 260);

        // Received messages stand in bubbles of the high surface-container colour, own ones in
        // the primary container colour.
        for (QQuickItem* bubble : findItems(root, u"messageItem"_s)) {
            // Unlike findItems, findChild follows QObject parents, so the box must stay in the
            // delegate's own object tree.
            const auto* box = bubble->findChild<QQuickItem*>(u"bubbleBox"_s);
            ASSERT_NE(box, nullptr);
            // Six units in from the left edge at half height.
            const QPointF inside = box->mapToScene(QPointF(6, box->height() / 2));
            const ColorScheme colors = Theme::instance()->colors();
            EXPECT_EQ(shot.pixelColor((inside * dpr).toPoint()).rgb(),
                bubble->property("isOutgoing").toBool() ? colors.primaryContainer.rgb()
                                                        : colors.surfaceContainerHigh.rgb());
        }

        // Three messages fit: the list shows no jump-to-bottom button.
        EXPECT_EQ(findItems(root, u"messageList"_s).size(), 1);
        // A button that exists but is hidden passes as well, since findItems collects visible
        // items only.
        EXPECT_TRUE(findItems(root, u"toBottomButton"_s).isEmpty());

        // The chat with a node never heard has no key: its lock is open and orange.
        bool orange = false;
        for (QQuickItem* lock : findItems(root, u"directLock"_s)) {
            const QPointF centre = lock->mapToScene(QPointF(lock->width() / 2, lock->height() / 2));
            // A square of 12 logical units around the lock's centre. At ratio 1 a centre of (100,
            // 200) gives columns 94 to 105 and rows 194 to 205; right() and bottom() are
            // inclusive, hence the <= in the loops.
            const QRect area(((centre - QPointF(6, 6)) * dpr).toPoint(), QSize(12, 12) * dpr);
            // The glyph's strokes are thin; its fullest pixels come close to the colour.
            for (int x = area.left(); x <= area.right() && !orange; ++x) {
                for (int y = area.top(); y <= area.bottom() && !orange; ++y) {
                    const QColor pixel = shot.pixelColor(x, y);
                    // Accepts red from 219 up, green 130 to 176 and blue below 48. The loops stop
                    // at the first match, so a later pixel cannot overwrite it, and one matching
                    // lock is enough.
                    orange = std::abs(pixel.red() - 0xf2) < 24
                        && std::abs(pixel.green() - 0x99) < 24 && pixel.blue() < 48;
                }
            }
        }
        EXPECT_TRUE(orange);
    }

} // namespace
} // namespace korvane
