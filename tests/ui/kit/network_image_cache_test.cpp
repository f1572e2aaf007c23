// The network image cache against an https server on 127.0.0.1 with a private test CA, which
// plays both image hosts ("localhost" for the image service, "127.0.0.1" for the static host).

#include "core/async/clock.h"
#include "ui/kit/network_image_cache.h"

#include "support/http_test_server.h"
#include "support/test_pictures.h"
#include "support/test_support.h"
#include "support/tls_test_certificate.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    QByteArray netCachePicture(int width, int height, const char* format)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

    struct NetCacheAnswer {
        QImage image;
        QString error;
    };

    class NetworkImageCacheTest : public ::testing::Test {
    protected:
        static void SetUpTestSuite()
        {
            s_dir = std::make_unique<QTemporaryDir>();
            s_certificate = test::TlsTestCertificate::make(s_dir->path());
            if (s_certificate.isValid())
                s_certificate.trustCa();
        }
        static void TearDownTestSuite() { s_dir.reset(); }

        void SetUp() override
        {
            ASSERT_TRUE(s_certificate.isValid()) << "openssl could not make the test certificate";
            server = std::make_unique<test::HttpTestServer>(s_certificate.serverConfig);
            ASSERT_TRUE(server->isListening());
            cache = std::make_unique<NetworkImageCache>(
                ImageHosts { u"localhost"_s, u"127.0.0.1"_s }, Clock::system());
        }

        QUrl serviceLink(const QString& id) const
        {
            return QUrl(u"https://localhost:%1/%2"_s.arg(server->port()).arg(id));
        }
        QUrl staticLink(const QString& file) const
        {
            return QUrl(u"https://127.0.0.1:%1/%2"_s.arg(server->port()).arg(file));
        }

        NetCacheAnswer load(const QUrl& link, int width)
        {
            std::optional<NetCacheAnswer> answer;
            cache->request(link, width, [&answer](const QImage& image, const QString& error) {
                answer = NetCacheAnswer { image, error };
            });
            EXPECT_TRUE(test::waitUntil([&answer] { return answer.has_value(); },
                std::chrono::seconds(60)));
            return answer.value_or(NetCacheAnswer { {}, u"no answer"_s });
        }

        static inline std::unique_ptr<QTemporaryDir> s_dir;
        static inline test::TlsTestCertificate s_certificate;
        std::unique_ptr<test::HttpTestServer> server;
        std::unique_ptr<NetworkImageCache> cache;
    };

    TEST_F(NetworkImageCacheTest, ThumbnailsAreDecodedAtTheirWidthAndKeptPerLinkAndWidth)
    {
        server->route(u"/Ab3dE5f"_s, test::HttpResponse::ok(netCachePicture(1440, 960, "JPEG")));
        const QUrl link = serviceLink(u"Ab3dE5f"_s);

        const NetCacheAnswer thumb = load(link, NetworkImageCache::thumbWidth);
        ASSERT_TRUE(thumb.error.isEmpty()) << thumb.error.toStdString();
        EXPECT_EQ(thumb.image.size(), QSize(720, 480));
        const NetCacheAnswer full = load(link, 0);
        EXPECT_EQ(full.image.size(), QSize(1440, 960));
        EXPECT_EQ(server->requestCount(u"/Ab3dE5f"_s), 2);

        // Both entries are kept: no more requests, until one is evicted.
        load(link, NetworkImageCache::thumbWidth);
        load(link, 0);
        EXPECT_EQ(server->requestCount(u"/Ab3dE5f"_s), 2);
        cache->evict(link, NetworkImageCache::thumbWidth);
        EXPECT_FALSE(cache->contains(link, NetworkImageCache::thumbWidth));
        EXPECT_TRUE(cache->contains(link, 0));
        load(link, NetworkImageCache::thumbWidth);
        EXPECT_EQ(server->requestCount(u"/Ab3dE5f"_s), 3);
    }

    TEST_F(NetworkImageCacheTest, RequestsOfOneEntryShareOneFetch)
    {
        server->route(u"/pic.png"_s, test::HttpResponse::ok(netCachePicture(300, 200, "PNG")));
        const QUrl link = staticLink(u"pic.png"_s);
        int answers = 0;
        for (int i = 0; i < 3; ++i)
            cache->request(link, 720, [&answers](const QImage& image, const QString&) {
                answers += image.isNull() ? 0 : 1;
            });
        ASSERT_TRUE(test::waitUntil([&answers] { return answers == 3; }, std::chrono::seconds(20)));
        EXPECT_EQ(server->requestCount(u"/pic.png"_s), 1);
    }

    TEST_F(NetworkImageCacheTest, LinksThatAreNoPicturePreviewsAreNeverFetched)
    {
        const QList<QUrl> links = {
            QUrl(u"http://localhost:%1/Ab3dE5f"_s.arg(server->port())), // not https
            QUrl(u"https://localhost:%1/notAnId1"_s.arg(server->port())), // 8 characters
            QUrl(u"https://other.invalid/Ab3dE5f"_s), // another host
            QUrl(u"https://127.0.0.1:%1/page.html"_s.arg(server->port())),
            QUrl(u"https://localhost:%1/Ab3dE5f?x=1"_s.arg(server->port())),
        };
        for (const QUrl& link : links) {
            SCOPED_TRACE(link.toString().toStdString());
            const NetCacheAnswer answer = load(link, 720);
            EXPECT_TRUE(answer.image.isNull());
            EXPECT_EQ(answer.error, NetworkImageCache::unavailableText());
        }
        EXPECT_EQ(server->requestCount(), 0);
    }

    TEST_F(NetworkImageCacheTest, BadAnswersFailWithoutTakingTheirMemory)
    {
        QByteArray truncated = netCachePicture(800, 600, "JPEG");
        truncated.truncate(truncated.size() / 2);
        // A body announced as 50 MB is refused on its length alone, so the server sends only its
        // first megabyte (the whole of it took seconds of copying and encrypting on the test's
        // thread of a busy machine); a client that read on would fail on the body cut short,
        // with another error.
        test::HttpResponse huge = test::HttpResponse::ok(
            QByteArray(1024 * 1024, 'x'), { { "Content-Length", "52428800" } });
        test::HttpResponse hugeUnannounced = test::HttpResponse::ok(QByteArray(12LL * 1024 * 1024, 'x'));
        hugeUnannounced.omitContentLength = true;
        test::HttpResponse elsewhere = test::HttpResponse::withStatus(
            302, {}, { { "Location", "https://other.invalid/Ab3dE5f" } });
        test::HttpResponse plainHttp = test::HttpResponse::withStatus(302, {},
            { { "Location", u"http://localhost:%1/Zz9yY8x"_s.arg(server->port()).toUtf8() } });
        const QString tooLarge = u"ответ сервера слишком большой"_s;
        const struct {
            const char* name;
            test::HttpResponse response;
            // The error, where it matters which; any other error passes for the rest.
            QString error;
        } cases[] = {
            { "not found", test::HttpResponse::withStatus(404), {} },
            { "server error", test::HttpResponse::withStatus(500), {} },
            { "html", test::HttpResponse::ok("<html><body>Not a picture</body></html>"), {} },
            { "truncated jpeg", test::HttpResponse::ok(truncated), {} },
            { "png claiming 30000 x 30000", test::HttpResponse::ok(test::pngClaiming(30000, 30000)), {} },
            { "50 MB", huge, tooLarge },
            { "12 MB without a length", hugeUnannounced, tooLarge },
            { "redirect to another host", elsewhere, {} },
            { "redirect to plain http", plainHttp, {} },
            { "connection dropped", [] {
                 test::HttpResponse dropped;
                 dropped.dropConnection = true;
                 return dropped;
             }(), {} },
        };
        int n = 0;
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.name);
            const QString id = u"Bad%1xy"_s.arg(n++, 2, 10, QChar(u'0'));
            server->route(u"/"_s + id, entry.response);
            const NetCacheAnswer answer = load(serviceLink(id), 0);
            EXPECT_TRUE(answer.image.isNull());
            EXPECT_FALSE(answer.error.isEmpty());
            if (!entry.error.isEmpty()) {
                EXPECT_EQ(answer.error, entry.error);
            }
            EXPECT_FALSE(cache->contains(serviceLink(id), 0));
        }
        EXPECT_EQ(cache->bytes(), 0);
    }

    TEST_F(NetworkImageCacheTest, ARedirectOnTheSameHostIsFollowed)
    {
        server->route(u"/Moved01"_s,
            test::HttpResponse::withStatus(301, {},
                { { "Location", u"https://localhost:%1/Ab3dE5f"_s.arg(server->port()).toUtf8() } }));
        server->route(u"/Ab3dE5f"_s, test::HttpResponse::ok(netCachePicture(100, 80, "PNG")));
        const NetCacheAnswer answer = load(serviceLink(u"Moved01"_s), 720);
        EXPECT_TRUE(answer.error.isEmpty()) << answer.error.toStdString();
        EXPECT_EQ(answer.image.size(), QSize(100, 80));
    }

    TEST(NetworkImageCacheIdTest, SourcesAndIdsRoundTrip)
    {
        const QUrl link(u"https://localhost:4443/Ab3dE5f"_s);
        const QString source = NetworkImageCache::sourceFor(link, 720);
        EXPECT_EQ(source, u"image://netimage/720/https://localhost:4443/Ab3dE5f"_s);
        QUrl parsed;
        int width = -1;
        ASSERT_TRUE(NetworkImageCache::parseId(source.mid(17), &parsed, &width));
        EXPECT_EQ(parsed, link);
        EXPECT_EQ(width, 720);
        for (const QString& bad : { u""_s, u"abc"_s, u"-1/https://x/y"_s, u"x/https://a/b"_s,
                 u"99999/https://a/b"_s }) {
            SCOPED_TRACE(bad.toStdString());
            EXPECT_FALSE(NetworkImageCache::parseId(bad, &parsed, &width));
        }
    }

} // namespace
} // namespace korvane
