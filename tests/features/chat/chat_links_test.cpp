// The link text of message bodies: every piece escaped, links numbered and coloured, a tapped
// link opening exactly the address its text parses to, and only http and https reaching the
// system; the picture links of a body with the container's image hosts.

#include "app/core_providers.h"
#include "app/network_image_providers.h"
#include "app/provider_container.h"
#include "features/chat/chat_links.h"

#include "support/fake_link_opener.h"
#include "support/fake_platform_services.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QColor chatLinksPrimary(0x41, 0x5f, 0x91);

    TEST(ChatLinksTest, TextsWithoutLinksStayPlain)
    {
        for (const QString& body : { u"<b>x</b>"_s, u"&amp;"_s, u"javascript:alert(1)"_s,
                 u"https://"_s, u"просто текст"_s, QString() }) {
            SCOPED_TRACE(body.toStdString());
            EXPECT_EQ(ChatLinks::linkHtml(splitLinks(body), chatLinksPrimary), QString());
        }
    }

    TEST(ChatLinksTest, EveryPieceIsEscapedAndLinksAreNumberedAndColoured)
    {
        const struct {
            QString body;
            QString html;
        } cases[] = {
            { u"www.example.org, ok"_s,
                u"<span style=\"white-space: pre-wrap\"><a href=\"link:0\" style=\"color: #415f91; "
                u"text-decoration: underline\">www.example.org</a>, ok</span>"_s },
            { u"<b>x</b> & https://a.example/x <i>&amp;"_s,
                u"<span style=\"white-space: pre-wrap\">&lt;b&gt;x&lt;/b&gt; &amp; <a href=\"link:0\" "
                u"style=\"color: #415f91; text-decoration: underline\">https://a.example/x</a> "
                u"&lt;i&gt;&amp;amp;</span>"_s },
            { u"javascript:alert(1) http://b.example \"q\""_s,
                u"<span style=\"white-space: pre-wrap\">javascript:alert(1) <a href=\"link:0\" "
                u"style=\"color: #415f91; text-decoration: underline\">http://b.example</a> "
                u"&quot;q&quot;</span>"_s },
        };
        for (const auto& entry : cases) {
            SCOPED_TRACE(entry.body.toStdString());
            EXPECT_EQ(ChatLinks::linkHtml(splitLinks(entry.body), chatLinksPrimary), entry.html);
        }
    }

    TEST(ChatLinksTest, AHrefLeadsToTheParsedAddressOfItsLink)
    {
        const QString body = u"см. www.example.org, и (https://b.example/x). "_s;
        EXPECT_EQ(ChatLinks::linkAddress(body, u"link:0"_s), QUrl(u"https://www.example.org"_s));
        EXPECT_EQ(ChatLinks::linkAddress(body, u"link:1"_s), QUrl(u"https://b.example/x"_s));
        for (const QString& href : { u"link:2"_s, u"link:-1"_s, u"link:"_s, u"https://evil.example"_s,
                 u"javascript:alert(1)"_s }) {
            SCOPED_TRACE(href.toStdString());
            EXPECT_EQ(ChatLinks::linkAddress(body, href), std::nullopt);
        }
    }

    TEST(ChatLinksTest, ALongLinkIsOneLink)
    {
        const QString link = u"https://example.org/"_s + QString(10 * 1024, u'a');
        const QString html = ChatLinks::linkHtml(splitLinks(u"x "_s + link + u" y"_s), chatLinksPrimary);
        EXPECT_EQ(html.count(u"<a "_s), 1);
        EXPECT_TRUE(html.contains(link));
    }

    class ChatLinksOpenTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            container.overrideValue(platformServicesProvider, platform.services.get());
            container.overrideValue(imageHostsProvider, ImageHosts { u"vok.example"_s, u"img.example"_s });
        }
        void TearDown() override { container.dispose(); }

        test::FakePlatform platform;
        ProviderContainer container;
    };

    TEST_F(ChatLinksOpenTest, TheOpenerGetsExactlyTheParsedAddress)
    {
        ChatLinks links(container);
        const QString body = u"www.example.org, и http://b.example/путь"_s;
        EXPECT_TRUE(links.openLink(body, u"link:0"_s));
        EXPECT_TRUE(links.openLink(body, u"link:1"_s));
        EXPECT_FALSE(links.openLink(body, u"link:2"_s));
        EXPECT_FALSE(links.openAddress(u"javascript:alert(1)"_s));
        EXPECT_FALSE(links.openAddress(u"file:///etc/passwd"_s));
        ASSERT_EQ(platform.linkOpener->opened.size(), 2);
        EXPECT_EQ(platform.linkOpener->opened[0], QUrl(u"https://www.example.org"_s));
        EXPECT_EQ(platform.linkOpener->opened[1], *splitLinks(body)[2].address);
    }

    TEST_F(ChatLinksOpenTest, PictureLinksComeFromTheContainersHosts)
    {
        ChatLinks links(container);
        const QString body = u"https://vok.example/Ab3dE5f http://img.example/a.png "
                             u"https://vok.example/Ab3dE5f https://other.example/Zz9yY8x "
                             u"https://img.example/b.jpg https://vok.example/Qq1wW2e"_s;
        EXPECT_EQ(links.imageLinks(body),
            QStringList({ u"https://vok.example/Ab3dE5f"_s, u"https://img.example/a.png"_s,
                u"https://img.example/b.jpg"_s }));
        EXPECT_EQ(links.thumbSource(u"https://vok.example/Ab3dE5f"_s),
            u"image://netimage/720/https://vok.example/Ab3dE5f"_s);
        EXPECT_EQ(links.fullSource(u"https://vok.example/Ab3dE5f"_s),
            u"image://netimage/0/https://vok.example/Ab3dE5f"_s);
    }

} // namespace
} // namespace korvane
