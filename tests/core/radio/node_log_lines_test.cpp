#include "core/radio/node_log_lines.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // A run of chunks fed in order, the lines each returned, and what stays buffered.
    struct LogSplitCase {
        const char* what;
        QStringList chunks;
        QList<QStringList> lines;
        QString pending;
    };

    const QString esc = QString(QChar(0x1B));

    TEST(NodeLogLines, SplitsChunksIntoCleanLines)
    {
        const LogSplitCase cases[] = {
            { "unfinished line is kept", { u"abc"_s, u"def\nghi"_s }, { {}, { u"abcdef"_s } },
                u"ghi"_s },
            { "colour codes and carriage return",
                { esc + u"[0;32mINFO  | ok"_s + esc + u"[0m\r\n"_s }, { { u"INFO  | ok"_s } },
                u""_s },
            { "codes split across chunks", { esc + u"[0;3"_s, u"1mERROR | x\r\n"_s },
                { {}, { u"ERROR | x"_s } }, u""_s },
            { "several line feeds in one chunk", { u"one\ntwo\r\n\nthree\nfo"_s },
                { { u"one"_s, u"two"_s, u"three"_s } }, u"fo"_s },
            { "only line feeds", { u"\n\n\n"_s }, { {} }, u""_s },
            { "blank and code-only lines are dropped", { u"  \t\r\n"_s + esc + u"[0m\n x \n"_s },
                { { u"x"_s } }, u""_s },
            { "a code without a letter stays", { esc + u"[12;\n"_s }, { { esc + u"[12;"_s } },
                u""_s },
            { "other escapes stay", { u"a"_s + esc + u"(Bb\n"_s }, { { u"a"_s + esc + u"(Bb"_s } },
                u""_s },
            { "replacement characters pass through", { u"bad \uFFFD\uFFFD\n"_s },
                { { u"bad \uFFFD\uFFFD"_s } }, u""_s },
            { "empty chunk", { u""_s }, { {} }, u""_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            NodeLogLines assembler;
            ASSERT_EQ(c.chunks.size(), c.lines.size());
            for (int i = 0; i < c.chunks.size(); ++i)
                EXPECT_EQ(assembler.add(c.chunks[i]), c.lines[i]) << "chunk " << i;
            EXPECT_EQ(assembler.pending(), c.pending);
        }
    }

    TEST(NodeLogLines, CutsLongLinesWithoutLineFeed)
    {
        struct Case {
            const char* what;
            QString chunk;
            QStringList lines;
        };
        const QString limit(NodeLogLines::maxPending, u'x');
        const Case cases[] = {
            { "2,000 characters wait", limit, {} },
            { "2,001 characters are one line", limit + u'y', { limit + u'y' } },
            { "codes removed and trimmed",
                u"  "_s + esc + u"[0m"_s + QString(2000, u'z') + u" \r"_s,
                { QString(2000, u'z') } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            NodeLogLines assembler;
            EXPECT_EQ(assembler.add(c.chunk), c.lines);
            EXPECT_EQ(assembler.pending().size(), c.lines.isEmpty() ? c.chunk.size() : 0);
        }
    }

    // A radio that never sends a line feed cannot grow the buffer past the limit and one chunk.
    TEST(NodeLogLines, StreamWithoutLineFeedStaysBounded)
    {
        NodeLogLines assembler;
        const QString chunk(97, u'a');
        qsizetype longest = 0;
        int lines = 0;
        for (int i = 0; i < 10000; ++i) {
            const auto done = assembler.add(chunk);
            for (const auto& line : done) {
                EXPECT_LE(line.size(), NodeLogLines::maxPending + chunk.size());
                ++lines;
            }
            longest = std::max(longest, assembler.pending().size());
        }
        EXPECT_LE(longest, NodeLogLines::maxPending);
        // The 21st chunk of 97 characters passes the limit and is cut with the 20 before it.
        EXPECT_EQ(lines, 10000 / 21);

        // One huge chunk is cut at once as well.
        EXPECT_EQ(assembler.add(QString(100000, u'b')).size(), 1);
        EXPECT_TRUE(assembler.pending().isEmpty());
    }

} // namespace
} // namespace korvane
