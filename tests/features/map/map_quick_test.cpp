// Qt Quick Test runner for the map tab: the page runs against a container over a temporary
// folder with its node database, a virtual clock for the highlight, and map tiles from a
// loopback server. The rig singleton gives the QML cases what only C++ can do: storing node
// rows with positions, the shared filter, the focus request, the settings, the clock and the
// tile server's log.

#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/settings_access.h"
#include "app/shell_providers.h"
#include "core/async/virtual_clock.h"
#include "core/tiles/tile_fetcher.h"
#include "data/database/app_database.h"
#include "data/database/batch.h"
#include "data/database/connection.h"
#include "ui/map/map_tile_layer.h"
#include "ui/theme/theme.h"

#include "../../ui/map/test_tiles.h"
#include "support/fake_platform_services.h"
#include "support/http_test_server.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"

#include <QFuture>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {

class MapRig : public QObject {
    Q_OBJECT

public:
    static constexpr quint32 ownNum = 0x0a0b0c0d;

    MapRig()
        : clock(QDateTime::currentDateTimeUtc())
    {
        tiles.setHandler(test::TestTiles::handler(u"/(osm|topo)"_s));
    }

    Q_INVOKABLE double ownNodeNum() const { return ownNum; }

    // Stores one node row. Fields: "num", "name" (long; the short name is its first two
    // letters), "short", "lat", "lon" (a radio position), "mirrorLat", "mirrorLon",
    // "mirrorCorrected", "agoSeconds" (heard that long ago; 60 without it), "favorite",
    // "radio" (on the radio unless false), "mirror".
    Q_INVOKABLE void storeNode(const QVariantMap& fields)
    {
        Batch batch;
        batch.upsert(NodesTable(), NodesCompanion::insert(companion(fields)), { &NodesTable::num });
        wait(database()->database().batch(std::move(batch)));
    }

    // Stores `count` nodes from number `first`, all at one point.
    Q_INVOKABLE void storeNodesAt(int count, double first, double lat, double lon)
    {
        Batch batch;
        for (int i = 0; i < count; ++i) {
            batch.upsert(NodesTable(),
                NodesCompanion::insert(
                    companion({ { u"num"_s, first + i }, { u"name"_s, u"Точка %1"_s.arg(i + 1) },
                        { u"lat"_s, lat }, { u"lon"_s, lon } })),
                { &NodesTable::num });
        }
        wait(database()->database().batch(std::move(batch)));
    }

    Q_INVOKABLE void clearNodes()
    {
        wait(database()->database().run([](Connection& connection) {
            connection.execute(u"DELETE FROM nodes"_s);
            return true;
        }));
    }

    // The map's points as the provider has them now; followed from the first call (as by
    // another screen) until followPoints(false).
    Q_INVOKABLE int pointCount()
    {
        followPoints(true);
        return int(container->read(mapPointsProvider).size());
    }
    Q_INVOKABLE void followPoints(bool on)
    {
        if (!on)
            points.reset();
        else if (!points.isActive())
            points = container->listen(mapPointsProvider, [](const QList<MapPoint>&) {});
    }
    // Whether the node rows are followed (their query exists) now.
    Q_INVOKABLE bool nodesFollowed() { return container->isBuilt(nodesProvider); }
    Q_INVOKABLE void setMirrorActive(bool active) { container->set(mirrorActiveProvider, active); }

    Q_INVOKABLE QString query() { return container->read(nodeFilterProvider).query(); }
    Q_INVOKABLE void setQuery(const QString& text)
    {
        container->set(
            nodeFilterProvider, container->read(nodeFilterProvider).copyWith({ .query = text }));
    }
    Q_INVOKABLE void setFavoritesOnly(bool on)
    {
        container->set(nodeFilterProvider,
            container->read(nodeFilterProvider).copyWith({ .favoritesOnly = on }));
    }
    Q_INVOKABLE bool favoritesOnly() { return container->read(nodeFilterProvider).favoritesOnly(); }
    Q_INVOKABLE void resetFilter() { container->set(nodeFilterProvider, NodeFilter()); }

    // The focus request; -1 when none is.
    Q_INVOKABLE double focusRequest()
    {
        const std::optional<quint32> num = container->read(mapFocusProvider);
        return num ? double(*num) : -1;
    }
    Q_INVOKABLE void clearFocus() { container->set(mapFocusProvider, std::optional<quint32>()); }
    Q_INVOKABLE void requestFocus(double num)
    {
        container->set(mapFocusProvider, std::optional<quint32>(quint32(num)));
    }

    Q_INVOKABLE QString setting(const QString& key)
    {
        QFuture<std::optional<QString>> reading = database()->getSetting(key);
        reading.waitForFinished();
        return reading.result().value_or(QString());
    }
    Q_INVOKABLE void setSetting(const QString& key, const QString& value)
    {
        wait(saveSetting(*container, key, value));
    }

    Q_INVOKABLE void advance(int ms) { clock.advance(std::chrono::milliseconds(ms)); }

    // Tile requests whose path starts with `prefix` ("/topo/").
    Q_INVOKABLE int tileRequests(const QString& prefix)
    {
        int count = 0;
        for (const auto& request : tiles.requests())
            count += request.path().startsWith(prefix) ? 1 : 0;
        return count;
    }

    // A new tile fetcher for the maps made from now on, as at a start of the application: over
    // a cache folder of its own, or over the last one's (`keepCache`). The tile server's log
    // starts again.
    Q_INVOKABLE void startTileFetcher(bool keepCache)
    {
        if (!keepCache)
            ++cacheNumber;
        // The maps made before keep theirs until they go; what it stores is on disk first.
        if (fetcher) {
            fetcher->cacheSize().waitForFinished();
            oldFetchers.push_back(std::move(fetcher));
        }
        fetcher = std::make_unique<TileFetcher>(dir.path() + u"/tiles-%1"_s.arg(cacheNumber),
            TileServers { tiles.baseUrl(), {}, {}, tiles.baseUrl() + u"/carto/{s}"_s,
                u"ab1_cd2e_f_0123456789abcdef01234567"_s, u"Korvane-Test/1.0"_s });
        MapTileLayer::setDefaultFetcher(fetcher.get());
        tiles.clearRequests();
    }

    // The node list is read from the database again, as at a start of the application: the map
    // has no points until it comes.
    Q_INVOKABLE void reloadNodes() { container->invalidate(nodesProvider); }

    // The tile server's log: the paths asked for, in order.
    Q_INVOKABLE QStringList tilePaths()
    {
        QStringList paths;
        for (const auto& request : tiles.requests())
            paths << request.path();
        return paths;
    }

    VirtualClock clock;
    test::HttpTestServer tiles;
    test::FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<TileFetcher> fetcher;
    std::vector<std::unique_ptr<TileFetcher>> oldFetchers;
    int cacheNumber = 0;
    std::unique_ptr<ProviderContainer> container;
    ProviderSubscription points;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }
    template <class T> static void wait(QFuture<T> future) { future.waitForFinished(); }

    NodesCompanion companion(const QVariantMap& fields)
    {
        const QDateTime now = clock.now();
        const QString name = fields.value(u"name"_s).toString();
        NodesCompanion row { .num = fields.value(u"num"_s).toLongLong(),
            .longName = name,
            .shortName = fields.value(u"short"_s, name.left(2)).toString(),
            .onRadio = fields.value(u"radio"_s, true).toBool() };
        auto number = [&](const QString& key) {
            return fields.contains(key) ? std::optional<double>(fields.value(key).toDouble())
                                        : std::nullopt;
        };
        row.lastHeard = std::optional<QDateTime>(
            now.addSecs(-fields.value(u"agoSeconds"_s, 60).toLongLong()));
        row.isFavorite = fields.value(u"favorite"_s).toBool();
        row.onMirror = fields.value(u"mirror"_s).toBool();
        row.latitude = number(u"lat"_s);
        row.longitude = number(u"lon"_s);
        row.mirrorLat = number(u"mirrorLat"_s);
        row.mirrorLon = number(u"mirrorLon"_s);
        row.mirrorCorrected = fields.value(u"mirrorCorrected"_s).toBool();
        return row;
    }
};

class MapTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new MapRig();
        m_rig->startTileFetcher(false);
        m_rig->container = std::make_unique<ProviderContainer>();
        m_rig->container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        m_rig->container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        m_rig->container->overrideValue(timeSourceProvider, static_cast<Clock*>(&m_rig->clock));
        test::keepReleaseLookupLocal(*m_rig->container);
        m_rig->container->overrideWith(
            mirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
        m_rig->container->overrideWith(
            ownNodeNumProvider, [](ProviderRef<quint32>&) { return MapRig::ownNum; });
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
        m_rig->container->dispose();
        MapTileLayer::setDefaultFetcher(nullptr);
        delete m_rig;
    }

private:
    MapRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(map, korvane::MapTestSetup)

#include "map_quick_test.moc"
