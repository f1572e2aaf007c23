/*
 * Tests how links are found in message text and which of them may be shown as image previews.
 * splitLinks cuts a text into plain and link segments that add up to the original; imagePreview
 * judges a single address against the configured hosts and returns the one to load; imagePreviews
 * combines the two for a whole message. vokImageId draws the id from an address on the image
 * service. The tables concentrate on where a link ends and on addresses that merely resemble an
 * accepted one.
 */
#include "core/geo/links.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The order matters: the first host serves images under bare seven-character ids, the second
    // under file names with an extension.
    const ImageHosts hosts { u"vok.example"_s, u"img.korvane.example"_s };

    // A segment without an address is plain text; these two helpers keep the expected lists in the
    // tables short.
    LinkSegment plain(const QString& text) { return { std::nullopt, text }; }
    LinkSegment link(const QString& address, const QString& text)
    {
        return { QUrl(address), text };
    }

    // Turns segments into one string, so a mismatch prints readable text and shows which pieces
    // are links. Expected and actual addresses both pass through QUrl, which lower-cases scheme
    // and host, so spelling differences there don't count.
    std::string describe(const QList<LinkSegment>& segments)
    {
        std::string out;
        for (const LinkSegment& segment : segments) {
            out += segment.address ? "[link " + segment.address->toString().toStdString() + " | "
                                   : "[plain ";
            out += segment.text.toStdString() + "]";
        }
        return out;
    }

    TEST(Links, SplitLinksCutsLinksOutOfTheText)
    {
        struct Case {
            QString text;
            QList<LinkSegment> segments;
        };
        // An empty text gives no segments at all, not one empty segment. Text between two links
        // forms a single plain segment, and a rejected candidate melts into the plain text around
        // it instead of splitting it.
        const std::array cases = {
            Case { u""_s, {} },
            Case { u"привет, как дела?"_s, { plain(u"привет, как дела?"_s) } },
            Case { u"https://example.com"_s,
                { link(u"https://example.com"_s, u"https://example.com"_s) } },
            Case { u"смотри https://example.com/a?b=1#c."_s,
                { plain(u"смотри "_s),
                    link(u"https://example.com/a?b=1#c"_s, u"https://example.com/a?b=1#c"_s),
                    plain(u"."_s) } },
            // Trailing punctuation, repeated, belongs to the text after the link.
            Case { u"это http://example.com/x!?»', да"_s,
                { plain(u"это "_s), link(u"http://example.com/x"_s, u"http://example.com/x"_s),
                    plain(u"!?»', да"_s) } },
            // A link in parentheses leaves the closing one outside ...
            Case { u"(см. https://example.com/a)"_s,
                { plain(u"(см. "_s), link(u"https://example.com/a"_s, u"https://example.com/a"_s),
                    plain(u")"_s) } },
            // ... while a balanced pair at the end stays in the link.
            Case { u"https://en.wikipedia.org/wiki/Lora_(radio)"_s,
                { link(u"https://en.wikipedia.org/wiki/Lora_(radio)"_s,
                    u"https://en.wikipedia.org/wiki/Lora_(radio)"_s) } },
            Case { u"(https://en.wikipedia.org/wiki/Lora_(radio))."_s,
                { plain(u"("_s),
                    link(u"https://en.wikipedia.org/wiki/Lora_(radio)"_s,
                        u"https://en.wikipedia.org/wiki/Lora_(radio)"_s),
                    plain(u")."_s) } },
            // A bare "www." gets https in front; the text stays as written.
            Case { u"Заходи на WWW.Example.com/путь, там всё"_s,
                { plain(u"Заходи на "_s),
                    link(u"https://WWW.Example.com/путь"_s, u"WWW.Example.com/путь"_s),
                    plain(u", там всё"_s) } },
            Case { u"HTTPS://EXAMPLE.COM"_s,
                { link(u"https://example.com"_s, u"HTTPS://EXAMPLE.COM"_s) } },
            // Angle brackets, double quotes and white space end a candidate.
            Case {
                u"<https://a.example>\"https://b.example\"\nhttp://c.example\thttp://d.example"_s,
                { plain(u"<"_s), link(u"https://a.example"_s, u"https://a.example"_s),
                    plain(u">\""_s), link(u"https://b.example"_s, u"https://b.example"_s),
                    plain(u"\"\n"_s), link(u"http://c.example"_s, u"http://c.example"_s),
                    plain(u"\t"_s), link(u"http://d.example"_s, u"http://d.example"_s) } },
            Case { u"сайт:https://пример.рф/путь!"_s,
                { plain(u"сайт:"_s), link(u"https://пример.рф/путь"_s, u"https://пример.рф/путь"_s),
                    plain(u"!"_s) } },
            // Nothing but punctuation after the scheme, or no host at all: plain text.
            Case { u"https://... и https://!?) и http:///path"_s,
                { plain(u"https://... и https://!?) и http:///path"_s) } },
            Case { u"ну https://.,;:!?)]}»'\" и https://ok.example"_s,
                { plain(u"ну https://.,;:!?)]}»'\" и "_s),
                    link(u"https://ok.example"_s, u"https://ok.example"_s) } },
            // User info parses; the address shows the real host.
            Case {
                u"https://user@host"_s, { link(u"https://user@host"_s, u"https://user@host"_s) } },
            Case { u"https://host:99999/x и ftp://example.com"_s,
                { plain(u"https://host:99999/x и ftp://example.com"_s) } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            const QList<LinkSegment> segments = splitLinks(c.text);
            EXPECT_EQ(describe(segments), describe(c.segments));
            // Whatever the cut, the segments put together give the text back.
            QString joined;
            for (const LinkSegment& segment : segments)
                joined += segment.text;
            EXPECT_EQ(joined, c.text);
        }
        // The joined address looks the same whichever part is taken for the host, so the host is
        // read out separately.
        EXPECT_EQ(splitLinks(u"https://user@host"_s).value(0).address->host(), u"host"_s);
    }

    TEST(Links, LongTextsStayOneSegmentOrSplitLinearly)
    {
        QString text;
        // At least 102400 characters with dots and parentheses but no link, so the scanner meets
        // plenty of trimming characters and must still return one uncut segment.
        while (text.size() < qsizetype { 100 } * 1024)
            text += u"Обычный текст без ссылок, зато с точками... и (скобками) "_s;
        const auto segments = splitLinks(text);
        ASSERT_EQ(segments.size(), 1);
        EXPECT_EQ(segments[0], plain(text));

        // A candidate ending in thousands of ")" is trimmed in one pass.
        const QString closers = u"https://example.com/"_s + QString(50000, u')');
        // The link has no opening parenthesis, so all 50000 closers are surplus. Recounting the
        // brackets after every removed character would take over a billion steps; keeping a
        // running count takes one walk.
        const auto trimmed = splitLinks(closers);
        ASSERT_EQ(trimmed.size(), 2);
        EXPECT_EQ(trimmed[0].text, u"https://example.com/"_s);
        EXPECT_EQ(trimmed[1].text.size(), 50000);
    }

    TEST(Links, ImagePreviewAcceptsOnlyImagesOnTheTwoHosts)
    {
        // The second member is the address to load, or nullptr for a refusal. An accepted address
        // always comes back with https and a lower-case host, while the path keeps its case. On
        // the first host the path must be exactly seven letters or digits, so six, eight or a
        // hyphen fail, and so does %2F, though it decodes to a single character. A query or
        // fragment there rules the address out, even a lone "?". The second host takes one path
        // segment with a known image extension in either case; svg isn't among them. Hosts are
        // compared whole, so a longer name beginning with an accepted one fails.
        const std::array<std::pair<const char*, const char*>, 22> cases { {
            { "https://vok.example/Ab3dE5f", "https://vok.example/Ab3dE5f" },
            { "http://vok.example/Ab3dE5f", "https://vok.example/Ab3dE5f" },
            { "HTTPS://VOK.Example/Ab3dE5f", "https://vok.example/Ab3dE5f" },
            { "https://vok.example/Ab3dE5f?size=2", nullptr },
            { "https://vok.example/Ab3dE5f?", nullptr },
            { "https://vok.example/Ab3dE5f#top", nullptr },
            { "https://vok.example/Ab3dE5fg", nullptr },
            { "https://vok.example/Ab3dE5", nullptr },
            { "https://vok.example/Ab3d-5f", nullptr },
            { "https://vok.example/Ab3%2FE5f", nullptr },
            { "https://vok.example/photo.png", nullptr },
            { "https://img.korvane.example/photo_1-a.PNG",
                "https://img.korvane.example/photo_1-a.PNG" },
            { "http://img.korvane.example/x.jpeg", "https://img.korvane.example/x.jpeg" },
            { "https://img.korvane.example/x.jpg", "https://img.korvane.example/x.jpg" },
            { "https://img.korvane.example/x.webp", "https://img.korvane.example/x.webp" },
            { "https://img.korvane.example/x.Gif", "https://img.korvane.example/x.Gif" },
            { "https://img.korvane.example/x.svg", nullptr },
            { "https://img.korvane.example/dir/x.png", nullptr },
            { "https://img.korvane.example/Ab3dE5f", nullptr },
            { "ftp://vok.example/Ab3dE5f", nullptr },
            { "https://vok.example.evil.test/Ab3dE5f", nullptr },
            { "https://other.example/x.png", nullptr },
        } };
        for (const auto& [address, preview] : cases) {
            SCOPED_TRACE(address);
            const auto result = imagePreview(QUrl(QString::fromLatin1(address)), hosts);
            if (preview) {
                ASSERT_TRUE(result);
                EXPECT_EQ(result->toString(), QString::fromLatin1(preview));
            } else {
                // The message is built only when the expectation fails, and then the optional does
                // hold a value to print.
                EXPECT_FALSE(result) << result->toString().toStdString();
            }
        }
        // Hosts that are not configured match nothing.
        EXPECT_FALSE(imagePreview(QUrl(u"https://vok.example/Ab3dE5f"_s), ImageHosts {}));
    }

    TEST(Links, ImagePreviewsTakeThreeDistinctImagesInTextOrder)
    {
        // Seven links, three results. The second is the first again once http becomes https, so it
        // is dropped; example.com is no image host; a.png is found inside its parentheses; BBBBBBB
        // falls out for its query and takes no place; CCCCCCC is the third, and DDDDDDD comes
        // after the limit.
        const QString text = u"вот https://vok.example/AAAAAAA и http://vok.example/AAAAAAA, "
                             "https://example.com/x.png (https://img.korvane.example/a.png) "
                             "https://vok.example/BBBBBBB?x https://vok.example/CCCCCCC "
                             "https://vok.example/DDDDDDD"_s;
        const QList<QUrl> expected = { QUrl(u"https://vok.example/AAAAAAA"_s),
            QUrl(u"https://img.korvane.example/a.png"_s), QUrl(u"https://vok.example/CCCCCCC"_s) };
        EXPECT_EQ(imagePreviews(text, hosts), expected);
        EXPECT_TRUE(imagePreviews(u"без картинок https://example.com"_s, hosts).isEmpty());
    }

    TEST(Links, VokImageIdOnlyForTheImageService)
    {
        // The id is returned in its original case even though the host is matched without regard
        // to case. The same path rules apply as for previews, so a query voids the id.
        EXPECT_EQ(vokImageId(QUrl(u"http://VOK.example/Ab3dE5f"_s), hosts), u"Ab3dE5f"_s);
        EXPECT_EQ(vokImageId(QUrl(u"https://img.korvane.example/a.png"_s), hosts), std::nullopt);
        EXPECT_EQ(vokImageId(QUrl(u"https://vok.example/Ab3dE5f?x=1"_s), hosts), std::nullopt);
        EXPECT_EQ(vokImageId(QUrl(u"https://vok.example/../etc/pw"_s), hosts), std::nullopt);
        EXPECT_EQ(vokImageId(QUrl(u"https://vok.example/Ab3dE5f"_s), ImageHosts {}), std::nullopt);
    }

} // namespace
} // namespace korvane
