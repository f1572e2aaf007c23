#include "app/platform_services.h"

#include "core/platform/emoji_support.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/link_opener.h"
#include "core/platform/location_service.h"
#include "core/platform/notification_service.h"
#include "core/platform/preferences.h"
#include "core/platform/qr_scanner.h"
#include "core/platform/screen_info.h"
#include "core/platform/tray_icon.h"
#include "core/platform/web_view_service.h"
#include "core/platform/window_manager.h"
#include "data/settings/secure_store.h"

namespace korvane {

PlatformServices::PlatformServices() = default;

PlatformServices::~PlatformServices()
{
    while (!m_owned.empty())
        m_owned.pop_back();
}

template <typename T> T* PlatformServices::take(std::unique_ptr<T> service, const char* name)
{
    T* raw = service.get();
    m_owned.push_back(std::move(service));
    note(name);
    return raw;
}

void PlatformServices::note(const char* name) { m_order.append(QString::fromLatin1(name)); }

void PlatformServices::registerEmojiSupport(std::unique_ptr<EmojiSupport> service)
{
    m_emojiSupport = take(std::move(service), "emoji");
}

void PlatformServices::registerFileDialogs(std::unique_ptr<FileDialogs> service)
{
    m_fileDialogs = take(std::move(service), "fileDialogs");
}

void PlatformServices::registerSerialPorts(SerialPortSource& source, SerialLinkFactory makeLink)
{
    m_serialPorts = &source;
    m_serialLinks = std::move(makeLink);
    note("serialPorts");
}

void PlatformServices::registerNotifications(std::unique_ptr<NotificationService> service)
{
    m_notifications = take(std::move(service), "notifications");
}

void PlatformServices::registerSecureStore(std::unique_ptr<SecureStore> service)
{
    m_secureStore = take(std::move(service), "secureStore");
}

void PlatformServices::registerLocation(std::unique_ptr<LocationService> service)
{
    m_location = take(std::move(service), "location");
}

void PlatformServices::registerQrScanner(std::unique_ptr<QrScanner> service)
{
    m_qrScanner = take(std::move(service), "qrScanner");
}

void PlatformServices::registerDnsSd(DnsSdBrowserFactory makeBrowser)
{
    m_dnsSd = std::move(makeBrowser);
    note("dnsSd");
}

void PlatformServices::registerPackageInfo(PackageInfo info)
{
    m_packageInfo = std::move(info);
    note("packageInfo");
}

void PlatformServices::registerScreenInfo(std::unique_ptr<ScreenInfo> service)
{
    m_screenInfo = take(std::move(service), "screenInfo");
}

void PlatformServices::registerPreferences(std::unique_ptr<Preferences> service)
{
    m_preferences = take(std::move(service), "preferences");
}

void PlatformServices::registerTray(std::unique_ptr<TrayIcon> service)
{
    m_tray = take(std::move(service), "tray");
}

void PlatformServices::registerBleCentral(
    BleCentralFactory makeCentral, std::unique_ptr<BleScanner> scanner)
{
    m_bleCentral = std::move(makeCentral);
    // One service: the scanner is the same facility's other half.
    m_bleScanner = scanner.get();
    if (scanner)
        m_owned.push_back(std::move(scanner));
    note("bleCentral");
}

void PlatformServices::registerLinkOpener(std::unique_ptr<LinkOpener> service)
{
    m_linkOpener = take(std::move(service), "linkOpener");
}

void PlatformServices::registerWebView(std::unique_ptr<WebViewService> service)
{
    m_webView = take(std::move(service), "webView");
}

void PlatformServices::registerWindowManager(std::unique_ptr<WindowManager> service)
{
    m_windowManager = take(std::move(service), "windowManager");
}

} // namespace korvane
