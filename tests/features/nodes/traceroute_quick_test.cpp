// Qt Quick Test runner for the traceroute views: the card, the history page and one traceroute's
// page with its route map, against a container over a temporary folder connected to the fake
// radio on 127.0.0.1, with map tiles from a loopback tile server. The rig singleton stores node
// rows and traceroutes, measures drawn lines and taps notifications, which only C++ can do.

#include "app/app_router.h"
#include "app/core_providers.h"
#include "app/mirror_providers.h"
#include "app/node_providers.h"
#include "app/provider_container.h"
#include "app/radio_handler.h"
#include "app/service_providers.h"
#include "app/shell_providers.h"
#include "core/proto/message_codec.h"
#include "core/radio/radio_session.h"
#include "core/tiles/tile_fetcher.h"
#include "data/database/app_database.h"
#include "data/database/traceroutes_table.h"
#include "ui/map/map_polyline.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/map_view.h"
#include "ui/theme/theme.h"

#include "../../ui/map/test_tiles.h"
#include "support/fake_platform_services.h"
#include "support/fake_radio.h"
#include "support/http_test_server.h"
#include "support/local_release_lookup.h"
#include "support/qml_warnings.h"
#include "support/test_support.h"

#include "meshtastic/mesh.pb.h"

#include <QFuture>
#include <QJSValue>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace korvane {

class TracerouteRig : public QObject {
    Q_OBJECT

public:
    TracerouteRig()
        : radio(test::FakeNode::standard(0x1234abcd, u"Василий"_s, u"ВАСЯ"_s))
    {
        tiles.setHandler(test::TestTiles::handler(u"/osm"_s));
    }

    Q_INVOKABLE void connectRadio() { container->read(radioProvider)->connect(radio.target()); }
    Q_INVOKABLE bool radioReady()
    {
        const std::shared_ptr<RadioSession> link = container->read(radioProvider);
        return link->state() == RadioState::ready && !RadioHandler::of(*link)->isBusy()
            && container->read(activeNodeDbProvider) == radio.node().num();
    }
    Q_INVOKABLE double ownNum() { return container->read(ownNodeNumProvider); }

    // Stores a node row; a NaN latitude stores no position.
    Q_INVOKABLE void storeNode(
        double num, const QString& shortName, const QString& longName, double lat, double lon)
    {
        NodesCompanion row { .num = static_cast<qint64>(num),
            .longName = longName,
            .shortName = shortName,
            .lastHeard = std::optional<QDateTime>(QDateTime::currentDateTimeUtc()),
            .onRadio = true };
        if (!std::isnan(lat)) {
            row.latitude = std::optional<double>(lat);
            row.longitude = std::optional<double>(lon);
        }
        database()
            ->database()
            .upsert(NodesTable(), NodesCompanion::insert(row), { &NodesTable::num })
            .waitForFinished();
        const std::optional<double> wantLat
            = std::isnan(lat) ? std::nullopt : std::optional<double>(lat);
        // The node list has the row as stored before anything opens a page on it.
        if (!m_nodes.isActive())
            m_nodes = container->listen(nodesProvider, [](const AsyncValue<QList<Node>>&) {});
        test::waitUntil([&] {
            for (const Node& node : container->read(nodesProvider).valueOr({})) {
                if (node.num() == static_cast<qint64>(num) && node.shortName() == shortName
                    && node.fields().latitude == wantLat)
                    return true;
            }
            return false;
        });
    }

    // Stores a traceroute to `target` asked `agoSeconds` ago; when `answered`, through the
    // relays `forward` there and, when `back` is a list, through those back, every hop heard at
    // 5 dB. Returns the row id.
    Q_INVOKABLE double storeTrace(double target, const QVariantList& forward, const QVariant& back,
        bool answered, int agoSeconds)
    {
        QFuture<qint64> inserting = database()->insertTracerouteRequest(++m_packetIds,
            static_cast<quint32>(target), QDateTime::currentDateTime().addSecs(-agoSeconds));
        inserting.waitForFinished();
        const qint64 id = inserting.result();
        if (!answered)
            return double(id);
        meshtastic::RouteDiscovery route;
        for (const QVariant& num : forward) {
            route.add_route(static_cast<quint32>(num.toDouble()));
            route.add_snr_towards(20);
        }
        route.add_snr_towards(20);
        // A script array comes as a script value; null means no way back.
        const QVariant backList = back.userType() == qMetaTypeId<QJSValue>()
            ? back.value<QJSValue>().toVariant()
            : back;
        if (backList.canConvert<QVariantList>() && !backList.isNull()) {
            for (const QVariant& num : backList.toList()) {
                route.add_route_back(static_cast<quint32>(num.toDouble()));
                route.add_snr_back(20);
            }
            route.add_snr_back(20);
        }
        database()
            ->database()
            .update(TraceroutesTable(),
                TraceroutesCompanion { .data = proto::toBuffer(route), .answered = true },
                SqlExpression::equal(
                    SqlExpression::column(TraceroutesTable::id), SqlExpression::value(id)))
            .waitForFinished();
        return double(id);
    }

    // How far apart two drawn lines lie on screen: the distance of the middle of `a` from the
    // straight line through `b`, both as the map draws them now.
    Q_INVOKABLE double lineGap(QObject* a, QObject* b, QObject* map)
    {
        auto* first = qobject_cast<MapPolyline*>(a);
        auto* second = qobject_cast<MapPolyline*>(b);
        auto* view = qobject_cast<MapView*>(map);
        if (!first || !second || !view)
            return -1;
        const QList<QPointF> p = first->screenPath(view->camera());
        const QList<QPointF> q = second->screenPath(view->camera());
        if (p.size() != 2 || q.size() != 2)
            return -1;
        const QPointF middle = (p[0] + p[1]) / 2;
        const QPointF d = q[1] - q[0];
        const double length = std::hypot(d.x(), d.y());
        if (length == 0)
            return -1;
        const QPointF r = middle - q[0];
        return std::abs(d.x() * r.y() - d.y() * r.x()) / length;
    }

    Q_INVOKABLE void tapNotification(QObject* router, const QString& payload)
    {
        if (auto* target = qobject_cast<AppRouter*>(router))
            openNotificationPayload(*target, payload);
    }

    Q_INVOKABLE int tileRequests() { return static_cast<int>(tiles.requests().size()); }

    test::FakeRadio radio;
    test::FakePlatform platform;
    test::HttpTestServer tiles;
    QTemporaryDir dir;
    QTemporaryDir tileCache;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<TileFetcher> fetcher;

private:
    std::shared_ptr<AppDatabase> database() { return container->read(databaseProvider); }

    quint32 m_packetIds = 500;
    ProviderSubscription m_nodes;
};

class TracerouteTestSetup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        Theme::instance();
        m_rig = new TracerouteRig();
        m_rig->fetcher = std::make_unique<TileFetcher>(m_rig->tileCache.path(),
            TileServers { m_rig->tiles.baseUrl(), {}, {}, {}, {}, u"Korvane-Test/1.0"_s });
        MapTileLayer::setDefaultFetcher(m_rig->fetcher.get());
        m_rig->container = std::make_unique<ProviderContainer>();
        m_rig->container->overrideValue(appPathsProvider, AppPaths::under(m_rig->dir.path()));
        m_rig->container->overrideValue(platformServicesProvider, m_rig->platform.services.get());
        test::keepReleaseLookupLocal(*m_rig->container);
        m_rig->container->overrideWith(
            mirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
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
    TracerouteRig* m_rig = nullptr;
};

} // namespace korvane

KORVANE_QUICK_TEST_MAIN(traceroute, korvane::TracerouteTestSetup)

#include "traceroute_quick_test.moc"
