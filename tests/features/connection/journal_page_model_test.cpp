#include "features/connection/journal_page_model.h"

#include "app/app_router.h"
#include "app/core_providers.h"
#include "core/radio/journal.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include "../../app/app_fixture.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The texts of the model's rows, top to bottom.
    QStringList journalRowTexts(const JournalPageModel& model)
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.data(model.index(row), JournalPageModel::TextRole).toString();
        return texts;
    }

    QString journalNewestToast()
    {
        Toasts& toasts = *Toasts::instance();
        return toasts.count() == 0 ? QString()
                                   : toasts.data(toasts.index(0), Toasts::TextRole).toString();
    }

    class JournalPageModelTest : public test::AppFixture {
    protected:
        JournalPageModelTest()
        {
            journal = container->read(journalProvider);
            journal->clear();
        }

        std::unique_ptr<JournalPageModel> openPage()
        {
            auto page = std::make_unique<JournalPageModel>(*container);
            tester = std::make_unique<QAbstractItemModelTester>(
                page.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
            return page;
        }

        std::shared_ptr<Journal> journal;
        std::unique_ptr<QAbstractItemModelTester> tester;
    };

    TEST_F(JournalPageModelTest, RowTextKeepsOneLinePerJournalLine)
    {
        const struct {
            QString text;
            QString row;
        } cases[] = {
            { u"<b>жирный</b> &amp; <a href=\"x\">ссылка</a>"_s,
                u"<b>жирный</b> &amp; <a href=\"x\">ссылка</a>"_s },
            { u"a\nb\r\nc"_s, u"a\u21b5b\u21b5\u21b5c"_s },
            { u"a\u2029b\u2028c"_s, u"a\u21b5b\u21b5c"_s },
            { u"\u0000\u0007\u007f\ttab"_s, u"\ufffd\ufffd\ufffd\ttab"_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(JournalPageModel::rowText(c.text), c.row);
        }
        EXPECT_EQ(JournalPageModel::timeText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
            u"03:04:05"_s);
    }

    TEST_F(JournalPageModelTest, RowsShowTheirTimeAndKindColour)
    {
        journal->add(JournalKind::app, u"приложение"_s);
        journal->add(JournalKind::radio, u"пакет"_s);
        journal->add(JournalKind::node, u"лог <i>ноды</i>\nвторая часть"_s);
        journal->add(JournalKind::error, u"сбой"_s);
        auto page = openPage();

        const QList<JournalLine> lines = journal->lines();
        ASSERT_EQ(page->rowCount(), 4);
        const ColorScheme colors = Theme::instance()->colors();
        const QColor expected[]
            = { colors.primary, colors.onSurfaceVariant, colors.onSurface, colors.error };
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            const QString time = JournalPageModel::timeText(lines[row].time());
            EXPECT_TRUE(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d$"_s).match(time).hasMatch());
            EXPECT_EQ(page->data(page->index(row), JournalPageModel::TextRole).toString(),
                time + u' ' + JournalPageModel::rowText(lines[row].text()));
            EXPECT_EQ(page->data(page->index(row), JournalPageModel::ColorRole).value<QColor>(),
                expected[row]);
        }
    }

    // The view gets rows inserted at the end and removed at the front, never a reset, so it
    // keeps its items and its place.
    TEST_F(JournalPageModelTest, TheCapDropsRowsAtTheFrontOnly)
    {
        for (int i = 0; i < Journal::maxLines; ++i)
            journal->add(JournalKind::radio, u"строка %1"_s.arg(i));
        auto page = openPage();
        ASSERT_EQ(page->rowCount(), Journal::maxLines);
        page->selectFrom(10, 3);
        page->selectTo(12, 5);
        const QString selected = page->selectedText();
        QSignalSpy resets(page.get(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(page.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(page.get(), &QAbstractItemModel::rowsInserted);

        for (int i = 0; i < 3; ++i)
            journal->add(JournalKind::app, u"новая %1"_s.arg(i));

        EXPECT_EQ(page->rowCount(), Journal::maxLines);
        EXPECT_EQ(resets.size(), 0);
        ASSERT_EQ(removed.size(), 3);
        EXPECT_EQ(removed[0].at(1).toInt(), 0);
        EXPECT_EQ(removed[0].at(2).toInt(), 0);
        ASSERT_EQ(inserted.size(), 3);
        EXPECT_EQ(inserted[2].at(1).toInt(), Journal::maxLines - 1);
        EXPECT_TRUE(page->rowAt(0).endsWith(u" строка 3"_s));
        EXPECT_TRUE(page->rowAt(Journal::maxLines - 1).endsWith(u" новая 2"_s));
        // The selection moved up with its rows.
        EXPECT_EQ(page->selectedText(), selected);
        EXPECT_EQ(page->data(page->index(7), JournalPageModel::SelectionStartRole).toInt(), 3);
    }

    // Lines repeat one another (the same queue report within one second): the page follows the
    // journal by position, so repeats only add rows at the end and, at the cap, drop as many at
    // the front; never a reset, and the selection stays on its text.
    TEST_F(JournalPageModelTest, RepeatedLinesAddRowsWithoutAReset)
    {
        const QString repeated = u"очередь: свободно 16/16"_s;
        const struct {
            const char* name;
            int before;
            bool allRepeated;
        } cases[] = {
            { "a short journal", 20, false },
            { "a full journal", Journal::maxLines, false },
            { "a full journal of the repeated line", Journal::maxLines, true },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            journal->clear();
            for (int i = 0; i < c.before; ++i)
                journal->add(JournalKind::radio, c.allRepeated ? repeated : u"строка %1"_s.arg(i));
            auto page = openPage();
            page->setFollow(false);
            page->selectFrom(10, 3);
            page->selectTo(12, 5);
            const QString selected = page->selectedText();
            QSignalSpy resets(page.get(), &QAbstractItemModel::modelReset);
            QSignalSpy removed(page.get(), &QAbstractItemModel::rowsRemoved);
            QSignalSpy inserted(page.get(), &QAbstractItemModel::rowsInserted);

            for (int i = 0; i < 3; ++i)
                journal->add(JournalKind::radio, repeated);

            const int dropped = std::max(0, c.before + 3 - Journal::maxLines);
            EXPECT_EQ(resets.size(), 0);
            EXPECT_EQ(removed.size(), dropped);
            ASSERT_EQ(inserted.size(), 3);
            EXPECT_EQ(inserted[2].at(1).toInt(), c.before + 3 - dropped - 1);
            ASSERT_EQ(page->rowCount(), c.before + 3 - dropped);
            for (int row = page->rowCount() - 3; row < page->rowCount(); ++row)
                EXPECT_TRUE(page->rowAt(row).endsWith(u' ' + repeated)) << row;
            if (!c.allRepeated)
                EXPECT_TRUE(page->rowAt(0).endsWith(u" строка %1"_s.arg(dropped)));
            EXPECT_EQ(page->selectedText(), selected);
            EXPECT_EQ(
                page->data(page->index(10 - dropped), JournalPageModel::SelectionStartRole).toInt(),
                3);
            EXPECT_FALSE(page->follow());
        }
    }

    // A clear takes the rows away at once, as removals; the next line is the only row.
    TEST_F(JournalPageModelTest, AClearRemovesTheRowsAndRepeatsStartAfresh)
    {
        const QString repeated = u"очередь: свободно 16/16"_s;
        journal->add(JournalKind::radio, repeated);
        journal->add(JournalKind::radio, repeated);
        auto page = openPage();
        QSignalSpy resets(page.get(), &QAbstractItemModel::modelReset);
        journal->clear();
        EXPECT_EQ(page->rowCount(), 0);
        journal->add(JournalKind::radio, repeated);
        journal->add(JournalKind::radio, repeated);
        EXPECT_EQ(page->rowCount(), 2);
        EXPECT_EQ(page->totalCount(), 2);
        EXPECT_EQ(resets.size(), 0);
    }

    TEST_F(JournalPageModelTest, SelectionAcrossRows)
    {
        journal->add(JournalKind::app, u"первая"_s);
        journal->add(JournalKind::radio, u"вторая"_s);
        journal->add(JournalKind::node, u"третья"_s);
        auto page = openPage();
        const QStringList rows = journalRowTexts(*page);
        EXPECT_FALSE(page->hasSelection());

        // From the 3rd character of the last row back to the 10th of the first.
        page->selectFrom(2, 3);
        page->selectTo(0, 10);
        EXPECT_EQ(
            page->selectedText(), rows[0].mid(10) + u'\n' + rows[1] + u'\n' + rows[2].left(3));
        EXPECT_EQ(page->data(page->index(0), JournalPageModel::SelectionStartRole).toInt(), 10);
        EXPECT_EQ(
            page->data(page->index(1), JournalPageModel::SelectionEndRole).toInt(), rows[1].size());
        EXPECT_EQ(page->data(page->index(2), JournalPageModel::SelectionEndRole).toInt(), 3);
        page->copySelection();
        EXPECT_EQ(Clipboard::text(), page->selectedText());

        page->selectAll();
        EXPECT_EQ(page->selectedText(), rows.join(u'\n'));
        page->clearSelection();
        EXPECT_EQ(page->data(page->index(1), JournalPageModel::SelectionStartRole).toInt(), -1);
        Clipboard::setText(u"прежнее"_s);
        page->copySelection();
        EXPECT_EQ(Clipboard::text(), u"прежнее"_s);
    }

    TEST_F(JournalPageModelTest, NodeFilterWithoutNodeLinesStillCopiesEverything)
    {
        journal->add(JournalKind::app, u"a"_s);
        journal->add(JournalKind::error, u"b\nc"_s);
        auto page = openPage();
        page->setNodeOnly(true);
        EXPECT_EQ(page->shownCount(), 0);
        EXPECT_EQ(page->totalCount(), 2);

        page->copyAll();
        const QList<JournalLine> lines = journal->lines();
        EXPECT_EQ(Clipboard::text(),
            JournalPageModel::timeText(lines[0].time()) + u" a\n"_s
                + JournalPageModel::timeText(lines[1].time()) + u" b\nc"_s);
        EXPECT_EQ(journalNewestToast(), u"Журнал скопирован"_s);

        journal->add(JournalKind::node, u"лог"_s);
        ASSERT_EQ(page->rowCount(), 1);
        EXPECT_TRUE(page->rowAt(0).endsWith(u" лог"_s));
        page->setNodeOnly(false);
        EXPECT_EQ(page->rowCount(), 3);
    }

    TEST_F(JournalPageModelTest, CopyingAnEmptyJournal)
    {
        auto page = openPage();
        Clipboard::setText(u"прежнее"_s);
        page->copyAll();
        EXPECT_EQ(Clipboard::text(), QString());
        EXPECT_EQ(journalNewestToast(), u"Журнал скопирован"_s);
    }

    TEST_F(JournalPageModelTest, ClearThenOneNewLineAlone)
    {
        journal->add(JournalKind::app, u"старая"_s);
        journal->add(JournalKind::app, u"старая 2"_s);
        auto page = openPage();
        page->clear();
        EXPECT_TRUE(journal->lines().isEmpty());
        EXPECT_EQ(page->rowCount(), 0);
        journal->add(JournalKind::node, u"новая"_s);
        ASSERT_EQ(page->rowCount(), 1);
        EXPECT_TRUE(page->rowAt(0).endsWith(u" новая"_s));
    }

    TEST_F(JournalPageModelTest, OnlyTheEndOfAScrollDecidesFollowing)
    {
        const struct {
            bool before;
            qreal position;
            qreal max;
            bool after;
        } cases[] = {
            { true, 1000 - 24, 1000, true },
            { true, 1000 - 24.5, 1000, false },
            { false, 990, 1000, true },
            { false, 0, -50, true }, // shorter than the view
            { true, 0, 1000, false },
        };
        auto page = openPage();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.position);
            page->setFollow(c.before);
            page->userScrolled(c.position, c.max);
            EXPECT_EQ(page->follow(), c.after);
        }
    }

    // The journal's report action opens a fresh form even when a report page (maybe showing a
    // sent report) was left on the settings tab.
    TEST_F(JournalPageModelTest, ReportActionOpensAFreshForm)
    {
        AppRouter router;
        router.go(u"/settings/report"_s);
        const int oldKey = router.branchStack(router.currentIndex())->pages().last().pageKey;
        router.go(u"/connection/journal"_s);

        JournalPageModel::openReport(&router);
        EXPECT_EQ(router.location(), u"/settings/report"_s);
        const RouteStack* settings = router.branchStack(router.currentIndex());
        EXPECT_EQ(settings->locations(), (QStringList { u"/settings"_s, u"/settings/report"_s }));
        EXPECT_NE(settings->pages().last().pageKey, oldKey);
        JournalPageModel::openReport(nullptr);
    }

} // namespace
} // namespace korvane
