#include "host/host_application.h"

#include "app/app_entry.h"
#include "app/app_instance.h"
#include "app/platform_services.h"
#include "core/platform/preferences.h"
#include "core/platform/screen_info.h"
#include "core/transport/desktop_serial_link.h"
#include "core/transport/native_dns_sd_browser.h"
#include "core/transport/qt_ble_central.h"
#include "core/transport/qt_ble_scanner.h"
#include "data/settings/keychain_secure_store.h"
#include "host/camera_qr_scanner.h"
#include "host/dbus_notification_service.h"
#include "host/desktop_link_opener.h"
#include "host/font_emoji_support.h"
#include "host/gui_screen_info.h"
#include "host/no_tray_icon.h"
#include "host/qml_file_dialogs.h"
#include "host/qt_location_service.h"
#include "host/quick_window_manager.h"
#include "host/settings_preferences.h"
#include "host/web_engine_view_service.h"
#include "host/window_frame.h"
#include "host/x11_window_background.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcHost, "korvane.host", QtWarningMsg)

namespace korvane {

HostOptions HostOptions::standard(const QString& version)
{
    HostOptions options;
    options.preferencesPath
        = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/host.ini"_s;
    options.keychainService = u"Korvane Mesh"_s;
    options.appPaths = AppPaths::standard();
    options.package = PackageInfo { u"Korvane Mesh"_s, u"korvane-mesh"_s, version, QString() };
    return options;
}

HostApplication::HostApplication(HostOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_services(std::make_unique<PlatformServices>())
{
    registerServices();
}

HostApplication::~HostApplication()
{
    saveFrame();
    // The window and everything the library built in the engine may use the services.
    m_engine.reset();
    m_app.reset();
    m_services.reset();
}

void HostApplication::registerServices()
{
    PlatformServices& services = *m_services;
    services.registerEmojiSupport(std::make_unique<FontEmojiSupport>());
    auto fileDialogs = std::make_unique<QmlFileDialogs>();
    m_fileDialogs = fileDialogs.get();
    services.registerFileDialogs(std::move(fileDialogs));
    services.registerSerialPorts(
        SerialPortSource::system(), [] { return std::make_unique<DesktopSerialLink>(); });
    services.registerNotifications(std::make_unique<DbusNotificationService>(
        QDBusConnection::sessionBus(), m_options.package.appName, m_options.package.packageName));
    services.registerSecureStore(std::make_unique<KeychainSecureStore>(m_options.keychainService));
    services.registerLocation(std::make_unique<QtLocationService>());
    services.registerQrScanner(std::make_unique<CameraQrScanner>());
    services.registerDnsSd([] { return std::make_unique<NativeDnsSdBrowser>(); });
    services.registerPackageInfo(m_options.package);
    services.registerScreenInfo(std::make_unique<GuiScreenInfo>());
    services.registerPreferences(std::make_unique<SettingsPreferences>(m_options.preferencesPath));
    services.registerTray(std::make_unique<NoTrayIcon>());
    services.registerBleCentral(
        [] { return std::make_unique<QtBleCentral>(); }, std::make_unique<QtBleScanner>());
    services.registerLinkOpener(std::make_unique<DesktopLinkOpener>());
    services.registerWebView(std::make_unique<WebEngineViewService>(services.linkOpener()));
    auto windowManager = std::make_unique<QuickWindowManager>();
    m_windowManager = windowManager.get();
    services.registerWindowManager(std::move(windowManager));
}

QRect HostApplication::initialFrame(const QSize& defaultSize) const
{
    const QList<ScreenDescription> screens = m_services->screenInfo()->screens();
    QList<QRect> areas;
    for (const ScreenDescription& screen : screens)
        areas.append(screen.availableGeometry);

    std::optional<QRect> stored;
    if (const std::optional<QString> text = m_services->preferences()->value(frameKey.toString())) {
        stored = parseWindowFrame(*text);
        if (!stored)
            qCWarning(lcHost) << "stored window frame is unreadable, using the default:" << *text;
    }
    QRect frame = stored.value_or(QRect(QPoint(), defaultSize));
    if (!stored && !areas.isEmpty())
        frame.moveCenter(areas.constFirst().center());
    return clampWindowFrame(frame, areas);
}

bool HostApplication::start()
{
    QGuiApplication::setQuitOnLastWindowClosed(true);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // The window stays hidden until its frame is set, so it never shows at a wrong place.
    m_engine->setInitialProperties({ { u"visible"_s, false } });
    m_app = appMain(*m_engine, *m_services, m_options.appPaths);
    if (!m_app)
        return false;
    m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
    if (!m_window)
        return false;

    m_fileDialogs->attach(m_window);
    m_windowManager->attach(m_window);
    m_window->setGeometry(initialFrame(m_window->size()));
    // A closed window is hidden before it goes; its frame is still the one the user left.
    connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            saveFrame();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &HostApplication::saveFrame);
    connect(
        m_window, &QQuickWindow::frameSwapped, this,
        [this] {
            const QRect frame = m_window->geometry();
            qCInfo(lcHost).noquote() << "main window shown at" << windowFrameText(frame);
            Q_EMIT shown();
        },
        Qt::SingleShotConnection);
    watchContent();
    // The X server paints the page colour the moment the window appears (and wherever it grows),
    // before the renderer's first frame.
    setX11WindowBackground(m_window, m_window->color());
    connect(m_window, &QQuickWindow::colorChanged, this,
        [this](const QColor& color) { setX11WindowBackground(m_window, color); });
    m_window->show();
    qCInfo(lcHost) << "main window mapped with its background";
    return true;
}

void HostApplication::watchContent()
{
    // The window's pages are made after its first frame; the frame that first shows them is
    // logged for start-up measurements.
    QObject* content = m_window->findChild<QObject*>(u"windowContent"_s);
    const auto announce = [this] {
        connect(
            m_window, &QQuickWindow::frameSwapped, this,
            [this] {
                qCInfo(lcHost) << "main window content shown";
                Q_EMIT contentShown();
            },
            Qt::SingleShotConnection);
        m_window->update();
    };
    if (!content || content->property("item").value<QObject*>()) {
        announce();
        return;
    }
    connect(content, SIGNAL(loaded()), this, SLOT(onContentLoaded()));
    m_announceContent = announce;
}

void HostApplication::onContentLoaded()
{
    if (m_announceContent)
        std::exchange(m_announceContent, {})();
}

void HostApplication::saveFrame()
{
    if (!m_window || !m_services->preferences())
        return;
    const QRect frame = m_window->geometry();
    if (!frame.isValid())
        return;
    Preferences& preferences = *m_services->preferences();
    preferences.setValue(frameKey.toString(), windowFrameText(frame));
    if (!preferences.sync())
        qCWarning(lcHost) << "the window frame could not be stored";
}

} // namespace korvane
