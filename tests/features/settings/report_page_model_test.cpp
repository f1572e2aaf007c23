#include "features/settings/home/report_page_model.h"

#include "app/report_flow.h"
#include "core/common/error.h"
#include "core/diagnostics/report_uploader.h"
#include "features/settings/home/report_log_lines.h"
#include "ui/kit/clipboard.h"
#include "ui/kit/toasts.h"

#include "../../app/app_fixture.h"
#include "support/form_parts.h"
#include "support/http_test_server.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    const QString reportPageApiKey = u"0123456789abcdef0123456789abcdef0123456789abcdef"_s;
    const QString reportPagePath = u"/r/v1/reports"_s;

    test::HttpResponse reportPageAnswer(int status, QByteArray body)
    {
        return test::HttpResponse::withStatus(
            status, std::move(body), { { "Content-Type", "application/json" } });
    }

    QCoro::Task<DiagnosticReport> reportPageGive(DiagnosticReport report) { co_return report; }
    QCoro::Task<DiagnosticReport> reportPageFail()
    {
        throw Error(u"база занята"_s);
        co_return {};
    }

    // The text of the part `name` of the form the request sent; none when the part is missing.
    std::optional<QString> reportPagePart(
        const test::HttpRequestRecord& request, const QByteArray& name)
    {
        const auto part
            = test::formPart(test::formParts(request.header("Content-Type"), request.body), name);
        return part ? std::optional<QString>(QString::fromUtf8(*part)) : std::nullopt;
    }

    class ReportPageModelTest : public test::AppFixture {
    protected:
        ReportPageModelTest()
        {
            container->overrideValue(reportUploaderProvider,
                std::make_shared<ReportUploader>(server.url(u"/r/"_s), reportPageApiKey, clock));
        }

        // The flow of every visit collects with `collector` instead of reading the application.
        void collectWith(ReportFlow::Collector collector)
        {
            container->overrideWith(
                reportFlowProvider, [collector](ProviderRef<std::shared_ptr<ReportFlow>>& ref) {
                    auto flow
                        = std::make_shared<ReportFlow>(collector, ref.read(reportUploaderProvider));
                    ref.notifyOn(flow.get(), &ReportFlow::changed);
                    auto collecting = flow->collect();
                    return flow;
                });
        }
        void collectLog(const QString& log)
        {
            collectWith([log]() -> QCoro::Task<DiagnosticReport> {
                return reportPageGive(
                    DiagnosticReport({ { u"app"_s, { { u"name"_s, u"Korvane Mesh"_s } } } }, log));
            });
        }

        // A page whose report was collected.
        std::unique_ptr<ReportPageModel> openReady()
        {
            auto page = std::make_unique<ReportPageModel>(*container);
            EXPECT_TRUE(test::waitUntil([&] { return page->stage() != u"collecting"_s; }));
            EXPECT_EQ(page->stage(), u"ready"_s) << page->errorText().toStdString();
            return page;
        }

        void type(ReportPageModel& page, const QString& comment, const QString& contact)
        {
            page.editComment(comment, int(comment.size()));
            page.editContact(contact, int(contact.size()));
        }

        test::HttpTestServer server;
    };

    TEST_F(ReportPageModelTest, JournalRowSummary)
    {
        const struct {
            qsizetype lines;
            qsizetype characters;
            QString text;
        } cases[] = {
            { 3, 14, u"3 строк, 0 КБ"_s },
            { 0, 0, u"0 строк, 0 КБ"_s },
            { 1, 511, u"1 строк, 0 КБ"_s },
            { 1, 512, u"1 строк, 1 КБ"_s },
            { 7, 1536, u"7 строк, 2 КБ"_s },
            { 9, 2097152, u"9 строк, 2048 КБ"_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.characters);
            EXPECT_EQ(ReportPageModel::logSummaryText(c.lines, c.characters), c.text);
        }
    }

    TEST_F(ReportPageModelTest, JournalOfTheCollectedReport)
    {
        const struct {
            QString log;
            QString summary;
            QStringList rows;
        } cases[] = {
            { u"a\nb\nc\n"_s, u"3 строк, 0 КБ"_s, { u"a"_s, u"b"_s, u"c"_s, QString() } },
            { QString(1535, u'x') + u'\n', u"1 строк, 2 КБ"_s, { QString(1535, u'x'), QString() } },
            { QString(), u"0 строк, 0 КБ"_s, { QString() } },
            { u"\n\n<b>x</b>"_s, u"2 строк, 0 КБ"_s, { QString(), QString(), u"<b>x</b>"_s } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.summary.toStdString());
            makeContainer();
            collectLog(c.log);
            auto page = openReady();
            EXPECT_EQ(page->logSummary(), c.summary);
            EXPECT_TRUE(page->preview().contains(u"Korvane Mesh"_s));
            ReportLogLines rows;
            rows.setText(c.log);
            QStringList shown;
            for (int row = 0; row < rows.rowCount(); ++row)
                shown << rows.data(rows.index(row), ReportLogLines::LineRole).toString();
            EXPECT_EQ(shown, c.rows);
        }
    }

    // The send button through a whole visit: disabled while collecting, enabled when ready,
    // disabled while sending, enabled again after a failed send with the fields kept, and the
    // sent view with the exact number.
    TEST_F(ReportPageModelTest, SendButtonThroughAVisit)
    {
        test::HttpResponse slow = reportPageAnswer(500, "{}");
        slow.trickleBytes = 4;
        slow.trickleInterval = 20ms;
        server.enqueue(reportPagePath, slow);
        server.enqueue(reportPagePath, reportPageAnswer(200, R"({"id":"<b>R-1</b>&amp;"})"));

        auto page = std::make_unique<ReportPageModel>(*container);
        EXPECT_EQ(page->stage(), u"collecting"_s);
        EXPECT_FALSE(page->canSend());
        EXPECT_FALSE(page->isCollected());
        EXPECT_EQ(page->title(), u"Отправить отчёт"_s);
        ASSERT_TRUE(test::waitUntil([&] { return page->stage() == u"ready"_s; }));
        EXPECT_TRUE(page->canSend());
        EXPECT_TRUE(page->hasUploader());
        EXPECT_TRUE(page->preview().contains(u"app"_s) || !page->preview().isEmpty());

        type(*page, u"не подключается"_s, u"@me"_s);
        page->send();
        EXPECT_EQ(page->stage(), u"sending"_s);
        EXPECT_TRUE(page->isSending());
        EXPECT_FALSE(page->canSend());
        EXPECT_EQ(page->errorText(), QString());
        ASSERT_TRUE(test::waitUntil([&] { return page->stage() == u"failed"_s; }));
        EXPECT_EQ(page->errorText(), u"Ошибка: сервер ответил 500"_s);
        EXPECT_TRUE(page->canSend());
        EXPECT_EQ(page->comment(), u"не подключается"_s);
        EXPECT_EQ(page->contact(), u"@me"_s);

        page->send();
        ASSERT_TRUE(test::waitUntil([&] { return page->isSent(); }));
        EXPECT_EQ(page->title(), u"Отчёт отправлен"_s);
        EXPECT_EQ(page->sentId(), u"<b>R-1</b>&amp;"_s);
        EXPECT_EQ(page->errorText(), QString());
        page->copyId();
        EXPECT_EQ(Clipboard::text(), u"<b>R-1</b>&amp;"_s);
        Toasts& toasts = *Toasts::instance();
        ASSERT_GT(toasts.count(), 0);
        EXPECT_EQ(toasts.data(toasts.index(0), Toasts::TextRole).toString(), u"Номер скопирован"_s);
        ASSERT_EQ(server.requestCount(reportPagePath), 2);
        EXPECT_EQ(reportPagePart(server.requests().last(), "comment"), u"не подключается"_s);
        EXPECT_EQ(reportPagePart(server.requests().last(), "contact"), u"@me"_s);

        // Leaving the screen and coming back shows a fresh form that collects again.
        page.reset();
        auto again = std::make_unique<ReportPageModel>(*container);
        EXPECT_EQ(again->stage(), u"collecting"_s);
        EXPECT_FALSE(again->isSent());
        EXPECT_EQ(again->comment(), QString());
        ASSERT_TRUE(test::waitUntil([&] { return again->stage() == u"ready"_s; }));
    }

    TEST_F(ReportPageModelTest, EmptyCommentAndContactAreSentEmpty)
    {
        server.enqueue(reportPagePath, reportPageAnswer(201, R"({"id":"R-2"})"));
        auto page = openReady();
        page->send();
        ASSERT_TRUE(test::waitUntil([&] { return page->isSent(); }));
        ASSERT_EQ(server.requestCount(reportPagePath), 1);
        EXPECT_EQ(reportPagePart(server.requests().first(), "comment"), QString());
        EXPECT_EQ(reportPagePart(server.requests().first(), "contact"), QString());
    }

    TEST_F(ReportPageModelTest, AnswersThatAreNotANumber)
    {
        const struct {
            const char* name;
            test::HttpResponse answer;
            QString error;
            bool timesOut = false;
        } cases[] = {
            { "201 without id", reportPageAnswer(201, R"({"status":"ok"})"),
                u"Ошибка: сервер не вернул номер отчёта"_s },
            { "200 empty id", reportPageAnswer(200, R"({"id":""})"),
                u"Ошибка: сервер не вернул номер отчёта"_s },
            { "429", reportPageAnswer(429, R"({"error":"slow down"})"),
                u"Ошибка: слишком много отчётов, попробуйте позже"_s },
            { "500", reportPageAnswer(500, "<html>oops</html>"), u"Ошибка: сервер ответил 500"_s },
            { "not JSON", reportPageAnswer(200, "<html>id</html>"),
                u"Ошибка: сервер отчётов прислал ответ не в формате JSON"_s },
            { "5 MB", reportPageAnswer(200, QByteArray(5 * 1024 * 1024, 'x')),
                u"Ошибка: ответ сервера слишком большой"_s },
            { "silent",
                [] {
                    test::HttpResponse silent;
                    silent.hold = true;
                    return silent;
                }(),
                u"Ошибка: сервер отчётов не ответил за 60 с"_s, true },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            server.enqueue(reportPagePath, c.answer);
            auto page = openReady();
            type(*page, u"комментарий"_s, QString());
            page->send();
            if (c.timesOut) {
                ASSERT_TRUE(
                    test::waitUntil([&] { return server.requestCount(reportPagePath) > 0; }));
                clock.advance(ReportUploader::timeLimit);
            }
            ASSERT_TRUE(test::waitUntil([&] { return page->stage() == u"failed"_s; }, 20s));
            EXPECT_EQ(page->errorText(), c.error);
            EXPECT_TRUE(page->canSend());
            EXPECT_EQ(page->comment(), u"комментарий"_s);
            server.clearRequests();
        }
    }

    TEST_F(ReportPageModelTest, FailedCollectionLeavesTheButtonDisabled)
    {
        collectWith([]() -> QCoro::Task<DiagnosticReport> { return reportPageFail(); });
        auto page = std::make_unique<ReportPageModel>(*container);
        ASSERT_TRUE(test::waitUntil([&] { return page->stage() == u"failed"_s; }));
        EXPECT_EQ(page->errorText(), u"Ошибка: не удалось собрать отчёт: база занята"_s);
        EXPECT_FALSE(page->canSend());
        EXPECT_FALSE(page->isCollected());
        page->send();
        EXPECT_EQ(server.requestCount(), 0);
    }

    TEST_F(ReportPageModelTest, WithoutAServiceNothingIsOffered)
    {
        makeContainer();
        container->overrideValue(reportUploaderProvider, std::shared_ptr<ReportUploader>());
        auto page = openReady();
        EXPECT_FALSE(page->hasUploader());
        EXPECT_FALSE(page->canSend());
        page->send();
        EXPECT_EQ(page->stage(), u"ready"_s);
        EXPECT_EQ(server.requestCount(), 0);
    }

    // The fields' limits: the characters an edit brings beyond them are refused, a surrogate pair
    // whole, and a huge paste is cut before it reaches the field.
    TEST_F(ReportPageModelTest, FieldsStayWithinTheirLimits)
    {
        const QString emoji = u"\U0001F600"_s;
        const struct {
            const char* name;
            QString text;
            int cursor;
            qsizetype max;
            QString kept;
            int keptCursor;
        } cases[] = {
            { "exactly the limit", QString(2000, u'a'), 2000, 2000, QString(2000, u'a'), 2000 },
            { "one more typed at the end", QString(2000, u'a') + u'b', 2001, 2000,
                QString(2000, u'a'), 2000 },
            { "one more typed in the middle", u"aaa"_s + u'b' + u"ccc"_s, 4, 6, u"aaaccc"_s, 3 },
            { "emoji across the limit", QString(1999, u'a') + emoji, 2001, 2000,
                QString(1999, u'a'), 1999 },
            { "emoji typed at the end of a full field", QString(2000, u'a') + emoji, 2002, 2000,
                QString(2000, u'a'), 2000 },
            { "cursor before the new text", QString(5, u'a') + QString(3, u'b'), 0, 6,
                QString(5, u'a') + u'b', 6 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const QVariantMap kept = ReportPageModel::limitEdit(c.text, c.cursor, c.max);
            EXPECT_EQ(kept.value(u"text"_s).toString(), c.kept);
            EXPECT_EQ(kept.value(u"cursor"_s).toInt(), c.keptCursor);
        }

        collectLog(u"x\n"_s);
        auto page = openReady();
        page->editComment(QString(2000, u'a'), 2000);
        EXPECT_EQ(page->comment().size(), 2000);
        EXPECT_EQ(page->commentCounter(), u"2000/2000"_s);
        page->editComment(QString(2000, u'a') + u'z', 2001);
        EXPECT_EQ(page->comment(), QString(2000, u'a'));

        QString megabyte;
        for (int i = 0; i < 1024 * 1024 / 2; ++i)
            megabyte += emoji;
        const QVariantMap pasted = page->pasteComment(u"начало конец"_s, 6, 7, megabyte);
        const QString text = pasted.value(u"text"_s).toString();
        // 1,989 units were free: the pair that would be cut in two stays out.
        EXPECT_EQ(text.size(), 1999);
        EXPECT_TRUE(text.startsWith(u"начало"_s));
        EXPECT_TRUE(text.endsWith(u"конец"_s));
        EXPECT_TRUE(text.isValidUtf16());
        EXPECT_EQ(page->comment(), text);
        EXPECT_EQ(pasted.value(u"cursor"_s).toInt(), 6 + 1988);

        const QVariantMap contact = page->pasteContact(QString(), 0, 0, QString(300, u'c'));
        EXPECT_EQ(contact.value(u"text"_s).toString(), QString(200, u'c'));
        EXPECT_EQ(page->contactCounter(), u"200/200"_s);
    }

} // namespace
} // namespace korvane
