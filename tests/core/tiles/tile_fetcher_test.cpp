#include "core/tiles/tile_fetcher.h"

#include "core/async/virtual_clock.h"
#include "core/tiles/tile_cache_files.h"

#include "../../ui/map/test_tiles.h"
#include "support/http_test_server.h"
#include "support/loopback_only_network.h"
#include "support/reserved_port.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::HttpHeaders;
    using test::HttpResponse;

    // Whole pictures, made once the application object exists: the fetcher reads every body it
    // is sent before it hands it on or keeps it.
    QByteArray fetcherPng(int variant)
    {
        static const QByteArray pictures[] = { test::TestTiles::png(QColor(0x33, 0x66, 0x99), 16),
            test::TestTiles::png(QColor(0x99, 0x66, 0x33), 16) };
        return pictures[variant];
    }
    const QString fetcherCartoKey = u"ab1_cd2e_f_0123456789abcdef01234567"_s;
    const QByteArray userAgent = "Korvane-Test/1.0 (org.korvane.test)";

    const TileCoord osmTile { 1, 0, 0 };
    const QString osmPath = u"/osm/1/0/0.png"_s;
    // (1 + 2) % 4 picks the subdomain "d".
    const TileCoord cartoTile { 2, 1, 2 };
    const QString cartoPath = u"/carto/d/dark_all/2/1/2.png"_s;

    HttpResponse tile(QByteArray body, QByteArray cacheControl)
    {
        return HttpResponse::ok(std::move(body),
            { { "Content-Type", "image/png" }, { "Cache-Control", cacheControl },
                { "ETag", "\"v1\"" } });
    }

    // The maker's server (osm and topo primaries, and carto under "/carto/<subdomain>") and the
    // fallback server ("/osm" and "/topo"), both on loopback, with the caches in a temporary
    // folder and time on a virtual clock.
    struct Fixture {
        QTemporaryDir dir;
        test::HttpTestServer maker;
        test::HttpTestServer fallback;
        VirtualClock clock;
        std::unique_ptr<TileFetcher> fetcher;

        Fixture()
            : fetcher(std::make_unique<TileFetcher>(root(), servers(), clock))
        {
        }

        QString root() const { return dir.path() + u"/tiles"_s; }
        TileServers servers() const
        {
            return { maker.baseUrl(), fallback.baseUrl() + u"/osm"_s,
                fallback.baseUrl() + u"/topo"_s, maker.baseUrl() + u"/carto/{s}"_s, fetcherCartoKey,
                QString::fromLatin1(userAgent) };
        }

        TileResult fetch(TileSource source, TileCoord coord)
        {
            return wait(fetcher->fetch(source, coord));
        }

        template <class T> static T wait(QFuture<T> future)
        {
            EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
            if constexpr (std::is_same_v<T, TileResult>) {
                if (!future.isFinished() || future.resultCount() == 0)
                    return { {}, TileOrigin::none, u"<no result>"_s };
            }
            return future.result();
        }

        // Every byte under the tile folder, once the disk thread has caught up.
        QByteArray allCachedBytes()
        {
            wait(fetcher->cacheSize());
            QByteArray bytes;
            QDirIterator it(root(), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                if (file.open(QIODevice::ReadOnly))
                    bytes += file.readAll();
            }
            return bytes;
        }
    };

    TEST(TileFetcher, CachesByTheResponseHeadersAndRevalidates)
    {
        Fixture f;
        f.maker.enqueue(osmPath, tile(fetcherPng(0), "max-age=3600"));
        TileResult first = f.fetch(TileSource::osm, osmTile);
        EXPECT_EQ(first.origin, TileOrigin::network) << first.error.toStdString();
        EXPECT_EQ(first.image, fetcherPng(0));
        ASSERT_EQ(f.maker.requestCount(), 1);
        EXPECT_EQ(f.maker.requests()[0].header("user-agent"), userAgent);
        EXPECT_FALSE(f.maker.requests()[0].hasHeader("if-none-match"));

        // Within max-age: no request at all.
        TileResult second = f.fetch(TileSource::osm, osmTile);
        EXPECT_EQ(second.origin, TileOrigin::cache);
        EXPECT_EQ(second.image, fetcherPng(0));
        EXPECT_EQ(f.maker.requestCount(), 1);

        // After it: asked again with the validator, and a 304 renews the copy for its max-age.
        f.clock.advance(2h);
        f.maker.enqueue(
            osmPath, HttpResponse::withStatus(304, {}, { { "Cache-Control", "max-age=60" } }));
        TileResult third = f.fetch(TileSource::osm, osmTile);
        EXPECT_EQ(third.origin, TileOrigin::cache);
        EXPECT_EQ(third.image, fetcherPng(0));
        ASSERT_EQ(f.maker.requestCount(), 2);
        EXPECT_EQ(f.maker.requests()[1].header("if-none-match"), "\"v1\"");
        EXPECT_EQ(f.fetch(TileSource::osm, osmTile).origin, TileOrigin::cache);
        EXPECT_EQ(f.maker.requestCount(), 2);

        // A changed tile replaces the copy.
        f.clock.advance(61s);
        f.maker.enqueue(osmPath, tile(fetcherPng(1), "max-age=60"));
        EXPECT_EQ(f.fetch(TileSource::osm, osmTile).image, fetcherPng(1));
        EXPECT_EQ(f.fetch(TileSource::osm, osmTile).image, fetcherPng(1));
        EXPECT_EQ(f.maker.requestCount(), 3);
        EXPECT_EQ(f.fallback.requestCount(), 0);
    }

    TEST(TileFetcher, NoStoreAnswersAreNeverKept)
    {
        Fixture f;
        f.maker.route(osmPath, tile(fetcherPng(0), "no-store"));
        EXPECT_EQ(f.fetch(TileSource::osm, osmTile).origin, TileOrigin::network);
        EXPECT_EQ(f.fetch(TileSource::osm, osmTile).origin, TileOrigin::network);
        EXPECT_EQ(f.maker.requestCount(), 2);
        EXPECT_TRUE(f.allCachedBytes().isEmpty());
    }

    TEST(TileFetcher, AFailedRequestServesTheCachedCopyExceptOn404)
    {
        struct Case {
            const char* name;
            HttpResponse failure;
            TileOrigin origin;
            const char16_t* error;
        };
        HttpResponse dropped;
        dropped.dropConnection = true;
        HttpResponse held;
        held.hold = true;
        HttpResponse tooBig = HttpResponse::ok(fetcherPng(0) + QByteArray(5000, 'x'));
        tooBig.omitContentLength = true;
        const std::array cases = {
            Case { "500", HttpResponse::withStatus(500, "oops"), TileOrigin::staleCache, nullptr },
            Case { "503", HttpResponse::withStatus(503), TileOrigin::staleCache, nullptr },
            Case { "dropped connection", dropped, TileOrigin::staleCache, nullptr },
            Case { "time-out", held, TileOrigin::staleCache, nullptr },
            Case { "an HTML page with 200", HttpResponse::ok("<html>limit</html>"),
                TileOrigin::staleCache, nullptr },
            Case { "a body over the cap", tooBig, TileOrigin::staleCache, nullptr },
            Case {
                "404", HttpResponse::withStatus(404), TileOrigin::none, u"Тайла нет на сервере" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Fixture f;
            f.fetcher->setMaxTileBytes(4096);
            // Carto has no fallback server, so only the cache can stand in.
            f.maker.enqueue(cartoPath, tile(fetcherPng(0), "no-cache"));
            ASSERT_EQ(f.fetch(TileSource::carto, cartoTile).origin, TileOrigin::network);
            // Short only for the failing request: the first one must not time out on a busy
            // machine.
            f.fetcher->setTransferTimeout(300ms);
            // Every later request fails: the network stack retries a dropped connection once.
            f.maker.route(cartoPath, c.failure);
            const TileResult result = f.fetch(TileSource::carto, cartoTile);
            EXPECT_EQ(result.origin, c.origin) << result.error.toStdString();
            if (c.error) {
                EXPECT_EQ(result.error, QString::fromUtf16(c.error));
                EXPECT_TRUE(result.image.isEmpty());
            } else {
                EXPECT_EQ(result.image, fetcherPng(0));
            }
            EXPECT_GE(f.maker.requestCount(), 2);
        }
    }

    TEST(TileFetcher, AFailedTileIsAskedOfTheFallbackServer)
    {
        Fixture f;
        f.maker.route(osmPath, HttpResponse::withStatus(500));
        f.fallback.route(osmPath, tile(fetcherPng(1), "max-age=3600"));
        TileResult result = f.fetch(TileSource::osm, osmTile);
        EXPECT_EQ(result.origin, TileOrigin::network) << result.error.toStdString();
        EXPECT_EQ(result.image, fetcherPng(1));
        ASSERT_EQ(f.fallback.requestCount(osmPath), 1);
        EXPECT_EQ(f.fallback.requests()[0].header("user-agent"), userAgent);
        // The fallback's copy is cached under its own address; the maker is still tried first.
        EXPECT_EQ(f.fetch(TileSource::osm, osmTile).origin, TileOrigin::cache);
        EXPECT_EQ(f.maker.requestCount(), 2);
        EXPECT_EQ(f.fallback.requestCount(), 1);

        // Both failing: the last reason is reported.
        const TileCoord topoTile { 3, 1, 1 };
        f.maker.route(u"/topo/3/1/1.png"_s, HttpResponse::withStatus(502));
        TileResult topo = f.fetch(TileSource::topo, topoTile);
        EXPECT_EQ(topo.origin, TileOrigin::none);
        EXPECT_EQ(topo.error, u"Тайла нет на сервере"_s);
        EXPECT_EQ(f.fallback.requestCount(u"/topo/3/1/1.png"_s), 1);
    }

    TEST(TileFetcher, AStaleCopyOfTheMakerComesBeforeTheFallback)
    {
        Fixture f;
        f.maker.enqueue(osmPath, tile(fetcherPng(0), "max-age=60"));
        ASSERT_EQ(f.fetch(TileSource::osm, osmTile).origin, TileOrigin::network);
        f.clock.advance(24h * 364);
        f.maker.route(osmPath, HttpResponse::withStatus(500));
        const TileResult result = f.fetch(TileSource::osm, osmTile);
        EXPECT_EQ(result.origin, TileOrigin::staleCache);
        EXPECT_EQ(result.image, fetcherPng(0));
        EXPECT_EQ(f.fallback.requestCount(), 0);
    }

    TEST(TileFetcher, CopiesPastTheStaleLimitAreDroppedNotServed)
    {
        Fixture f;
        f.maker.enqueue(cartoPath, tile(fetcherPng(0), "max-age=60"));
        ASSERT_EQ(f.fetch(TileSource::carto, cartoTile).origin, TileOrigin::network);
        f.maker.route(cartoPath, HttpResponse::withStatus(500));
        f.clock.advance(24h * 29);
        EXPECT_EQ(f.fetch(TileSource::carto, cartoTile).origin, TileOrigin::staleCache);
        f.clock.advance(24h * 2);
        const TileResult result = f.fetch(TileSource::carto, cartoTile);
        EXPECT_EQ(result.origin, TileOrigin::none);
        EXPECT_EQ(result.error, u"Сервер тайлов ответил 500"_s);
        EXPECT_TRUE(f.allCachedBytes().isEmpty());
    }

    TEST(TileFetcher, BodiesThatAreNoImageOrTooLargeAreRefused)
    {
        HttpResponse unmeasured = HttpResponse::ok(fetcherPng(0) + QByteArray(5000, 'x'));
        unmeasured.omitContentLength = true;
        unmeasured.trickleBytes = 1024;
        unmeasured.trickleInterval = 5ms;
        const std::array<std::pair<HttpResponse, const char16_t*>, 4> cases { {
            { HttpResponse::ok("<html>Over quota</html>", { { "Content-Type", "image/png" } }),
                u"Сервер тайлов прислал не изображение" },
            { HttpResponse::ok({}), u"Сервер тайлов прислал не изображение" },
            { HttpResponse::ok(fetcherPng(0) + QByteArray(5000, 'x')), u"Тайл больше 4 КБ" },
            { unmeasured, u"Тайл больше 4 КБ" },
        } };
        for (const auto& [response, error] : cases) {
            SCOPED_TRACE(QString::fromUtf16(error).toStdString());
            Fixture f;
            f.fetcher->setMaxTileBytes(4096);
            f.maker.route(cartoPath, response);
            const TileResult result = f.fetch(TileSource::carto, cartoTile);
            EXPECT_EQ(result.origin, TileOrigin::none);
            EXPECT_EQ(result.error, QString::fromUtf16(error));
            EXPECT_TRUE(f.allCachedBytes().isEmpty());
        }
    }

    // What a build without tile settings meets at the public servers' own paths when a server
    // answers with something other than a tile: no tile, nothing kept, and the next look at the
    // tile asks again.
    TEST(TileFetcher, BrokenAnswersGiveNoTileKeepNothingAndAreAskedAgain)
    {
        struct Case {
            const char* name;
            HttpResponse answer;
            const char16_t* error;
        };
        const QByteArray png = fetcherPng(0);
        const HttpHeaders cacheable { { "Content-Type", "image/png" },
            { "Cache-Control", "max-age=604800" } };
        QByteArray garbage(700, Qt::Uninitialized);
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = static_cast<char>((i * 131 + 17) % 251);
        const std::array cases = {
            Case { "404", HttpResponse::withStatus(404, "<html>Not Found</html>"),
                u"Тайла нет на сервере" },
            Case { "an HTML page with 200",
                HttpResponse::ok("<!DOCTYPE html><html><body>Access blocked</body></html>",
                    { { "Content-Type", "text/html" }, { "Cache-Control", "max-age=86400" } }),
                u"Сервер тайлов прислал не изображение" },
            Case { "garbage bytes with 200", HttpResponse::ok(garbage, cacheable),
                u"Сервер тайлов прислал не изображение" },
            Case { "garbage after a PNG signature",
                HttpResponse::ok(png.left(8) + garbage, cacheable),
                u"Тайл не читается как изображение" },
            Case { "a picture cut short", HttpResponse::ok(png.left(png.size() / 2), cacheable),
                u"Тайл не читается как изображение" },
        };
        const QString path = u"/3/4/2.png"_s;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Fixture f;
            f.fetcher = std::make_unique<TileFetcher>(f.root(),
                test::TestTiles::defaultServersOn(f.fallback.baseUrl(), f.fallback.baseUrl()),
                f.clock);
            f.fallback.route(path, c.answer);
            for (int look = 1; look <= 2; ++look) {
                const TileResult result = f.fetch(TileSource::osm, { 3, 4, 2 });
                EXPECT_EQ(result.origin, TileOrigin::none);
                EXPECT_EQ(result.error, QString::fromUtf16(c.error));
                EXPECT_TRUE(result.image.isEmpty());
                EXPECT_EQ(f.fallback.requestCount(path), look);
            }
            EXPECT_TRUE(f.allCachedBytes().isEmpty());
        }
    }

    // The public servers' terms: requests name the application and never ask to bypass caches,
    // and a tile whose answer names no lifetime is kept and used for a week without asking.
    TEST(TileFetcher, RequestsKeepThePublicServersTerms)
    {
        Fixture f;
        f.fetcher = std::make_unique<TileFetcher>(f.root(),
            test::TestTiles::defaultServersOn(f.fallback.baseUrl(), f.fallback.baseUrl()), f.clock);
        const QString path = u"/5/17/11.png"_s;
        f.fallback.route(
            path, HttpResponse::ok(fetcherPng(0), { { "Content-Type", "image/png" } }));
        // No lifetime in the answer.
        EXPECT_EQ(f.fetch(TileSource::osm, { 5, 17, 11 }).origin, TileOrigin::network);
        f.clock.advance(24h * 7 - 1min);
        EXPECT_EQ(f.fetch(TileSource::osm, { 5, 17, 11 }).origin, TileOrigin::cache);
        ASSERT_EQ(f.fallback.requestCount(path), 1);
        const test::HttpRequestRecord& request = f.fallback.requests()[0];
        EXPECT_EQ(request.header("user-agent"), TileServers::defaultUserAgent().toUtf8());
        EXPECT_FALSE(request.hasHeader("cache-control"));
        EXPECT_FALSE(request.hasHeader("pragma"));
        f.clock.advance(2min);
        EXPECT_EQ(f.fetch(TileSource::osm, { 5, 17, 11 }).origin, TileOrigin::network);
        EXPECT_EQ(f.fallback.requestCount(path), 2);
    }

    QStringList capturedLog;
    void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        capturedLog << message;
    }

    TEST(TileFetcher, TheCartoKeyGoesOnlyIntoTheRequest)
    {
        Fixture f;
        capturedLog.clear();
        QLoggingCategory::setFilterRules(u"korvane.tiles.debug=true"_s);
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        f.maker.enqueue(cartoPath, tile(fetcherPng(0), "no-cache"));
        ASSERT_EQ(f.fetch(TileSource::carto, cartoTile).origin, TileOrigin::network);
        f.maker.enqueue(cartoPath, HttpResponse::withStatus(401, fetcherCartoKey.toUtf8()));
        f.maker.enqueue(cartoPath, HttpResponse::withStatus(404));
        const TileResult stale = f.fetch(TileSource::carto, cartoTile);
        const TileResult missing = f.fetch(TileSource::carto, cartoTile);
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(u"korvane.tiles.debug=false"_s);

        ASSERT_EQ(f.maker.requestCount(), 3);
        EXPECT_EQ(
            f.maker.requests()[0].target, (cartoPath + u"?key="_s + fetcherCartoKey).toUtf8());
        EXPECT_EQ(stale.origin, TileOrigin::staleCache);
        EXPECT_FALSE(missing.error.contains(fetcherCartoKey));
        ASSERT_FALSE(capturedLog.isEmpty());
        for (const QString& line : std::as_const(capturedLog)) {
            EXPECT_FALSE(line.contains(fetcherCartoKey)) << line.toStdString();
            EXPECT_TRUE(line.contains(u"key=…"_s)) << line.toStdString();
        }
        const QByteArray onDisk = f.allCachedBytes();
        EXPECT_FALSE(onDisk.isEmpty());
        EXPECT_FALSE(onDisk.contains(fetcherCartoKey.toUtf8()));
    }

    TEST(TileFetcher, KeepsABoundedNumberOfRequestsInFlight)
    {
        Fixture f;
        f.fetcher->setMaxInFlight(3);
        f.maker.setHandler([](const test::HttpRequestRecord&) {
            HttpResponse response = tile(fetcherPng(0), "max-age=60");
            response.trickleBytes = 64;
            response.trickleInterval = 10ms;
            return response;
        });
        QList<QFuture<TileResult>> futures;
        for (int x = 0; x < 10; ++x)
            futures << f.fetcher->fetch(TileSource::osm, { 4, x, 0 });
        ASSERT_TRUE(test::waitUntil([&] { return f.maker.openConnections() == 3; }));
        EXPECT_EQ(f.fetcher->inFlight(), 3);
        EXPECT_EQ(f.fetcher->queued(), 7);
        for (const auto& future : futures) {
            const TileResult result = Fixture::wait(future);
            EXPECT_EQ(result.origin, TileOrigin::network) << result.error.toStdString();
            EXPECT_EQ(result.image, fetcherPng(0));
        }
        EXPECT_EQ(f.maker.requestCount(), 10);
        EXPECT_LE(f.maker.maxOpenConnections(), 3);
        EXPECT_EQ(f.fetcher->inFlight(), 0);
    }

    TEST(TileFetcher, CancellingDropsQueuedAndAbortsRunningRequests)
    {
        Fixture f;
        f.fetcher->setMaxInFlight(1);
        HttpResponse held;
        held.hold = true;
        f.maker.setHandler([held](const test::HttpRequestRecord&) { return held; });
        QFuture<TileResult> running = f.fetcher->fetch(TileSource::osm, { 2, 0, 0 });
        QFuture<TileResult> queued = f.fetcher->fetch(TileSource::osm, { 2, 1, 0 });
        // Running means its request reached the server: a connection cancelled before it has
        // carried one stays open for the next request, as keep-alive connections do.
        ASSERT_TRUE(test::waitUntil(
            [&] { return f.maker.openConnections() == 1 && f.maker.requestCount() == 1; }));
        queued.cancel();
        running.cancel();
        EXPECT_TRUE(test::waitUntil([&] { return running.isFinished() && queued.isFinished(); }));
        EXPECT_TRUE(test::waitUntil([&] { return f.maker.openConnections() == 0; }));
        EXPECT_EQ(f.maker.requestCount(), 1);
        EXPECT_EQ(f.fetcher->inFlight(), 0);
        EXPECT_EQ(f.fetcher->queued(), 0);
    }

    // A map that moves on cancels the tiles it no longer shows; one whose answer had come in
    // whole by then is kept all the same, so the next map there does not ask for it again.
    TEST(TileFetcher, ATileThatArrivedWholeIsKeptThoughItsFetchWasCancelled)
    {
        struct Case {
            const char* name;
            // A copy in the cache, stale by the time of the cancelled fetch, or none.
            bool cachedBefore;
            HttpResponse answer;
        };
        const std::array cases = {
            Case { "a new tile", false, tile(fetcherPng(0), "max-age=3600") },
            Case { "a stale copy confirmed by 304", true,
                HttpResponse::withStatus(304, {}, { { "Cache-Control", "max-age=3600" } }) },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Fixture f;
            if (c.cachedBefore) {
                f.maker.enqueue(osmPath, tile(fetcherPng(0), "max-age=60"));
                ASSERT_EQ(f.fetch(TileSource::osm, osmTile).origin, TileOrigin::network);
                f.clock.advance(2h);
            }
            f.maker.enqueue(osmPath, c.answer);
            const int asked = f.maker.requestCount();
            QFuture<TileResult> fetching = f.fetcher->fetch(TileSource::osm, osmTile);
            // Cancelled the moment the answer is complete, before the fetcher takes it.
            auto* network = f.fetcher->findChild<QNetworkAccessManager*>();
            ASSERT_NE(network, nullptr);
            QObject::connect(network, &QNetworkAccessManager::finished, network,
                [fetching](QNetworkReply*) mutable { fetching.cancel(); });
            ASSERT_TRUE(test::waitUntil([&] { return fetching.isFinished(); }));
            EXPECT_EQ(fetching.resultCount(), 0);
            EXPECT_EQ(f.maker.requestCount(), asked + 1);

            // Served from the cache, fresh: no request.
            const TileResult again = f.fetch(TileSource::osm, osmTile);
            EXPECT_EQ(again.origin, TileOrigin::cache) << again.error.toStdString();
            EXPECT_EQ(again.image, fetcherPng(0));
            EXPECT_EQ(f.maker.requestCount(), asked + 1);
        }
    }

    TEST(TileFetcher, DestroyingTheFetcherEndsEveryFuture)
    {
        Fixture f;
        f.fetcher->setMaxInFlight(1);
        HttpResponse held;
        held.hold = true;
        f.maker.setHandler([held](const test::HttpRequestRecord&) { return held; });
        QFuture<TileResult> running = f.fetcher->fetch(TileSource::osm, { 2, 0, 0 });
        QFuture<TileResult> queued = f.fetcher->fetch(TileSource::osm, { 2, 1, 0 });
        ASSERT_TRUE(test::waitUntil([&] { return f.maker.openConnections() == 1; }));
        // Still looking in the disk cache when the fetcher goes.
        QFuture<TileResult> looking = f.fetcher->fetch(TileSource::osm, { 2, 2, 0 });
        f.fetcher.reset();
        for (const auto& future : { running, queued, looking }) {
            ASSERT_TRUE(future.isFinished());
            ASSERT_EQ(future.resultCount(), 1);
            EXPECT_EQ(future.result().error, u"Загрузка тайла отменена"_s);
        }
    }

    void makeCachedFile(const QString& path, qint64 size, const QDateTime& modified)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        file.close();
        const qint64 ms = modified.toMSecsSinceEpoch();
        const timespec stamp { static_cast<time_t>(ms / 1000),
            static_cast<long>(ms % 1000) * 1000000 };
        const timespec times[2] = { stamp, stamp };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }

    TEST(TileFetcher, OpeningTheCachesTrimsTheFolderAndDropsOldTiles)
    {
        Fixture f;
        const QDateTime now = f.clock.now();
        makeCachedFile(f.root() + u"/common/0a/huge.tile"_s, tileCacheLimit, now.addDays(-40));
        makeCachedFile(f.root() + u"/common/0b/recent.tile"_s, 1000, now.addDays(-1));
        makeCachedFile(f.root() + u"/carto/0d/31.tile"_s, 10, now.addDays(-31));
        makeCachedFile(f.root() + u"/carto/0e/29.tile"_s, 10, now.addDays(-29));
        f.maker.route(osmPath, tile(fetcherPng(0), "max-age=60"));
        ASSERT_EQ(f.fetch(TileSource::osm, osmTile).origin, TileOrigin::network);
        Fixture::wait(f.fetcher->cacheSize());

        // The trim took the oldest file and stopped; the carto age limit took its old tile.
        EXPECT_FALSE(QFileInfo::exists(f.root() + u"/common/0a/huge.tile"_s));
        EXPECT_TRUE(QFileInfo::exists(f.root() + u"/common/0b/recent.tile"_s));
        EXPECT_FALSE(QFileInfo::exists(f.root() + u"/carto/0d/31.tile"_s));
        EXPECT_TRUE(QFileInfo::exists(f.root() + u"/carto/0e/29.tile"_s));
    }

    TEST(TileFetcher, OpeningTheCommonCacheDropsTilesPastAYear)
    {
        Fixture f;
        const QDateTime now = f.clock.now();
        makeCachedFile(f.root() + u"/common/0c/366.tile"_s, 10, now.addDays(-366));
        makeCachedFile(f.root() + u"/common/0c/364.tile"_s, 10, now.addDays(-364));
        f.maker.route(osmPath, tile(fetcherPng(0), "max-age=60"));
        ASSERT_EQ(f.fetch(TileSource::osm, osmTile).origin, TileOrigin::network);
        Fixture::wait(f.fetcher->cacheSize());
        EXPECT_FALSE(QFileInfo::exists(f.root() + u"/common/0c/366.tile"_s));
        EXPECT_TRUE(QFileInfo::exists(f.root() + u"/common/0c/364.tile"_s));
    }

    TEST(TileFetcher, ClearingDeletesTheFolderAndTheCachesOpenAgain)
    {
        Fixture f;
        f.maker.route(osmPath, tile(fetcherPng(0), "max-age=3600"));
        ASSERT_EQ(f.fetch(TileSource::osm, osmTile).origin, TileOrigin::network);
        EXPECT_GT(Fixture::wait(f.fetcher->cacheSize()), fetcherPng(0).size());
        EXPECT_TRUE(Fixture::wait(f.fetcher->clearCache()));
        EXPECT_FALSE(QFileInfo::exists(f.root()));
        EXPECT_EQ(Fixture::wait(f.fetcher->cacheSize()), 0);
        EXPECT_EQ(f.fetch(TileSource::osm, osmTile).origin, TileOrigin::network);
        EXPECT_EQ(f.maker.requestCount(), 2);
        EXPECT_EQ(f.fetch(TileSource::osm, osmTile).origin, TileOrigin::cache);
    }

    TEST(TileFetcher, RequestsThatCannotBeMade)
    {
        Fixture f;
        EXPECT_EQ(f.fetch(TileSource::osm, { 3, 8, 0 }).error, u"Неверный номер тайла"_s);
        EXPECT_EQ(f.fetch(TileSource::osm, { 20, 0, 0 }).error, u"Неверный номер тайла"_s);

        QTemporaryDir dir;
        TileServers none;
        none.userAgent = QString::fromLatin1(userAgent);
        TileFetcher unconfigured(dir.path() + u"/tiles"_s, none, f.clock);
        const TileResult off = Fixture::wait(unconfigured.fetch(TileSource::carto, cartoTile));
        EXPECT_EQ(off.error, u"Сервер тайлов не настроен"_s);

        // Nobody listening on either server.
        const test::ReservedPort closed;
        ASSERT_NE(closed.port(), 0);
        TileServers down = f.servers();
        down.makerUrl = down.osmUrl = u"http://127.0.0.1:%1"_s.arg(closed.port());
        TileFetcher unreachable(dir.path() + u"/tiles"_s, down, f.clock);
        const TileResult refused = Fixture::wait(unreachable.fetch(TileSource::osm, osmTile));
        EXPECT_EQ(refused.origin, TileOrigin::none);
        EXPECT_EQ(refused.error, u"Сервер тайлов недоступен"_s);
        EXPECT_EQ(f.maker.requestCount() + f.fallback.requestCount(), 0);
    }

    // A test that asks a tile server outside this machine (the production fetcher's public
    // servers) fails, and the request never leaves: it is refused on the loopback at once (run in
    // a child process, whose failure is the point).
    TEST(TileFetcher, ATestAskingAPublicServerFailsAndAsksNobody)
    {
        if (test::isChildRun()) {
            QTemporaryDir dir;
            TileFetcher production(dir.path() + u"/tiles"_s, TileServers::defaults());
            const TileResult result = Fixture::wait(production.fetch(TileSource::osm, osmTile));
            EXPECT_EQ(result.origin, TileOrigin::none);
            EXPECT_EQ(result.error, u"Сервер тайлов недоступен"_s);
            return;
        }
        const test::ChildRun child = test::runInChild({});
        ASSERT_TRUE(child.finished) << child.output.toStdString();
        EXPECT_NE(child.exitCode, 0) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(u"a request to a host outside this machine, refused: "
                                          u"https://tile.openstreetmap.org/1/0/0.png"_s))
            << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(
            u"[  FAILED  ] TileFetcher.ATestAskingAPublicServerFailsAndAsksNobody"_s))
            << child.output.toStdString();
        // Only the tile failed: what the child checked of the fetch held.
        EXPECT_FALSE(child.output.contains(u"tile_fetcher_test.cpp"_s))
            << child.output.toStdString();
    }

    // What stays on this machine and goes direct; everything else is refused.
    TEST(LoopbackOnlyNetworkTest, OnlyThisMachinesAddressesAndNamesAreLoopback)
    {
        struct Case {
            QString host;
            bool loopback;
        };
        const Case cases[] = {
            { u"127.0.0.1"_s, true },
            { u"127.3.2.1"_s, true },
            { u"::1"_s, true },
            { u"0.0.0.0"_s, true },
            { u"localhost"_s, true },
            { u"LOCALHOST."_s, true },
            { u"tiles.localhost"_s, true },
            { u"tile.openstreetmap.org"_s, false },
            { u"localhost.example.org"_s, false },
            { u"192.168.1.10"_s, false },
            { u"10.0.0.1"_s, false },
            { u"2001:db8::1"_s, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.host.toStdString());
            EXPECT_EQ(test::LoopbackOnlyNetwork::isLoopback(c.host), c.loopback);
        }
    }

} // namespace
} // namespace korvane
