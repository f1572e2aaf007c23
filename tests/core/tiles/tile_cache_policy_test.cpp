#include "core/tiles/tile_cache_policy.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QDateTime policyNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

    TEST(TileCachePolicy, LifetimeFromTheCachingHeaders)
    {
        struct Case {
            const char* name;
            TileCachePolicy::Headers headers;
            bool storable;
            qint64 freshSeconds; // -1: must be revalidated
        };
        const std::array cases = {
            Case { "max-age", { { "Cache-Control", "public, max-age=604800" } }, true, 604800 },
            Case { "max-age wins over Expires",
                { { "cache-control", "max-age=60" },
                    { "Expires", "Sun, 01 Mar 2026 13:00:00 GMT" } },
                true, 60 },
            Case { "Age is already used up",
                { { "Cache-Control", "max-age=600" }, { "Age", "100" } }, true, 500 },
            Case { "older than max-age", { { "Cache-Control", "max-age=60" }, { "Age", "61" } },
                true, -1 },
            Case { "Expires against Date",
                { { "Date", "Sun, 01 Mar 2026 10:00:00 GMT" },
                    { "Expires", "Sun, 01 Mar 2026 11:00:00 GMT" } },
                true, 3600 },
            Case { "Expires against now without Date",
                { { "Expires", "Sun, 01 Mar 2026 12:30:00 GMT" } }, true, 1800 },
            Case { "unreadable Expires is expired", { { "Expires", "0" } }, true, -1 },
            Case { "unreadable max-age is expired", { { "Cache-Control", "max-age=\"x\"" } }, true,
                -1 },
            // The public tile servers ask for a week when a response names no lifetime.
            Case { "no lifetime, a recent Last-Modified",
                { { "Last-Modified", "Sun, 01 Mar 2026 02:00:00 GMT" } }, true, 604800 },
            Case { "no lifetime, an old Last-Modified",
                { { "Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT" } }, true, 604800 },
            Case { "no lifetime, only an ETag", { { "ETag", "\"v1\"" } }, true, 604800 },
            Case { "no-cache stores but revalidates",
                { { "Cache-Control", "max-age=600, no-cache" } }, true, -1 },
            Case { "Pragma no-cache without Cache-Control",
                { { "Pragma", "no-cache" }, { "Expires", "Sun, 01 Mar 2026 13:00:00 GMT" } }, true,
                -1 },
            Case { "no-store", { { "Cache-Control", "No-Store" } }, false, -1 },
            Case { "nothing at all", {}, true, 604800 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const TileCachePolicy policy = TileCachePolicy::fromHeaders(c.headers, policyNow);
            EXPECT_EQ(policy.storable, c.storable);
            if (c.freshSeconds < 0) {
                EXPECT_FALSE(policy.isFresh(policyNow));
            } else {
                EXPECT_EQ(policy.freshUntil, policyNow.addSecs(c.freshSeconds));
                EXPECT_TRUE(policy.isFresh(policyNow.addSecs(c.freshSeconds - 1)));
                EXPECT_FALSE(policy.isFresh(policyNow.addSecs(c.freshSeconds)));
            }
        }
    }

    TEST(TileCachePolicy, RevalidationKeepsValidatorsTheAnswerLeavesOut)
    {
        const TileCachePolicy stored = TileCachePolicy::fromHeaders(
            { { "ETag", "\"v1\"" }, { "Last-Modified", "Sun, 01 Mar 2026 02:00:00 GMT" } },
            policyNow);
        EXPECT_EQ(stored.etag, "\"v1\"");
        const TileCachePolicy renewed
            = stored.revalidated({ { "Cache-Control", "max-age=30" } }, policyNow.addSecs(100));
        EXPECT_EQ(renewed.etag, "\"v1\"");
        EXPECT_EQ(renewed.lastModified, "Sun, 01 Mar 2026 02:00:00 GMT");
        EXPECT_EQ(renewed.freshUntil, policyNow.addSecs(130));
        EXPECT_EQ(stored.revalidated({ { "ETag", "\"v2\"" } }, policyNow).etag, "\"v2\"");
    }

    TEST(TileCachePolicy, HttpDates)
    {
        EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"),
            QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
        for (const char* bad :
            { "", "0", "Sun, 06 Nov 1994 08:49:37 +0000", "Sun, 31 Feb 2026 00:00:00 GMT",
                "Sun, 06 Xyz 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:00:00 GMT" })
            EXPECT_FALSE(parseHttpDate(bad).isValid()) << bad;
    }

} // namespace
} // namespace korvane
