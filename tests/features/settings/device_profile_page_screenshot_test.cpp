// A screenshot of the backup page's review dialog in a real X window (run under xvfb-run),
// connected to the fake radio, kept as a test artefact: a profile with an owner, a device
// section, an MQTT module unlike the radio's and a security section, so that the dialog shows
// every note. The pixels are checked where the dialog's rules decide them: the filled "Записать"
// button and the unticked security row.

#include "app/core_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "ui/theme/theme.h"

#include "support/fake_file_dialogs.h"
#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/local_release_lookup.h"
#include "support/quick_shots.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include "meshtastic/clientonly.pb.h"

#include <QFile>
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

    TEST(DeviceProfilePageScreenshotTest, ReviewDialogUnderXvfb)
    {
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs an X display (run through xvfb-run)";

        test::FakeRadio radio;
        QTemporaryDir dir;
        test::FakePlatform platform;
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

        meshtastic::DeviceProfile profile;
        profile.set_long_name("Дача");
        profile.mutable_config()->mutable_device()->set_role(
            meshtastic::Config_DeviceConfig_Role_CLIENT_MUTE);
        profile.mutable_config()->mutable_position()->set_position_broadcast_secs(900);
        profile.mutable_config()->mutable_security()->set_serial_enabled(true);
        profile.mutable_module_config()->mutable_mqtt()->set_enabled(true);
        profile.mutable_module_config()->mutable_tak();
        const QString file = dir.filePath(u"shot.cfg"_s);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(proto::toBuffer(profile));
        out.close();
        platform.fileDialogs->answers.append(file);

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
                        "    BackupPage {\n"
                        "        objectName: \"shotPage\"\n"
                        "        anchors.fill: parent\n"
                        "        router: router\n"
                        "        canGoBack: true\n"
                        "    }\n"
                        "}\n");
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        ASSERT_NE(window, nullptr);
        QQuickItem* root = window->contentItem();
        QObject* page = test::findQuickItem(root, u"shotPage"_s);
        ASSERT_NE(page, nullptr);
        auto* model = page->property("model").value<QObject*>();
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(test::waitUntil(
            [&] { return window->isExposed() && model->property("importEnabled").toBool(); },
            test::firstFrameDeadline));
        QMetaObject::invokeMethod(model, "importProfile");
        // The window's root item holds the page and the popups' overlay alike.
        QQuickItem* overlay = root;
        // The dialog is open once its opening transition has ended: the render loop moves that
        // on by frames, which come slowly on a busy machine, so a wait of fixed length may end
        // with the dialog still half faded in.
        QObject* review = window->findChild<QObject*>(u"profileReview"_s);
        ASSERT_NE(review, nullptr);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return review->property("opened").toBool()
                    && test::findQuickItem(overlay, u"reviewWrite"_s, true) != nullptr;
            },
            std::chrono::seconds(10)));
        const QImage shot = test::settledGrab(window, std::chrono::milliseconds(600));
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(test::saveArtifact(
            shot, QStringLiteral(KORVANE_ARTIFACT_DIR), u"backup-review-dialog.png"_s));
        const qreal dpr = shot.devicePixelRatio();
        const Theme& theme = *Theme::instance();

        // "Записать" is filled with the primary colour while sections are ticked.
        QQuickItem* write = test::findQuickItem(overlay, u"reviewWrite"_s, true);
        const QPointF inside = write->mapToScene(QPointF(8, write->height() / 2)) * dpr;
        ASSERT_TRUE(shot.rect().contains(inside.toPoint()));
        const QColor fill = shot.pixelColor(inside.toPoint());
        EXPECT_LT(std::abs(fill.red() - theme.colors().primary.red()), 32);
        EXPECT_LT(std::abs(fill.green() - theme.colors().primary.green()), 32);
        EXPECT_LT(std::abs(fill.blue() - theme.colors().primary.blue()), 32);

        // The security row is there, unticked, and its warning shows; the other notes too.
        QQuickItem* security = test::findQuickItem(overlay, u"reviewRow6"_s, true);
        ASSERT_NE(security, nullptr);
        EXPECT_FALSE(security->property("checked").toBool());
        // Its check box sits at the row's end, clear of the texts.
        auto* box = security->property("indicator").value<QQuickItem*>();
        ASSERT_NE(box, nullptr);
        EXPECT_GT(box->x(), security->width() - box->width() - 40);
        EXPECT_NE(test::findQuickItem(overlay, u"reviewSecurityNote"_s, true), nullptr);
        EXPECT_NE(test::findQuickItem(overlay, u"reviewAfterCommitNote"_s, true), nullptr);
        EXPECT_NE(test::findQuickItem(overlay, u"reviewSkippedNote"_s, true), nullptr);
        // The dialog keeps to its width.
        QQuickItem* dialogBody = test::findQuickItem(overlay, u"reviewRestartNote"_s, true);
        ASSERT_NE(dialogBody, nullptr);
        EXPECT_LE(dialogBody->width(), 421);
    }

} // namespace
} // namespace korvane
