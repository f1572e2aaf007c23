#include "ui/map/tile_loader.h"

#include "core/async/virtual_clock.h"
#include "core/tiles/tile_fetcher.h"

#include "support/http_test_server.h"
#include "support/test_support.h"
#include "test_tiles.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::HttpResponse;
    using test::TestTiles;

    // The maker's server and the fallback servers on loopback, the caches in a temporary folder,
    // time on a virtual clock (the fetcher's caching rules) and a loader over them.
    struct Fixture {
        QTemporaryDir dir;
        std::unique_ptr<test::HttpTestServer> maker = std::make_unique<test::HttpTestServer>();
        std::unique_ptr<test::HttpTestServer> fallback = std::make_unique<test::HttpTestServer>();
        VirtualClock clock;
        QString makerUrl = maker->baseUrl();
        QString fallbackUrl = fallback->baseUrl();
        std::unique_ptr<TileFetcher> fetcher
            = std::make_unique<TileFetcher>(dir.path() + u"/tiles"_s,
                TileServers { makerUrl, fallbackUrl + u"/osm"_s, fallbackUrl + u"/topo"_s,
                    makerUrl + u"/carto/{s}"_s, u"ab1_cd2e_f_0123456789abcdef01234567"_s,
                    u"Korvane-Test/1.0"_s },
                clock);
        std::unique_ptr<TileLoader> loader = newLoader();

        Fixture()
        {
            maker->setHandler(TestTiles::handler(u"/(osm|topo)"_s));
            fallback->setHandler(TestTiles::handler(u"/(osm|topo)"_s));
        }

        std::unique_ptr<TileLoader> newLoader()
        {
            auto made = std::make_unique<TileLoader>(clock);
            made->setFetcher(fetcher.get());
            return made;
        }

        // Asks for the tiles and waits until each has an image or has failed.
        QHash<TileCoord, QString> load(const QList<TileCoord>& tiles)
        {
            QHash<TileCoord, QString> failures;
            auto connection = QObject::connect(loader.get(), &TileLoader::tileFailed,
                [&](const TileCoord& tile, const QString& error) { failures.insert(tile, error); });
            loader->request(tiles);
            EXPECT_TRUE(test::waitUntil([&] {
                for (const TileCoord& tile : tiles) {
                    if (loader->peek(tile).isNull() && !failures.contains(tile))
                        return false;
                }
                return true;
            }));
            QObject::disconnect(connection);
            return failures;
        }
    };

    QByteArray pngOfSize(int width, int height)
    {
        QImage image(width, height, QImage::Format_Mono);
        image.fill(0);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    TEST(TileLoader, DecodesTilesOffTheGuiThreadIntoTheMemoryCache)
    {
        Fixture f;
        const QList<TileCoord> tiles { { 3, 4, 2 }, { 3, 5, 2 }, { 3, 4, 3 } };
        QSignalSpy loaded(f.loader.get(), &TileLoader::tileLoaded);
        const auto failures = f.load(tiles);
        EXPECT_TRUE(failures.isEmpty()) << failures.values().join(u", "_s).toStdString();
        EXPECT_EQ(loaded.count(), 3);
        for (const TileCoord& tile : tiles) {
            const QImage image = f.loader->peek(tile);
            ASSERT_EQ(image.size(), QSize(256, 256));
            EXPECT_EQ(image.pixelColor(100, 100).rgb(), TestTiles::colour(tile).rgb());
        }
        EXPECT_EQ(f.loader->pendingCount(), 0);
        EXPECT_EQ(f.loader->images().bytes(), 3 * 256 * 256 * 4);
        // Held tiles are not asked for again.
        f.loader->request(tiles);
        EXPECT_EQ(f.loader->pendingCount(), 0);
        EXPECT_EQ(f.maker->requestCount(), 3);
    }

    TEST(TileLoader, FallsBackOnAServerErrorButNotOnACachedCopyAfter404)
    {
        Fixture f;
        const TileCoord tile { 5, 17, 10 };
        f.maker->enqueue(u"/osm/5/17/10.png"_s, HttpResponse::withStatus(500, "down"));
        EXPECT_TRUE(f.load({ tile }).isEmpty());
        EXPECT_EQ(f.maker->requestCount(u"/osm/5/17/10.png"_s), 1);
        EXPECT_EQ(f.fallback->requestCount(u"/osm/5/17/10.png"_s), 1);
        EXPECT_EQ(f.loader->peek(tile).pixelColor(0, 0).rgb(), TestTiles::colour(tile).rgb());

        // A tile the server has dropped (404) is not served from the disk cache.
        const TileCoord gone { 5, 18, 10 };
        f.maker->enqueue(u"/osm/5/18/10.png"_s,
            HttpResponse::ok(TestTiles::png(gone), { { "Cache-Control", "no-cache" } }));
        EXPECT_TRUE(f.load({ gone }).isEmpty());
        f.loader = f.newLoader();
        f.maker->enqueue(u"/osm/5/18/10.png"_s, HttpResponse::withStatus(404));
        f.fallback->enqueue(u"/osm/5/18/10.png"_s, HttpResponse::withStatus(404));
        const auto failures = f.load({ gone });
        EXPECT_EQ(failures.value(gone), u"Тайла нет на сервере"_s);
        EXPECT_TRUE(f.loader->peek(gone).isNull());
    }

    TEST(TileLoader, ServesTheDiskCacheWhenOffline)
    {
        Fixture f;
        const QList<TileCoord> tiles { { 9, 300, 150 }, { 9, 301, 150 } };
        f.maker->setHandler(TestTiles::handler(u"/osm"_s, "max-age=60"));
        EXPECT_TRUE(f.load(tiles).isEmpty());
        // A day later both servers are gone; a fresh map still shows the tiles.
        f.clock.advance(24h);
        f.maker.reset();
        f.fallback.reset();
        f.loader = f.newLoader();
        EXPECT_TRUE(f.load(tiles).isEmpty());
        for (const TileCoord& tile : tiles)
            EXPECT_EQ(f.loader->peek(tile).pixelColor(5, 5).rgb(), TestTiles::colour(tile).rgb());
        // A tile never seen has nothing to fall back on.
        const auto failures = f.load({ { 9, 302, 150 } });
        EXPECT_EQ(failures.size(), 1);
    }

    TEST(TileLoader, RefusesBodiesThatAreNotSmallImages)
    {
        struct Case {
            const char* name;
            HttpResponse response;
            QString error;
        };
        const QByteArray png = TestTiles::png(QColor(Qt::red));
        const std::array<Case, 4> cases { {
            { "an HTML page sent with 200",
                HttpResponse::ok(
                    "<html><body>rate limited</body></html>", { { "Content-Type", "image/png" } }),
                u"Сервер тайлов прислал не изображение"_s },
            { "a body past the size cap", HttpResponse::ok(png + QByteArray(2 * 1024 * 1024, 'x')),
                u"Тайл больше 1,0 МБ"_s },
            { "a truncated image", HttpResponse::ok(png.left(40)),
                u"Тайл не читается как изображение"_s },
            { "a picture far larger than a tile", HttpResponse::ok(pngOfSize(8192, 8192)),
                u"Изображение тайла слишком большое"_s },
        } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Fixture f;
            f.maker->setHandler([&](const test::HttpRequestRecord&) { return c.response; });
            f.fallback->setHandler([&](const test::HttpRequestRecord&) { return c.response; });
            const TileCoord tile { 2, 1, 1 };
            const auto failures = f.load({ tile });
            EXPECT_EQ(failures.value(tile), c.error);
            EXPECT_TRUE(f.loader->peek(tile).isNull());
            EXPECT_EQ(f.loader->images().count(), 0);
        }
    }

    TEST(TileLoader, ASlowServerNeitherBlocksNorKeepsUnwantedRequests)
    {
        Fixture f;
        // The fallback's answer must come within the same time-out, from a server on this
        // thread, which a loaded machine cannot promise within a few hundred milliseconds.
        const auto timeout = 1500ms;
        f.fetcher->setTransferTimeout(timeout);
        f.maker->setHandler([](const test::HttpRequestRecord&) {
            HttpResponse held;
            held.hold = true;
            return held;
        });
        const TileCoord tile { 4, 3, 3 };
        f.loader->request({ tile });
        // request() only starts the fetch: it returns before the maker's server, which runs on
        // this thread, has even read the request, let alone let it time out. Waiting for any
        // answer would have run the event loop, and the server would have counted the request.
        EXPECT_TRUE(f.loader->isPending(tile));
        EXPECT_EQ(f.maker->requestCount(), 0);
        EXPECT_EQ(f.fallback->requestCount(), 0);
        // The maker's server never answers: after the time-out the fallback serves the tile.
        EXPECT_TRUE(f.load({ tile }).isEmpty());
        EXPECT_EQ(f.fallback->requestCount(u"/osm/4/3/3.png"_s), 1);

        // Tiles scrolled out of view are dropped from the queue and their transfers aborted.
        const QList<TileCoord> more { { 4, 5, 5 }, { 4, 6, 5 }, { 4, 7, 5 } };
        f.loader->request(more);
        EXPECT_EQ(f.loader->pendingCount(), 3);
        // Their requests reached the server: a connection dropped before it carried one stays
        // open for the next request, as keep-alive connections do.
        ASSERT_TRUE(test::waitUntil(
            [&] { return f.maker->openConnections() == 3 && f.maker->requestCount() == 4; }));
        f.loader->request({});
        EXPECT_EQ(f.loader->pendingCount(), 0);
        EXPECT_TRUE(test::waitUntil([&] { return f.maker->openConnections() == 0; }));
        EXPECT_EQ(f.fallback->requestCount(u"/osm/4/5/5.png"_s), 0);
    }

    TEST(TileLoader, MemoryStaysWithinTheCap)
    {
        Fixture f;
        const qint64 tileBytes = 256 * 256 * 4;
        f.loader->setMaxBytes(3 * tileBytes);
        QList<TileCoord> tiles;
        for (int x = 0; x < 6; ++x)
            tiles.append(TileCoord { 6, x, 7 });
        // Asked once: more tiles than the cap holds would otherwise be fetched round and round.
        f.loader->request(tiles);
        EXPECT_TRUE(test::waitUntil([&] { return f.loader->pendingCount() == 0; }));
        EXPECT_EQ(f.maker->requestCount(), 6);
        EXPECT_EQ(f.loader->images().count(), 3);
        EXPECT_LE(f.loader->images().bytes(), 3 * tileBytes);
        // Lowering the cap drops the least recently used at once.
        f.loader->setMaxBytes(tileBytes);
        EXPECT_EQ(f.loader->images().count(), 1);
    }

    TEST(TileLoader, WaitsBeforeAskingForAFailedTileAgain)
    {
        Fixture f;
        const TileCoord tile { 7, 1, 1 };
        f.maker->setHandler(
            [](const test::HttpRequestRecord&) { return HttpResponse::withStatus(404); });
        f.fallback->setHandler(
            [](const test::HttpRequestRecord&) { return HttpResponse::withStatus(404); });
        EXPECT_EQ(f.load({ tile }).size(), 1);
        EXPECT_EQ(f.maker->requestCount(), 1);
        f.loader->request({ tile });
        EXPECT_FALSE(f.loader->isPending(tile));
        f.clock.advance(TileLoader::retryAfter);
        f.loader->request({ tile });
        EXPECT_TRUE(f.loader->isPending(tile));
        EXPECT_TRUE(test::waitUntil([&] { return !f.loader->isPending(tile); }));
        EXPECT_EQ(f.maker->requestCount(), 2);
    }

    TEST(TileLoader, ASourceChangeDropsEverythingOfTheOldSource)
    {
        Fixture f;
        const TileCoord tile { 8, 10, 10 };
        EXPECT_TRUE(f.load({ tile }).isEmpty());
        const quint64 generation = f.loader->generation();
        f.loader->request({ { 8, 11, 10 } });
        f.loader->setSource(TileSource::topo);
        EXPECT_GT(f.loader->generation(), generation);
        EXPECT_EQ(f.loader->images().count(), 0);
        EXPECT_EQ(f.loader->pendingCount(), 0);
        EXPECT_TRUE(f.load({ tile }).isEmpty());
        EXPECT_EQ(f.maker->requestCount(u"/topo/8/10/10.png"_s), 1);
        // The osm tile asked for before the switch never lands in the topo cache. Its cache
        // lookup went to the fetcher's one disk thread before the topo tile's, so its cancelled
        // fetch had ended before the topo tile was even asked for on the network; and cancelled
        // while in the cache lookup, it never reached the network itself.
        EXPECT_TRUE(f.loader->peek({ 8, 11, 10 }).isNull());
        EXPECT_EQ(f.maker->requestCount(u"/osm/8/11/10.png"_s), 0);
    }

} // namespace
} // namespace korvane
