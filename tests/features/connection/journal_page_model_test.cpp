#include "features/connection/journal_page_model.h"

#include "app/app_router.h"
#include "app/core_providers.h"
#include "core/radio/journal.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"
#include "ui/theme/theme.h"

#include "../../app/app_fixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    // The texts of a document's blocks, top to bottom.
    QStringList journalBlockTexts(const QTextDocument& document)
    {
        QStringList texts;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            texts << block.text();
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
            document.setDefaultFont(QFont(u"monospace"_s, 9));
            document.setTextWidth(400);
        }

        std::unique_ptr<JournalPageModel> openPage()
        {
            auto page = std::make_unique<JournalPageModel>(*container);
            page->setTextDocument(&document);
            return page;
        }

        std::shared_ptr<Journal> journal;
        QTextDocument document;
    };

    TEST_F(JournalPageModelTest, RowTextKeepsOneLinePerJournalLine)
    {
        const struct {
            QString text;
            QString row;
        } cases[] = {
            { u"<b>жирный</b> &amp; <a href=\"x\">ссылка</a>"_s,
                u"<b>жирный</b> &amp; <a href=\"x\">ссылка</a>"_s },
            { u"a\nb\r\nc"_s, u"a\u240ab\u240d\u240ac"_s },
            { u"a\u2029b\u2028c"_s, u"a\u21b5b\u21b5c"_s },
            { u"\u0000\u0007\u007f\ttab"_s, u"\u2400\u2407\u2421\ttab"_s },
            { QString(QChar(0xfdd0)) + QChar(0xfffc), u"\ufffd\ufffd"_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(JournalPageModel::rowText(c.text), c.row);
        }
    }

    TEST_F(JournalPageModelTest, LinesShowTheirTimeAndKindColour)
    {
        journal->add(JournalKind::app, u"приложение"_s);
        journal->add(JournalKind::radio, u"пакет"_s);
        journal->add(JournalKind::node, u"лог <i>ноды</i>\nвторая часть"_s);
        journal->add(JournalKind::error, u"сбой"_s);
        auto page = openPage();

        const QList<JournalLine> lines = journal->lines();
        ASSERT_EQ(document.blockCount(), 4);
        EXPECT_EQ(page->shownCount(), 4);
        const ColorScheme colors = Theme::instance()->colors();
        const QColor expected[]
            = { colors.primary, colors.onSurfaceVariant, colors.onSurface, colors.error };
        int i = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++i) {
            SCOPED_TRACE(i);
            const QString time = JournalPageModel::timeText(lines[i].time());
            EXPECT_TRUE(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d$"_s).match(time).hasMatch());
            EXPECT_EQ(block.text(), time + u' ' + JournalPageModel::rowText(lines[i].text()));
            EXPECT_EQ(block.begin().fragment().charFormat().foreground().color(), expected[i]);
        }
        EXPECT_EQ(JournalPageModel::timeText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
            u"03:04:05"_s);
    }

    // The view gets appends at the end and drops at the front, and hears how high the dropped
    // lines were, so that a view that does not follow keeps its lines in place.
    TEST_F(JournalPageModelTest, TheCapDropsLinesAtTheFrontOnly)
    {
        for (int i = 0; i < Journal::maxLines; ++i)
            journal->add(JournalKind::radio, u"строка %1"_s.arg(i));
        auto page = openPage();
        ASSERT_EQ(document.blockCount(), Journal::maxLines);
        const QTextBlock kept = document.findBlockByNumber(3);
        QSignalSpy dropped(page.get(), &JournalPageModel::frontDropped);
        QSignalSpy changed(page.get(), &JournalPageModel::linesChanged);

        for (int i = 0; i < 3; ++i)
            journal->add(JournalKind::app, u"новая %1"_s.arg(i));

        EXPECT_EQ(document.blockCount(), Journal::maxLines);
        EXPECT_EQ(changed.size(), 3);
        ASSERT_EQ(dropped.size(), 3);
        for (const auto& arguments : dropped)
            EXPECT_GT(arguments.at(0).toReal(), 0.0);
        // The fourth line is now the first; its block is the same one, not a rebuilt copy.
        EXPECT_EQ(document.begin(), kept);
        EXPECT_TRUE(document.begin().text().endsWith(u" строка 3"_s));
        EXPECT_TRUE(document.lastBlock().text().endsWith(u" новая 2"_s));
    }

    TEST_F(JournalPageModelTest, NodeFilterWithoutNodeLinesStillCopiesEverything)
    {
        journal->add(JournalKind::app, u"a"_s);
        journal->add(JournalKind::error, u"b\nc"_s);
        auto page = openPage();
        page->setNodeOnly(true);
        EXPECT_EQ(page->shownCount(), 0);
        EXPECT_EQ(page->totalCount(), 2);
        EXPECT_EQ(journalBlockTexts(document), QStringList { QString() });

        page->copyAll();
        const QList<JournalLine> lines = journal->lines();
        EXPECT_EQ(Clipboard::text(),
            JournalPageModel::timeText(lines[0].time()) + u" a\n"_s
                + JournalPageModel::timeText(lines[1].time()) + u" b\nc"_s);
        EXPECT_EQ(journalNewestToast(), u"Журнал скопирован"_s);

        journal->add(JournalKind::node, u"лог"_s);
        EXPECT_EQ(page->shownCount(), 1);
        ASSERT_EQ(document.blockCount(), 1);
        EXPECT_TRUE(document.begin().text().endsWith(u" лог"_s));
        page->setNodeOnly(false);
        EXPECT_EQ(document.blockCount(), 3);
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
        EXPECT_EQ(page->shownCount(), 0);
        EXPECT_EQ(document.toPlainText(), QString());
        journal->add(JournalKind::node, u"новая"_s);
        EXPECT_EQ(document.blockCount(), 1);
        EXPECT_TRUE(document.toPlainText().endsWith(u" новая"_s));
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
