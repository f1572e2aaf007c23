#pragma once

#include "core/platform/package_info.h"
#include "core/transport/ble_central.h"
#include "core/transport/ble_scanner.h"
#include "core/transport/dns_sd_browser.h"
#include "core/transport/serial_link.h"
#include "core/transport/serial_port_source.h"

#include "korvane_app_export.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace korvane {

class EmojiSupport;
class FileDialogs;
class LinkOpener;
class LocationService;
class NotificationService;
class Preferences;
class QrScanner;
class ScreenInfo;
class SecureStore;
class TrayIcon;
class WebViewService;
class WindowManager;

// The native services the host registers, in one registry that the application container
// receives. The registry owns every service object handed to it and destroys them in the
// reverse order of registration, so a service never outlives one registered before it. The
// serial ports, DNS-SD and the Bluetooth LE central are factories of the transports' own
// platform objects. A service that was not registered is null. Lives on the UI thread.
class KORVANE_APP_EXPORT PlatformServices final {
public:
    using SerialLinkFactory = std::function<std::unique_ptr<SerialLink>()>;
    using DnsSdBrowserFactory = std::function<std::unique_ptr<DnsSdBrowser>()>;
    using BleCentralFactory = std::function<std::unique_ptr<BleCentral>()>;

    PlatformServices();
    ~PlatformServices();
    PlatformServices(const PlatformServices&) = delete;
    PlatformServices& operator=(const PlatformServices&) = delete;

    // Registration; each records the service's name in registrationOrder().
    void registerEmojiSupport(std::unique_ptr<EmojiSupport> service);
    void registerFileDialogs(std::unique_ptr<FileDialogs> service);
    void registerSerialPorts(SerialPortSource& source, SerialLinkFactory makeLink);
    void registerNotifications(std::unique_ptr<NotificationService> service);
    void registerSecureStore(std::unique_ptr<SecureStore> service);
    void registerLocation(std::unique_ptr<LocationService> service);
    void registerQrScanner(std::unique_ptr<QrScanner> service);
    void registerDnsSd(DnsSdBrowserFactory makeBrowser);
    void registerPackageInfo(PackageInfo info);
    void registerScreenInfo(std::unique_ptr<ScreenInfo> service);
    void registerPreferences(std::unique_ptr<Preferences> service);
    void registerTray(std::unique_ptr<TrayIcon> service);
    // The Bluetooth LE central: a factory of GATT clients and the one scanner (may be null).
    void registerBleCentral(
        BleCentralFactory makeCentral, std::unique_ptr<BleScanner> scanner = nullptr);
    void registerLinkOpener(std::unique_ptr<LinkOpener> service);
    void registerWebView(std::unique_ptr<WebViewService> service);
    void registerWindowManager(std::unique_ptr<WindowManager> service);

    EmojiSupport* emojiSupport() const { return m_emojiSupport; }
    FileDialogs* fileDialogs() const { return m_fileDialogs; }
    SerialPortSource* serialPorts() const { return m_serialPorts; }
    const SerialLinkFactory& serialLinks() const { return m_serialLinks; }
    NotificationService* notifications() const { return m_notifications; }
    SecureStore* secureStore() const { return m_secureStore; }
    LocationService* location() const { return m_location; }
    QrScanner* qrScanner() const { return m_qrScanner; }
    const DnsSdBrowserFactory& dnsSd() const { return m_dnsSd; }
    const PackageInfo& packageInfo() const { return m_packageInfo; }
    ScreenInfo* screenInfo() const { return m_screenInfo; }
    Preferences* preferences() const { return m_preferences; }
    TrayIcon* tray() const { return m_tray; }
    const BleCentralFactory& bleCentral() const { return m_bleCentral; }
    BleScanner* bleScanner() const { return m_bleScanner; }
    LinkOpener* linkOpener() const { return m_linkOpener; }
    WebViewService* webView() const { return m_webView; }
    WindowManager* windowManager() const { return m_windowManager; }

    // The names of the registered services, in the order they were registered.
    QStringList registrationOrder() const { return m_order; }

private:
    template <typename T> T* take(std::unique_ptr<T> service, const char* name);
    void note(const char* name);

    std::vector<std::unique_ptr<QObject>> m_owned; // in registration order
    QStringList m_order;

    EmojiSupport* m_emojiSupport = nullptr;
    FileDialogs* m_fileDialogs = nullptr;
    SerialPortSource* m_serialPorts = nullptr;
    SerialLinkFactory m_serialLinks;
    NotificationService* m_notifications = nullptr;
    SecureStore* m_secureStore = nullptr;
    LocationService* m_location = nullptr;
    QrScanner* m_qrScanner = nullptr;
    DnsSdBrowserFactory m_dnsSd;
    PackageInfo m_packageInfo;
    ScreenInfo* m_screenInfo = nullptr;
    Preferences* m_preferences = nullptr;
    TrayIcon* m_tray = nullptr;
    BleCentralFactory m_bleCentral;
    BleScanner* m_bleScanner = nullptr;
    LinkOpener* m_linkOpener = nullptr;
    WebViewService* m_webView = nullptr;
    WindowManager* m_windowManager = nullptr;
};

} // namespace korvane
