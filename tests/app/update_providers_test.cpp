#include "app_fixture.h"

#include "app/shell/shell_model.h"
#include "app/shell/update_banner_model.h"
#include "app/update_providers.h"

#include "data/nodedb/node_db_files.h"
#include "support/http_test_server.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::HttpResponse;
    using test::resultOf;
    using test::waitUntil;

    const QString releasePath = u"/repos/quenmoor/Korvane-Mesh-Client/releases/latest"_s;

    QByteArray releaseJson(const char* tag)
    {
        return R"({"tag_name":")" + QByteArray(tag)
            + R"(","html_url":"https://example.org/releases/1","body":"## Новое"})";
    }

    // The fakes' package information says the running version is 0.1.0; releases come from a
    // loopback server.
    class UpdateProvidersTest : public test::AppFixture {
    protected:
        UpdateProvidersTest()
        {
            realWriter = true;
            restart();
        }

        void restart()
        {
            makeContainer();
            container->overrideValue(releaseLookupProvider,
                std::make_shared<const ReleaseLookup>(QUrl(server.baseUrl()), clock));
        }

        void setSetting(const QString& key, const QString& value)
        {
            resultOf(appDb()->setSetting(key, value));
        }

        void keepBadge()
        {
            badge = container->listen(updateBadgeProvider, [](const auto&) {});
        }

        QString badgeTag()
        {
            const std::optional<AppRelease> release = container->read(updateBadgeProvider);
            return release ? release->tag : QString();
        }

        bool checked()
        {
            const auto& latest = container->read(latestReleaseProvider);
            return latest.hasValue() && !latest.isLoading();
        }

        test::HttpTestServer server;
        ProviderSubscription badge;
    };

    TEST_F(UpdateProvidersTest, TheBadgeFollowsTheLatestReleaseAndTheDismissedTag)
    {
        server.enqueue(releasePath, HttpResponse::ok(releaseJson("v0.2.0")));
        keepBadge();
        ASSERT_TRUE(waitUntil([&] { return badgeTag() == u"0.2.0"_s; }));
        EXPECT_EQ(server.requestCount(releasePath), 1);
        EXPECT_EQ(server.requests().first().header("Accept"), "application/vnd.github+json");

        setSetting(u"update.dismissed"_s, u"0.2.0"_s);
        ASSERT_TRUE(waitUntil([&] { return badgeTag().isEmpty(); }));

        // The about section's manual check finds a newer tag.
        server.enqueue(releasePath, HttpResponse::ok(releaseJson("v0.3.0")));
        container->invalidate(latestReleaseProvider);
        EXPECT_TRUE(waitUntil([&] { return badgeTag() == u"0.3.0"_s; }));

        // Another radio's database asks nothing again.
        container->set(activeNodeDbProvider, quint32(7));
        (void)container->read(databaseProvider);
        EXPECT_EQ(badgeTag(), u"0.3.0"_s);
        EXPECT_EQ(server.requestCount(releasePath), 2);
    }

    struct QuietCase {
        const char* name;
        HttpResponse response;
    };

    TEST_F(UpdateProvidersTest, NoBadgeForAnOlderReleaseOrAFailure)
    {
        const QuietCase cases[] = {
            { "same version", HttpResponse::ok(releaseJson("v0.1.0")) },
            { "older", HttpResponse::ok(releaseJson("0.0.9")) },
            { "not a version", HttpResponse::ok(releaseJson("nightly")) },
            { "no release", HttpResponse::withStatus(404) },
            { "server error", HttpResponse::withStatus(500) },
            { "not JSON", HttpResponse::ok("<html>") },
        };
        keepBadge();
        for (const QuietCase& c : cases) {
            SCOPED_TRACE(c.name);
            server.enqueue(releasePath, c.response);
            container->invalidate(latestReleaseProvider);
            ASSERT_TRUE(waitUntil([&] { return checked(); }));
            EXPECT_EQ(container->read(latestReleaseProvider).value(), std::nullopt);
            EXPECT_FALSE(container->read(latestReleaseProvider).hasError());
            EXPECT_TRUE(badgeTag().isEmpty());
        }
    }

    TEST_F(UpdateProvidersTest, NothingIsAskedWhileAutomaticChecksAreOff)
    {
        setSetting(u"update.autoCheck"_s, u"false"_s);
        restart();
        server.route(releasePath, HttpResponse::ok(releaseJson("v9.0.0")));
        keepBadge();
        ASSERT_TRUE(waitUntil([&] { return checked(); }));
        EXPECT_EQ(container->read(latestReleaseProvider).value(), std::nullopt);
        EXPECT_EQ(server.requestCount(), 0);

        setSetting(u"update.autoCheck"_s, u"true"_s);
        EXPECT_TRUE(waitUntil([&] { return badgeTag() == u"9.0.0"_s; }));
        EXPECT_EQ(server.requestCount(), 1);
    }

    // The settings tab's dot and the banner show the advertised release and go with its
    // dismissal; the banner's own dismiss stores the tag.
    TEST_F(UpdateProvidersTest, TheShellDotAndTheBannerFollowTheBadge)
    {
        server.enqueue(releasePath, HttpResponse::ok(releaseJson("v0.2.0")));
        ShellModel shell;
        UpdateBannerModel banner;
        shell.setContainer(container.get());
        banner.setContainer(container.get());
        ASSERT_TRUE(waitUntil([&] { return banner.isShown(); }));
        EXPECT_EQ(banner.tag(), u"0.2.0"_s);
        EXPECT_TRUE(shell.updateAvailable());

        banner.dismiss();
        ASSERT_TRUE(waitUntil([&] { return !shell.updateAvailable(); }));
        EXPECT_FALSE(banner.isShown());
        EXPECT_EQ(resultOf(appDb()->getSetting(u"update.dismissed"_s)), u"0.2.0"_s);
    }

} // namespace
} // namespace korvane
