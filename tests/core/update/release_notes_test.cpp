#include "core/update/release_notes.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <array>
#include <limits>
#include <map>
#include <memory>
#include <utility>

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

    // Counts the steps of a parse: each position that one of the parser's own scans visits, and
    // for each pattern search, the same search run again by PCRE2 (which QRegularExpression is
    // built on) with a callout before every item of the pattern: one step per item entered plus
    // the distance the match moved since the callout before (what a repeat ran over), so that a
    // search that backtracks or restarts at each position shows as well as a scan that does.
    // Once the count reaches `cap` it throws CapReached out of the parse, so that a parse gone
    // quadratic on a long line is stopped there instead of being run and counted to its end.
    class StepCounter final : public ReleaseNotes::Observer {
    public:
        struct CapReached { };

        explicit StepCounter(qint64 cap = std::numeric_limits<qint64>::max())
            : m_cap(cap)
        {
        }

        qint64 steps() const { return m_steps; }

        void scanned(qsizetype positions) override
        {
            m_steps += positions;
            if (m_steps >= m_cap)
                throw CapReached {};
        }

        void searched(
            const QRegularExpression& pattern, QStringView subject, qsizetype from) override
        {
            pcre2_code_16* code = compiled(pattern);
            ASSERT_TRUE(code) << pattern.pattern().toStdString();
            const std::unique_ptr<pcre2_match_data_16, decltype(&pcre2_match_data_free_16)> data(
                pcre2_match_data_create_from_pattern_16(code, nullptr), pcre2_match_data_free_16);
            const std::unique_ptr<pcre2_match_context_16, decltype(&pcre2_match_context_free_16)>
                context(pcre2_match_context_create_16(nullptr), pcre2_match_context_free_16);
            m_lastPosition = PCRE2_SIZE(from);
            pcre2_set_callout_16(context.get(), &StepCounter::countItem, this);
            pcre2_match_16(code, reinterpret_cast<PCRE2_SPTR16>(subject.utf16()),
                PCRE2_SIZE(subject.size()), PCRE2_SIZE(from), 0, data.get(), context.get());
            if (m_steps >= m_cap)
                throw CapReached {};
        }

    private:
        static int countItem(pcre2_callout_block_16* block, void* self)
        {
            auto* counter = static_cast<StepCounter*>(self);
            const PCRE2_SIZE position = block->current_position;
            const PCRE2_SIZE last = std::exchange(counter->m_lastPosition, position);
            counter->m_steps += 1 + qint64(position > last ? position - last : last - position);
            return counter->m_steps >= counter->m_cap ? PCRE2_ERROR_CALLOUT : 0;
        }

        // The pattern as QRegularExpression compiles it (always UTF), with callouts added.
        pcre2_code_16* compiled(const QRegularExpression& pattern)
        {
            auto& code = m_codes[pattern.pattern()];
            if (!code) {
                uint32_t options = PCRE2_UTF | PCRE2_AUTO_CALLOUT;
                if (pattern.patternOptions() & QRegularExpression::CaseInsensitiveOption)
                    options |= PCRE2_CASELESS;
                if (pattern.patternOptions() & QRegularExpression::UseUnicodePropertiesOption)
                    options |= PCRE2_UCP;
                int error = 0;
                PCRE2_SIZE offset = 0;
                const QString source = pattern.pattern();
                code.reset(pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(source.utf16()),
                    PCRE2_SIZE(source.size()), options, &error, &offset, nullptr));
            }
            return code.get();
        }

        struct FreeCode {
            void operator()(pcre2_code_16* code) const { pcre2_code_free_16(code); }
        };

        qint64 m_cap;
        qint64 m_steps = 0;
        PCRE2_SIZE m_lastPosition = 0;
        std::map<QString, std::unique_ptr<pcre2_code_16, FreeCode>> m_codes;
    };

    // A hostile description must not freeze the banner: on every line shape that makes a naive
    // scan or pattern restart at each position it gives up on, the parse's work grows with the
    // line's length, not with its square. Counted in steps, which no machine's load changes; how
    // long the same lines take is measured by release_notes_bench (BM_ReleaseNotesHostileLines).
    TEST(ReleaseNotesTest, HostileLinesStayLinear)
    {
        struct Shape {
            const char* name;
            QString (*line)(qsizetype size);
        };
        const std::array shapes {
            Shape { "a run of [", [](qsizetype size) { return QString(size, u'['); } },
            Shape { "a run of [ closed once",
                [](qsizetype size) { return QString(size, u'[') + u"]"_s; } },
            Shape { "unclosed links", [](qsizetype size) { return u"[a]("_s.repeated(size / 4); } },
            Shape {
                "unclosed emphasis", [](qsizetype size) { return u" *a"_s.repeated(size / 3); } },
            Shape {
                "one long bullet", [](qsizetype size) { return u"- "_s + QString(size, u'x'); } },
        };
        const qsizetype shortSize = 20000;
        const qsizetype longSize = 200000;
        // A linear parse spends a few steps per character (each pattern is tried at each
        // position); a quadratic one passes a thousand already on the shorter lines, where its
        // count is stopped.
        const qint64 stepsPerCharacter = 1000;
        // Ten times the text may take ten times the steps, and twice that again for whatever a
        // parse spends once per line or per search; a parse gone quadratic takes about a hundred
        // times as many.
        const qint64 allowedGrowth = 2 * (longSize / shortSize);
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(shape.name);
            const auto parse = [&](qsizetype size, StepCounter& counter) {
                const QString line = shape.line(size);
                try {
                    const ReleaseNotes notes = ReleaseNotes::parse(line + u'\n' + line, &counter);
                    EXPECT_FALSE(notes.isEmpty());
                } catch (const StepCounter::CapReached&) {
                    // Stopped past what the check below allows.
                }
            };
            const qint64 shortCap = stepsPerCharacter * 2 * shortSize;
            StepCounter shortCount(shortCap);
            parse(shortSize, shortCount);
            if (shortCount.steps() >= shortCap) {
                ADD_FAILURE() << "more than " << shortCap << " steps for lines of " << shortSize
                              << " characters";
                continue;
            }
            // The count sees the whole text: each line is scanned at least once.
            EXPECT_GE(shortCount.steps(), 2 * shortSize);
            StepCounter longCount(allowedGrowth * shortCount.steps() + 1);
            parse(longSize, longCount);
            EXPECT_LE(longCount.steps(), allowedGrowth * shortCount.steps())
                << shortCount.steps() << " steps for lines of " << shortSize << " characters, "
                << longCount.steps() << " (or more) for " << longSize;
        }
    }

} // namespace
} // namespace korvane
