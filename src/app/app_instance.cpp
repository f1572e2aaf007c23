#include "app/app_instance.h"

#include "app/core_providers.h"
#include "app/desktop_shortcut.h"
#include "app/mirror_providers.h"
#include "app/node_providers.h"
#include "app/platform_services.h"
#include "app/provider_container.h"
#include "app/service_providers.h"
#include "app/theme_follower.h"
#include "app/uncaught_error_hook.h"
#include "core/async/when_finished.h"
#include "core/common/error.h"
#include "core/diagnostics/journal_file.h"
#include "core/platform/emoji_support.h"
#include "core/radio/journal.h"
#include "data/database/app_database.h"
#include "data/mesh/alert_watcher.h"
#include "data/mesh/position_service.h"
#include "features/chat/emoji_picker_model.h"
#include "mirror/mirror_realtime.h"
#include "ui/theme/theme.h"

#include <QDeadlineTimer>
#include <QFuture>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroTask>

using namespace Qt::StringLiterals;

namespace korvane {

namespace {

    // Waits for `future` on this thread without an event loop: the work it stands for runs on a
    // thread of its own. False when `limitMs` passed first.
    bool waitBounded(QFuture<void> future, int limitMs)
    {
        const QDeadlineTimer deadline(limitMs);
        while (!future.isFinished()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
        return true;
    }

} // namespace

AppInstance::AppInstance(PlatformServices* services, AppPaths paths, Clock* clock, QObject* parent)
    : QObject(parent)
    , m_container(std::make_unique<ProviderContainer>())
{
    m_container->overrideValue(appPathsProvider, std::move(paths));
    m_container->overrideValue(platformServicesProvider, services);
    if (clock)
        m_container->overrideValue(timeSourceProvider, clock);
}

AppInstance::~AppInstance() { quit(); }

void AppInstance::start()
{
    const std::shared_ptr<Journal> journal = m_container->read(journalProvider);
    journal->add(JournalKind::app, u"Запуск приложения"_s);

    // Exceptions that leave a slot or an event handler: journalled, and the run goes on.
    setUncaughtErrorHandler([this](const QString& text) { journalError(text); });
    m_hooked = true;

    QCoro::Task<void> preparing = prepareNodeDb(*m_container);
    QCoro::waitFor(preparing);

    startDesktopShortcut();
}

void AppInstance::startDesktopShortcut()
{
    const QString dataHome = m_container->read(appPathsProvider).desktopDataHome;
    const QString executable = QCoreApplication::applicationFilePath();
    if (dataHome.isEmpty() || executable.isEmpty())
        return;
    QFuture<QString> installing = QtConcurrent::run([dataHome, executable] {
        try {
            DesktopShortcut::install(dataHome, executable);
            return QString();
        } catch (...) {
            return errorMessage(std::current_exception());
        }
    });
    whenFinished(installing, this, [this](const QFuture<QString>& done) {
        if (done.resultCount() > 0 && !done.result().isEmpty())
            journalError(u"Ярлык Linux: "_s + done.result());
    });
}

void AppInstance::attachTo(QQmlEngine& engine)
{
    m_container->attachTo(engine);
    // The engine still prints its warnings itself; the journal gets a copy.
    connect(&engine, &QQmlEngine::warnings, this, &AppInstance::journalQmlErrors);

    // Starts the automatic connection to the last radio once; it reports its own failures.
    m_container->read(startupConnectProvider);
    // Providers are built on first use and nothing on the first screen uses these: subscribing
    // is what starts them, and keeps them for the whole run.
    m_services.push_back(
        m_container->listen(mirrorRealtimeProvider, [](const std::shared_ptr<MirrorRealtime>&) {}));
    m_services.push_back(m_container->listen(
        positionServiceProvider, [](const std::shared_ptr<PositionService>&) {}));
    m_services.push_back(
        m_container->listen(mqttProxyProvider, [](const std::shared_ptr<MqttProxy>&) {}));
    m_services.push_back(
        m_container->listen(keepAliveProvider, [](const std::shared_ptr<KeepAlive>&) {}));
    m_services.push_back(
        m_container->listen(messageAlertsProvider, [](const std::shared_ptr<AlertWatcher>&) {}));
    m_services.push_back(m_container->listen(desktopTrayProvider, [](TrayIcon* const&) {}));
    m_services.push_back(
        m_container->listen(orientationApplierProvider, [](const std::monostate&) {}));
    m_services.push_back(
        m_container->listen(nodeFilterPersistProvider, [](const std::monostate&) {}));
    m_theme = std::make_unique<ThemeFollower>(*m_container, *Theme::instance());
    // Asking the fonts about every emoji takes most of a second: a worker thread does it once the
    // first screen is up, so that the emoji picker opens at once the first time too.
    QTimer::singleShot(0, this, [this] {
        const PlatformServices* services
            = m_container ? m_container->read(platformServicesProvider) : nullptr;
        if (EmojiSupport* emoji = services ? services->emojiSupport() : nullptr)
            EmojiPickerModel::prepare(*emoji);
    });

    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_state = QGuiApplication::applicationState();
        connect(application, &QGuiApplication::applicationStateChanged, this,
            &AppInstance::applicationStateChanged);
        // The views still hold the container until the engine goes, so the rest of the ending
        // waits for the destructor; the journal goes to disk now.
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_container && m_container->isBuilt(journalFileProvider))
                m_container->read(journalFileProvider)->flush();
        });
    }
}

void AppInstance::applicationStateChanged(Qt::ApplicationState state)
{
    const std::optional<Qt::ApplicationState> previous = std::exchange(m_state, state);
    if (!m_container || previous == state)
        return;
    const std::shared_ptr<Journal> journal = m_container->read(journalProvider);
    if (state == Qt::ApplicationActive) {
        journal->add(JournalKind::app, u"Приложение на экране"_s);
        // The socket may have died unnoticed while the application was away.
        if (m_container->isBuilt(mirrorRealtimeProvider)) {
            if (const std::shared_ptr<MirrorRealtime> feed
                = m_container->read(mirrorRealtimeProvider))
                feed->reconnectNow();
        }
    } else if (state == Qt::ApplicationSuspended
        && (!previous || previous == Qt::ApplicationHidden)) {
        journal->add(JournalKind::app, u"Приложение свёрнуто"_s);
        // What is buffered would otherwise wait for the writer's delay, and a suspended
        // process may never get it.
        m_container->read(journalFileProvider)->flush();
    }
}

void AppInstance::quit()
{
    if (!m_container)
        return;
    if (m_hooked) {
        setUncaughtErrorHandler({});
        m_hooked = false;
    }
    m_theme.reset();
    m_services.clear();

    // Kept past the disposal, so that their closing can be awaited here.
    std::vector<std::shared_ptr<AppDatabase>> databases;
    if (m_container->isBuilt(databaseProvider))
        databases.push_back(m_container->read(databaseProvider));
    if (m_container->isBuilt(appDatabaseProvider))
        databases.push_back(m_container->read(appDatabaseProvider));
    std::shared_ptr<JournalFile> journalFile;
    if (m_container->isBuilt(journalFileProvider))
        journalFile = m_container->read(journalFileProvider);

    m_container->dispose();

    // The node database first: it forwards settings to the application database.
    for (const std::shared_ptr<AppDatabase>& db : databases)
        waitBounded(db->close(), closeWaitMs);
    databases.clear();
    if (journalFile)
        waitBounded(journalFile->flush(), int(JournalFile::finalWriteLimit.count()));
    journalFile.reset();
    m_container.reset();
}

void AppInstance::journalError(const QString& text)
{
    if (m_container && !m_container->isDisposed())
        m_container->read(journalProvider)->add(JournalKind::error, text);
}

void AppInstance::journalQmlErrors(const QList<QQmlError>& errors)
{
    for (const QQmlError& error : errors) {
        // QML keeps no stack for these; the place in the file stands for it.
        journalError(error.description() + u"\n"_s + error.url().toString() + u":"_s
            + QString::number(error.line()) + u":"_s + QString::number(error.column()));
    }
}

} // namespace korvane
