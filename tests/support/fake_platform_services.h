#pragma once

#include "app/platform_services.h"

#include <memory>

namespace korvane::test {

class FakeBleScanner;
class FakeEmojiSupport;
class FakeFileDialogs;
class FakeLinkOpener;
class FakeLocationService;
class FakeNotificationService;
class FakePreferences;
class FakeQrScanner;
class FakeScreenInfo;
class FakeSecureStore;
class FakeSerialPortSource;
class FakeTrayIcon;
class FakeWebView;
class FakeWindowManager;

// A registry of fakes of every native service, registered in the host's order, with typed
// pointers so a test can script them. DNS-SD and the Bluetooth LE central make the fakes of
// their own tests; the scanner is a FakeBleScanner; serial links are real links over termios, so
// a pty pair's port path connects.
struct FakePlatform {
    FakePlatform();
    ~FakePlatform();

    std::unique_ptr<FakeSerialPortSource> serialPortSource;
    std::unique_ptr<PlatformServices> services;
    FakeBleScanner* bleScanner = nullptr;
    FakeEmojiSupport* emoji = nullptr;
    FakeFileDialogs* fileDialogs = nullptr;
    FakeNotificationService* notifications = nullptr;
    FakeSecureStore* secureStore = nullptr;
    FakeLocationService* location = nullptr;
    FakeQrScanner* qrScanner = nullptr;
    FakeScreenInfo* screenInfo = nullptr;
    FakePreferences* preferences = nullptr;
    FakeTrayIcon* tray = nullptr;
    FakeLinkOpener* linkOpener = nullptr;
    FakeWebView* webView = nullptr;
    FakeWindowManager* windowManager = nullptr;
};

} // namespace korvane::test
