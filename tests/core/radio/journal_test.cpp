#include "core/radio/journal.h"

#include "core/async/virtual_clock.h"
#include "support/zone_override.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    // A journal on a fixed clock with a sink that records what reached the file.
    struct Fixture {
        VirtualClock clock { QDateTime(QDate(2024, 5, 1), QTime(6, 3, 7, 120), Qt::UTC) };
        Journal journal { clock };
        QList<JournalLine> file;
        int notified = 0;

        Fixture()
        {
            journal.setFileSink([this](const JournalLine& line) { file << line; });
            QObject::connect(&journal, &Journal::changed, [this] { ++notified; });
        }
    };

    QStringList texts(const QList<JournalLine>& lines)
    {
        QStringList list;
        for (const auto& line : lines)
            list << line.text();
        return list;
    }

    TEST(JournalLine, FileLineFormat)
    {
        const QDateTime time(QDate(2024, 5, 1), QTime(9, 3, 7, 120));
        struct Case {
            JournalLine line;
            QString fileLine;
        };
        const Case cases[] = {
            { JournalLine(time, JournalKind::app, u"Запуск приложения"_s),
                u"2024-05-01T09:03:07.120 app   Запуск приложения"_s },
            { JournalLine(time, JournalKind::radio, u"screen"_s, u"file"_s),
                u"2024-05-01T09:03:07.120 radio file"_s },
            { JournalLine(time, JournalKind::node, u"INFO ok"_s),
                u"2024-05-01T09:03:07.120 node  INFO ok"_s },
            // A line break inside a text cannot start a line of its own in the file.
            { JournalLine(time, JournalKind::error, u"сбой\nстек"_s),
                u"2024-05-01T09:03:07.120 error сбой\\nстек"_s },
            { JournalLine(time, JournalKind::node, u"screen"_s,
                  u"ok\r\n2024-05-01T09:03:07.120 app   forged\r"_s),
                u"2024-05-01T09:03:07.120 node  ok\\r\\n2024-05-01T09:03:07.120 app   forged\\r"_s },
            { JournalLine(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6)), JournalKind::app, u""_s),
                u"2024-01-02T03:04:05.006 app   "_s },
            { JournalLine(QDateTime(QDate(2026, 1, 2), QTime(0, 0)), JournalKind::radio, u"x"_s),
                u"2026-01-02T00:00:00.000 radio x"_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.fileLine.toStdString());
            EXPECT_EQ(c.line.fileLine().toStdString(), c.fileLine.toStdString());
        }
    }

    // A 10 KB host name written with every reconnect attempt must not grow the file by 10 KB
    // each time: the file text is cut between two characters, the screen keeps the whole text.
    TEST(JournalLine, LongFileTextsAreCutAtACharacterBoundary)
    {
        const QDateTime time(QDate(2024, 5, 1), QTime(9, 3, 7, 120));
        const QString prefix = u"2024-05-01T09:03:07.120 app   "_s;
        const QString emoji = u"😀"_s; // two UTF-16 units
        struct Case {
            const char* what;
            QString text;
            QString fileText;
        };
        const Case cases[] = {
            { "at the limit: whole", QString(1000, u'a'), QString(1000, u'a') },
            { "one more: cut with an ellipsis", QString(1001, u'b'), QString(999, u'b') + u"…"_s },
            { "10 KB host", u"Попытка #3: TCP "_s + QString(10240, u'h'),
                u"Попытка #3: TCP "_s + QString(999 - 16, u'h') + u"…"_s },
            { "a pair across the cut is left out whole", QString(998, u'c') + emoji + u"d"_s,
                QString(998, u'c') + u"…"_s },
            { "a pair before the cut stays", QString(997, u'e') + emoji + u"ff"_s,
                QString(997, u'e') + emoji + u"…"_s },
            // Escaping comes after the cut: a line break counts as one character.
            { "line breaks", QString(1001, u'\n'), u"\\n"_s.repeated(999) + u"…"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const JournalLine line(time, JournalKind::app, c.text);
            EXPECT_EQ(line.fileLine(), prefix + c.fileText);
            EXPECT_EQ(line.text(), c.text);
        }
    }

    TEST(Journal, AddStampsLocalTimeAndKeepsBothTexts)
    {
        Fixture f;
        f.journal.add(JournalKind::app, u"Запуск приложения"_s);
        f.clock.advance(1500ms);
        f.journal.add(JournalKind::radio, u"канал 0 PRIMARY «Home»"_s, u"канал 0 PRIMARY"_s);

        const auto lines = f.journal.lines();
        ASSERT_EQ(lines.size(), 2);
        // 06:03 UTC is 09:03 in Moscow, the zone of the tests.
        EXPECT_EQ(lines[0].time(), QDateTime(QDate(2024, 5, 1), QTime(9, 3, 7, 120)));
        EXPECT_EQ(lines[0].time().offsetFromUtc(), 3 * 3600);
        EXPECT_EQ(lines[0].kind(), JournalKind::app);
        EXPECT_EQ(lines[0].fileText(), u"Запуск приложения"_s);
        EXPECT_EQ(lines[1].fileLine(), u"2024-05-01T09:03:08.620 radio канал 0 PRIMARY"_s);
        EXPECT_EQ(lines[1].text(), u"канал 0 PRIMARY «Home»"_s);
        EXPECT_EQ(f.file, lines);
        EXPECT_EQ(f.notified, 2);
    }

    TEST(Journal, LineTimesFollowDaylightSavingTimeThroughTheRepeatedHour)
    {
        const test::ZoneOverride berlin("Europe/Berlin");
        VirtualClock clock(QDateTime(QDate(2025, 10, 26), QTime(0, 30), Qt::UTC));
        Journal journal(clock);
        for (int i = 0; i < 3; ++i) {
            journal.add(JournalKind::app, QString::number(i));
            clock.advance(1h);
        }
        QStringList fileLines;
        for (const auto& line : journal.lines())
            fileLines << line.fileLine();
        EXPECT_EQ(fileLines,
            QStringList({ u"2025-10-26T02:30:00.000 app   0"_s,
                u"2025-10-26T02:30:00.000 app   1"_s, u"2025-10-26T03:30:00.000 app   2"_s }));
        EXPECT_EQ(journal.lines()[0].time().offsetFromUtc(), 2 * 3600);
        EXPECT_EQ(journal.lines()[1].time().offsetFromUtc(), 3600);
    }

    TEST(Journal, KeepsTheNewest5000AndTheSinkSeesEveryLine)
    {
        Fixture f;
        for (int i = 0; i < 5001; ++i)
            f.journal.add(JournalKind::radio, QString::number(i));
        const auto lines = f.journal.lines();
        ASSERT_EQ(lines.size(), Journal::maxLines);
        EXPECT_EQ(lines.first().text(), u"1"_s);
        EXPECT_EQ(lines.last().text(), u"5000"_s);
        EXPECT_EQ(f.file.size(), 5001);
        EXPECT_EQ(f.file.first().text(), u"0"_s);
        EXPECT_EQ(f.notified, 5001);

        for (int i = 5001; i < 12000; ++i)
            f.journal.add(JournalKind::radio, QString::number(i));
        EXPECT_EQ(f.journal.lines().size(), Journal::maxLines);
        EXPECT_EQ(f.journal.lines().first().text(), u"7000"_s);
        EXPECT_EQ(f.file.size(), 12000);
    }

    // Each line keeps its running number while the list slides, so a reader can tell repeated
    // lines apart: the cap and a clear move the first number on, a line only in the file takes
    // none.
    TEST(Journal, RunningNumbersFollowTheLinesThroughTheCapAndAClear)
    {
        Fixture f;
        EXPECT_EQ(f.journal.firstSequence(), 0u);
        EXPECT_EQ(f.journal.endSequence(), 0u);
        for (int i = 0; i < 5002; ++i)
            f.journal.add(JournalKind::radio, u"очередь: свободно 16/16"_s);
        EXPECT_EQ(f.journal.firstSequence(), 2u);
        EXPECT_EQ(f.journal.endSequence(), 5002u);
        f.journal.fileOnly(u"только в файл"_s);
        f.journal.add(JournalKind::radio, u"очередь: свободно 16/16"_s, std::nullopt, false);
        EXPECT_EQ(f.journal.firstSequence(), 3u);
        EXPECT_EQ(f.journal.endSequence(), 5003u);

        f.journal.clear();
        EXPECT_EQ(f.journal.firstSequence(), 5003u);
        EXPECT_EQ(f.journal.endSequence(), 5003u);
        f.journal.add(JournalKind::app, u"после"_s);
        EXPECT_EQ(f.journal.firstSequence(), 5003u);
        EXPECT_EQ(f.journal.endSequence(), 5004u);
    }

    // Where a line goes: memory, file, both; and who hears of it.
    TEST(Journal, MemoryOnlyAndFileOnlyLines)
    {
        struct Case {
            const char* what;
            std::function<void(Journal&)> write;
            QStringList memory;
            QStringList file;
            int notified;
        };
        const Case cases[] = {
            { "to both", [](Journal& j) { j.add(JournalKind::app, u"a"_s); }, { u"a"_s },
                { u"a"_s }, 1 },
            { "toFile false",
                [](Journal& j) { j.add(JournalKind::radio, u"node"_s, std::nullopt, false); },
                { u"node"_s }, {}, 1 },
            { "file only", [](Journal& j) { j.fileOnly(u"база нод: 12 записей"_s); }, {},
                { u"база нод: 12 записей"_s }, 0 },
            { "mixed",
                [](Journal& j) {
                    j.add(JournalKind::radio, u"1"_s, u"1f"_s, false);
                    j.fileOnly(u"2"_s);
                    j.add(JournalKind::node, u"3"_s, u"3f"_s);
                },
                { u"1"_s, u"3"_s }, { u"2"_s, u"3"_s }, 2 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            Fixture f;
            c.write(f.journal);
            EXPECT_EQ(texts(f.journal.lines()), c.memory);
            EXPECT_EQ(texts(f.file), c.file);
            EXPECT_EQ(f.notified, c.notified);
        }

        Fixture f;
        f.journal.fileOnly(u"x"_s);
        ASSERT_EQ(f.file.size(), 1);
        EXPECT_EQ(f.file[0].kind(), JournalKind::radio);
        EXPECT_EQ(f.file[0].fileText(), u"x"_s);
        EXPECT_EQ(f.file[0].fileLine(), u"2024-05-01T09:03:07.120 radio x"_s);
    }

    TEST(Journal, WithoutSinkLinesStayInMemory)
    {
        VirtualClock clock;
        Journal journal(clock);
        EXPECT_FALSE(journal.hasFileSink());
        journal.fileOnly(u"lost"_s);
        journal.add(JournalKind::error, u"kept"_s);
        EXPECT_EQ(texts(journal.lines()), QStringList { u"kept"_s });

        QList<JournalLine> file;
        journal.setFileSink([&](const JournalLine& line) { file << line; });
        journal.add(JournalKind::app, u"after"_s);
        journal.setFileSink({});
        journal.add(JournalKind::app, u"detached"_s);
        EXPECT_EQ(texts(file), QStringList { u"after"_s });
    }

    TEST(Journal, TakenLinesDoNotChangeAndClearLeavesTheFile)
    {
        Fixture f;
        f.journal.add(JournalKind::app, u"1"_s);
        const auto before = f.journal.lines();
        f.journal.add(JournalKind::app, u"2"_s);
        EXPECT_EQ(texts(before), QStringList { u"1"_s });

        f.journal.clear();
        EXPECT_TRUE(f.journal.lines().isEmpty());
        EXPECT_EQ(texts(before), QStringList { u"1"_s });
        EXPECT_EQ(f.file.size(), 2);
        EXPECT_EQ(f.notified, 3);
    }

} // namespace
} // namespace korvane
