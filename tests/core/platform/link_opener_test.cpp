#include "core/platform/link_opener.h"

#include "support/fake_link_opener.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace korvane
