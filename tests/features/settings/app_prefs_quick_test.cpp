// Qt Quick Test runner for the preferences page, the far-node area picker and the message word
// filter page: the pages run against a container over a temporary folder with no radio (the
// database of node 0 is in use), fake platform services and a tile fetcher whose cache is a
// temporary folder and which asks no server. The rig singleton gives the QML cases what only C++
// can do: the stored settings, the permission requests, files in the tile cache, the own node's
// row and map point, a position service in a chosen state, and the toasts.

#include "app/config_providers.h"
#include "app/core_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/service_providers.h"
#include "core/async/virtual_clock.h"
#include "core/tiles/tile_fetcher.h"
#include "data/database/app_database.h"
#include "data/database/nodes_table.h"
#include "data/mesh/map_point.h"
#include "data/mesh/position_service.h"
#include "data/mesh/position_sharer.h"
#include "ui/kit/toasts.h"
#include "ui/map/map_tile_layer.h"
#include "ui/theme/theme.h"

#include "support/fake_location_service.h"
#include "support/fake_notification_service.h"
#include "support/fake_platform_services.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFuture>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace korvane {

class AppPrefsRig : public QObject {
    Q_OBJECT

public:
    // --- settings

    Q_INVOKABLE QString setting(const QString& key)
    {
        QFuture<std::optional<QString>> reading = database()->getSetting(key);
        reading.waitForFinished();
        return reading.result().value_or(u"(none)"_s);
    }
    Q_INVOKABLE void setSetting(const QString& key, const QString& value)
    {
        database()->setSetting(key, value).waitForFinished();
    }

    // --- notifications

    Q_INVOKABLE int permissionRequests() { return platform.notifications->permissionRequests; }

    // --- the tile cache

    Q_INVOKABLE QString cachePath() { return cache.path(); }
    // A file of `bytes` bytes below the cache folder.
    Q_INVOKABLE void addCacheFile(const QString& name, int bytes)
    {
        QDir().mkpath(cache.filePath(u"common"_s));
        QFile file(cache.filePath(u"common/"_s + name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QByteArray(bytes, 'x'));
    }
    // The regular files below the cache folder.
    Q_INVOKABLE int cacheFiles()
    {
        int count = 0;
        QDirIterator files(cache.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            ++count;
        }
        return count;
    }

    // --- the own node

    // The own node's row with this short name; none for an empty name.
    Q_INVOKABLE void setOwnShortName(const QString& name)
    {
        ownNode = name.isEmpty()
            ? std::optional<Node>()
            : std::optional<Node>(Node({ .num = 0x11223344, .shortName = name }));
        container->invalidate(ownNodeProvider);
    }
    // The own node's map point (and another node's); no points when `on` is false.
    Q_INVOKABLE void setOwnPoint(bool on, double latitude, double longitude)
    {
        points.clear();
        if (on) {
            points << MapPoint {
                .num = 0x55667788, .lat = 10, .lon = 10
            } << MapPoint { .num = 0x11223344, .lat = latitude, .lon = longitude, .isMe = true };
        }
        container->invalidate(mapPointsProvider);
    }

    // Whether the node rows have been read; until then the nodes are loading.
    Q_INVOKABLE void setNodesRead(bool read)
    {
        nodesRead = read;
        container->invalidate(filteredNodesProvider);
    }

    // --- position sharing

    // The position service the page sees: "none"; "refused" (the location permission is denied
    // and stays so); "granted" (fixes are taken and sent).
    Q_INVOKABLE void share(const QString& how)
    {
        if (service)
            service->dispose();
        service.reset();
        if (how != u"none"_s) {
            test::FakeLocationService& location = *platform.location;
            const bool granted = how == u"granted"_s;
            location.currentPermission
                = granted ? LocationPermission::Granted : LocationPermission::DeniedForever;
            location.answer = location.currentPermission;
            location.reading = { 59.9, 30.3, std::nullopt, clock.now() };
            auto sharer = std::make_shared<PositionSharer>(
                *database(),
                [](meshtastic::MeshPacket&) {
                    return QtFuture::makeReadyFuture(DeliveryResult(DeliveryStatus::acked));
                },
                [] { return std::optional<quint32>(0x11223344); }, [this] { return ++m_nextId; });
            service = std::make_shared<PositionService>(
                sharer, &location, clock, std::chrono::minutes(15));
            service->start();
        }
        container->invalidate(positionServiceProvider);
    }

    // --- toasts

    Q_INVOKABLE QStringList toasts()
    {
        Toasts& all = *Toasts::instance();
        QStringList texts;
        for (int row = 0; row < all.rowCount(); ++row)
            texts << all.data(all.index(row), Toasts::TextRole).toString();
        return texts;
    }
    Q_INVOKABLE void dismissAll()
    {
        Toasts& all = *Toasts::instance();
        while (all.rowCount() > 0)
            all.dismiss(all.data(all.index(0), Toasts::IdRole).toInt());
    }

    QTemporaryDir dir;
    QTemporaryDir cache;
    VirtualClock clock;
    test::FakePlatform platform;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<TileFetcher> fetcher;
    std::optional<Node> ownNode;
    QList<MapPoint> points;
    bool nodesRead = true;
    std::shared_ptr<PositionService> service;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }

    quint32 m_nextId = 100;
};

class AppPrefsTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new AppPrefsRig();
        // No server: the maps draw nothing, the cache is only measured and cleared.
        m_rig->fetcher
            = std::make_unique<TileFetcher>(m_rig->cache.path(), TileServers {}, Clock::system());
        MapTileLayer::setDefaultFetcher(m_rig->fetcher.get());
        auto container = std::make_unique<ProviderContainer>();
        container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        container->overrideValue(timeSourceProvider, static_cast<Clock*>(&m_rig->clock));
        container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        AppPrefsRig* rig = m_rig;
        container->overrideWith(
            ownNodeProvider, [rig](ProviderRef<AsyncValue<std::optional<Node>>>&) {
                return AsyncValue<std::optional<Node>>::data(rig->ownNode);
            });
        container->overrideWith(
            mapPointsProvider, [rig](ProviderRef<QList<MapPoint>>&) { return rig->points; });
        container->overrideWith(
            filteredNodesProvider, [rig](ProviderRef<AsyncValue<QList<Node>>>&) {
                return rig->nodesRead ? AsyncValue<QList<Node>>::data({})
                                      : AsyncValue<QList<Node>>::loading();
            });
        container->overrideWith(positionServiceProvider,
            [rig](ProviderRef<std::shared_ptr<PositionService>>&) { return rig->service; });
        test::keepReleaseLookupLocal(*container, m_rig->clock);
        m_rig->container = std::move(container);
        prepareNodeDb(*m_rig->container);
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(u"qrc:/qt/qml"_s);
        m_rig->container->attachTo(*engine);
        qmlRegisterSingletonInstance("KorvaneTest", 1, 0, "Rig", m_rig);
    }
    void cleanupTestCase()
    {
        if (m_rig->service)
            m_rig->service->dispose();
        m_rig->container->dispose();
        MapTileLayer::setDefaultFetcher(nullptr);
        delete m_rig;
    }

private:
    AppPrefsRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(app_prefs, korvane::AppPrefsTestSetup)

#include "app_prefs_quick_test.moc"
