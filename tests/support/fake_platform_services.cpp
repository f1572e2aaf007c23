#include "fake_platform_services.h"

#include "fake_ble_central.h"
#include "fake_ble_scanner.h"
#include "fake_dns_sd_browser.h"
#include "fake_emoji_support.h"
#include "fake_file_dialogs.h"
#include "fake_link_opener.h"
#include "fake_location_service.h"
#include "fake_notification_service.h"
#include "fake_preferences.h"
#include "fake_qr_scanner.h"
#include "fake_screen_info.h"
#include "fake_secure_store.h"
#include "fake_serial_port_source.h"
#include "fake_tray_icon.h"
#include "fake_web_view.h"
#include "fake_window_manager.h"
#include "termios_serial_device.h"

#include "core/transport/desktop_serial_link.h"

using namespace Qt::StringLiterals;

namespace korvane::test {

FakePlatform::FakePlatform()
    : serialPortSource(std::make_unique<FakeSerialPortSource>())
    , services(std::make_unique<PlatformServices>())
{
    auto emojiService = std::make_unique<FakeEmojiSupport>();
    emoji = emojiService.get();
    services->registerEmojiSupport(std::move(emojiService));
    auto dialogs = std::make_unique<FakeFileDialogs>();
    fileDialogs = dialogs.get();
    services->registerFileDialogs(std::move(dialogs));
    services->registerSerialPorts(*serialPortSource, [] {
        return std::make_unique<DesktopSerialLink>(
            Clock::system(), std::make_unique<TermiosSerialDevice>());
    });
    auto notifier = std::make_unique<FakeNotificationService>();
    notifications = notifier.get();
    services->registerNotifications(std::move(notifier));
    auto store = std::make_unique<FakeSecureStore>();
    secureStore = store.get();
    services->registerSecureStore(std::move(store));
    auto locator = std::make_unique<FakeLocationService>();
    location = locator.get();
    services->registerLocation(std::move(locator));
    auto scanner = std::make_unique<FakeQrScanner>();
    qrScanner = scanner.get();
    services->registerQrScanner(std::move(scanner));
    services->registerDnsSd([] { return std::make_unique<FakeDnsSdBrowser>(); });
    services->registerPackageInfo({ u"Korvane Mesh"_s, u"korvane-mesh"_s, u"0.1.0"_s, {} });
    auto screens = std::make_unique<FakeScreenInfo>();
    screenInfo = screens.get();
    services->registerScreenInfo(std::move(screens));
    auto prefs = std::make_unique<FakePreferences>();
    preferences = prefs.get();
    services->registerPreferences(std::move(prefs));
    auto trayIcon = std::make_unique<FakeTrayIcon>();
    tray = trayIcon.get();
    services->registerTray(std::move(trayIcon));
    auto bleScan = std::make_unique<FakeBleScanner>();
    bleScanner = bleScan.get();
    services->registerBleCentral(
        [] { return std::make_unique<FakeBleCentral>(); }, std::move(bleScan));
    auto opener = std::make_unique<FakeLinkOpener>();
    linkOpener = opener.get();
    services->registerLinkOpener(std::move(opener));
    auto web = std::make_unique<FakeWebView>();
    webView = web.get();
    services->registerWebView(std::move(web));
    auto windows = std::make_unique<FakeWindowManager>();
    windowManager = windows.get();
    services->registerWindowManager(std::move(windows));
}

FakePlatform::~FakePlatform()
{
    // The services may refer to the port table; they go first.
    services.reset();
}

} // namespace korvane::test
