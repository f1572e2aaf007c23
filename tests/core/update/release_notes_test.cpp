#include "core/update/release_notes.h"

#include <gtest/gtest.h>


#include <array>

using namespace Qt::StringLiterals;

namespace korvane {

void PrintTo(const NotesBlock& block, std::ostream* os)
{
    static constexpr const char* kinds[] = { "heading", "paragraph", "bullet" };
    *os << kinds[int(block.kind)] << " \"" << block.text.toStdString() << '"';
}

namespace {

    NotesBlock heading(const QString& text) { return { NotesBlock::Kind::Heading, text }; }
    NotesBlock paragraph(const QString& text) { return { NotesBlock::Kind::Paragraph, text }; }
    NotesBlock bullet(const QString& text) { return { NotesBlock::Kind::Bullet, text }; }

    TEST(ReleaseNotesTest, ReadsTheUsualReleaseDescription)
    {
        const ReleaseNotes notes = ReleaseNotes::parse(u"## What's new\r\n"
                                                       "- **Faster** map\r\n"
                                                       "  with *less* memory\r\n"
                                                       "\r\n"
                                                       "## Fixes\r\n"
                                                       "Small fixes"_s);
        EXPECT_EQ(notes.blocks(),
            (QList<NotesBlock> { heading(u"What's new"_s), bullet(u"Faster map with less memory"_s),
                heading(u"Fixes"_s), paragraph(u"Small fixes"_s) }));
        EXPECT_EQ(notes.summary(), u"Small fixes\nWhat's new · Fixes"_s);
        EXPECT_FALSE(notes.isEmpty());
    }

    struct ParseCase {
        const char* name;
        QString body;
        QList<NotesBlock> blocks;
    };

    TEST(ReleaseNotesTest, ReadsHeadingsBulletsAndParagraphs)
    {
        const std::array cases {
            ParseCase { "title heading dropped", u"# Korvane Mesh 1.2.0\nText"_s,
                { paragraph(u"Text"_s) } },
            ParseCase { "title in another case and emphasis", u"### **korvane mesh** v2"_s, {} },
            ParseCase { "title must end at a word boundary", u"## Korvane Meshes\n"_s,
                { heading(u"Korvane Meshes"_s) } },
            ParseCase { "seven marks are text", u"####### Not a heading"_s,
                { paragraph(u"####### Not a heading"_s) } },
            ParseCase {
                "mark glued to a letter is text", u"#hashtag"_s, { paragraph(u"#hashtag"_s) } },
            ParseCase {
                "no-break space after the mark", u"##\u00a0Heading"_s, { heading(u"Heading"_s) } },
            ParseCase { "link keeps its text", u"- see [the docs](https://example.org/a_(b)"_s,
                { bullet(u"see the docs"_s) } },
            ParseCase { "bracket without address stays", u"[draft] and [x] (y)"_s,
                { paragraph(u"[draft] and [x] (y)"_s) } },
            ParseCase { "three bullet marks", u"- one\n* two\n+ three"_s,
                { bullet(u"one"_s), bullet(u"two"_s), bullet(u"three"_s) } },
            ParseCase { "paragraph lines join", u"First line\n  second line\n\nNext"_s,
                { paragraph(u"First line second line"_s), paragraph(u"Next"_s) } },
            ParseCase { "bullet ends a paragraph", u"Intro\n- item\ntail"_s,
                { paragraph(u"Intro"_s), bullet(u"item tail"_s) } },
            ParseCase { "code and underscores", u"Use `--fast` and __bold__ text"_s,
                { paragraph(u"Use --fast and bold text"_s) } },
            ParseCase { "emphasis before punctuation", u"It is _really_, *very* fast."_s,
                { paragraph(u"It is really, very fast."_s) } },
            ParseCase { "snake case and products stay", u"snake_case_name 2*3*4"_s,
                { paragraph(u"snake_case_name 2*3*4"_s) } },
            ParseCase { "only blank lines", u"\n   \n\t\n"_s, {} },
            ParseCase { "empty body", u""_s, {} },
        };
        for (const ParseCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(ReleaseNotes::parse(c.body).blocks(), c.blocks);
        }
    }

    TEST(ReleaseNotesTest, SummaryTakesTheFirstParagraphAndAllHeadings)
    {
        EXPECT_EQ(ReleaseNotes::parse(u"## A\n- x\n## B"_s).summary(), u"A · B"_s);
        EXPECT_EQ(ReleaseNotes::parse(u"One\n\nTwo"_s).summary(), u"One"_s);
        EXPECT_EQ(ReleaseNotes::parse(u"- only bullets"_s).summary(), QString());
        const ReleaseNotes blank = ReleaseNotes::parse(u"\n\n"_s);
        EXPECT_TRUE(blank.isEmpty());
        EXPECT_EQ(blank.summary(), QString());
    }

    // A hostile description must not freeze the banner: every line shape that makes a naive
    // pattern rescan the text is parsed to the end. Its speed is measured by release_notes_bench
    // (BM_ReleaseNotesHostileLines), where a busy machine cannot fail it.
    TEST(ReleaseNotesTest, HostileLinesStayLinear)
    {
        const qsizetype size = 200000;
        const std::array lines {
            QString(size, u'['),
            QString(size, u'[') + u"]"_s,
            u"[a]("_s.repeated(size / 4),
            u" *a"_s.repeated(size / 3),
            u"- "_s + QString(size, u'x'),
        };
        for (const QString& line : lines) {
            SCOPED_TRACE(line.left(8).toStdString());
            const ReleaseNotes notes = ReleaseNotes::parse(line + u'\n' + line);
            EXPECT_FALSE(notes.isEmpty());
        }
    }

} // namespace
} // namespace korvane
