#include "host/host_application.h"

#include "app/platform_services.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/window_manager.h"

#include "support/test_support.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    HostOptions optionsIn(const QTemporaryDir& folder)
    {
        HostOptions options = HostOptions::standard(u"0.1.0"_s);
        options.preferencesPath = folder.filePath(u"host.ini"_s);
        options.keychainService = u"Korvane Mesh host test"_s;
        options.appPaths = AppPaths::under(folder.filePath(u"data"_s));
        return options;
    }

    // The native services are registered in the host's fixed order, the window opens at the
    // stored frame with the window-bound services attached, and closing it stores the frame
    // the user left.
    TEST(HostApplicationTest, RegistersServicesRestoresTheFrameAndStoresItOnClose)
    {
        QTemporaryDir folder;
        {
            QSettings stored(folder.filePath(u"host.ini"_s), QSettings::IniFormat);
            stored.setValue(HostApplication::frameKey.toString(), u"100,50,640,480"_s);
        }
        HostApplication host(optionsIn(folder));
        EXPECT_EQ(host.services().registrationOrder(),
            (QStringList { u"emoji"_s, u"fileDialogs"_s, u"serialPorts"_s, u"notifications"_s,
                u"secureStore"_s, u"location"_s, u"qrScanner"_s, u"dnsSd"_s, u"packageInfo"_s,
                u"screenInfo"_s, u"preferences"_s, u"tray"_s, u"bleCentral"_s, u"linkOpener"_s,
                u"webView"_s, u"windowManager"_s }));
        EXPECT_FALSE(host.services().windowManager()->isAvailable());

        ASSERT_TRUE(host.start());
        QGuiApplication::setQuitOnLastWindowClosed(false); // no event loop to end here
        QQuickWindow* window = host.window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->geometry(), QRect(100, 50, 640, 480));
        EXPECT_TRUE(host.services().windowManager()->isAvailable());
        EXPECT_EQ(host.services().windowManager()->frame(), QRect(100, 50, 640, 480));
        EXPECT_TRUE(host.services().fileDialogs()->isAvailable());

        window->setGeometry(QRect(120, 60, 700, 500));
        window->close();
        ASSERT_TRUE(test::waitUntil([&] { return !window->isVisible(); }));
        QSettings stored(folder.filePath(u"host.ini"_s), QSettings::IniFormat);
        EXPECT_EQ(
            stored.value(HostApplication::frameKey.toString()).toString(), u"120,60,700,500"_s);
    }

} // namespace
} // namespace korvane
