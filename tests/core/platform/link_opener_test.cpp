#include "core/platform/link_opener.h"

#include "support/fake_link_opener.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // Only web links with a host reach the system; a link from a message must never start a
    // program, open a local file or run script.
    TEST(LinkOpenerTest, HandsOnlyHttpAndHttpsLinksToTheSystem)
    {
        struct Case {
            QString link;
            bool opened;
        };
        const Case cases[] = {
            { u"https://example.org/path?q=1#top"_s, true },
            { u"http://192.0.2.1:8080/"_s, true },
            { u"HTTPS://Example.ORG"_s, true },
            { u"file:///etc/passwd"_s, false },
            { u"javascript:alert(1)"_s, false },
            { u"mailto:someone@example.org"_s, false },
            { u"ftp://example.org/file"_s, false },
            { u"meshtastic://node/1"_s, false },
            { u"https:///no-host"_s, false },
            { u"www.example.org"_s, false },
            { u"/home/user/file"_s, false },
            { QString(), false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.link.toStdString());
            test::FakeLinkOpener opener;
            EXPECT_EQ(opener.open(QUrl(c.link)), c.opened);
            EXPECT_EQ(opener.opened.size(), c.opened ? 1 : 0);
        }
    }

    // A map point leaves as a "geo:" address in the numbers' shortest exact form, through its own
    // call only: the general opener still refuses the scheme.
    TEST(LinkOpenerTest, HandsMapPointsToTheSystemAsGeoAddresses)
    {
        struct Case {
            double latitude;
            double longitude;
            QString address; // empty: refused
        };
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const Case cases[] = {
            { 55.75, 37.61, u"geo:55.75,37.61"_s },
            { -33.8688197, 151.2092955, u"geo:-33.8688197,151.2092955"_s },
            { 0.1 + 0.2, -0.0, u"geo:0.30000000000000004,0"_s },
            { 1e-7, 180, u"geo:0.0000001,180"_s },
            { -90, -180, u"geo:-90,-180"_s },
            { 90.0001, 0, QString() },
            { 0, 180.5, QString() },
            { nan, 10, QString() },
            { 10, inf, QString() },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.address.toStdString());
            test::FakeLinkOpener opener;
            EXPECT_EQ(opener.openGeo(c.latitude, c.longitude), !c.address.isEmpty());
            if (c.address.isEmpty()) {
                EXPECT_TRUE(opener.opened.isEmpty());
                continue;
            }
            ASSERT_EQ(opener.opened.size(), 1);
            EXPECT_EQ(opener.opened.first().toString(), c.address);
            EXPECT_FALSE(opener.open(opener.opened.first()));
            EXPECT_EQ(opener.opened.size(), 1);
        }
    }

} // namespace
} // namespace korvane
