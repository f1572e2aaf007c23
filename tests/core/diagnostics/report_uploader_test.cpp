/*
 * Drives ReportUploader through whole exchanges with a local scripted HTTP server and checks both
 * sides: the form the server received and the id or error text the caller gets. A test queues its
 * answers first, then sends; the coroutine's result lands in the fixture's id, while a failure
 * comes back as text. Time limits run on a virtual clock, so a limit of a minute passes without
 * waiting for it. Further tests cover redirects, an absent key, an uploader destroyed mid-request
 * and the joining of the base address with the report path.
 */
#include "core/diagnostics/report_uploader.h"

#include "core/async/virtual_clock.h"
#include "core/diagnostics/report_error.h"

#include "support/form_parts.h"
#include "support/gunzip.h"
#include "support/scripted_http_server.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::ScriptedHttpServer;

    // Default key for the fixture's uploader(); the form test compares the X-Api-Key header with
    // this same constant.
    const QString apiKey = u"0123456789abcdef0123456789abcdef0123456789abcdef"_s;

    class ReportUploaderTest : public ::testing::Test {
    protected:
        // A fatal failure in SetUp keeps the test body from running, so no test talks to a server
        // that failed to open its port.
        void SetUp() override { ASSERT_TRUE(server.isListening()); }

        // Builds an uploader tied to the fixture's server and clock, so advancing the clock in a
        // test moves the uploader's time limit. An empty key selects the keyless behaviour.
        ReportUploader uploader(const QString& key = apiKey)
        {
            return ReportUploader(server.url(u"/reports-api/"_s), key, clock);
        }
        // Runs one upload to its end and returns its error text, "<no error>" on success. The id
        // is emptied first, because in a loop over answers a failed send would otherwise leave the
        // previous success's id in place.
        QString send(ReportUploader& uploader, QString journal = u"line\n"_s)
        {
            id.clear();
            return test::errorText(test::runTask(test::storeResult(
                uploader.send(u"комментарий"_s, u"@me"_s, sections, std::move(journal)), &id)));
        }

        ScriptedHttpServer server;
        VirtualClock clock;
        // The invalid QVariant stands for a value that could not be found out; it has to reach the
        // server as a JSON null and not vanish from the section.
        ReportSections sections { { u"app"_s, { { u"name"_s, u"Korvane Mesh"_s } } },
            { u"system"_s, { { u"device"_s, QVariant() }, { u"platform"_s, u"linux"_s } } } };
        QString id;
    };

    TEST_F(ReportUploaderTest, SendsTheFormInOrderWithTheKey)
    {
        server.enqueue(201, "application/json", "{\"id\":\"r-42\"}");
        // A journal with Russian text and more than one deflate block's worth of lines.
        QString journal;
        // Each line takes 50 bytes plus the digits of its number, so the journal comes to 268890
        // bytes of UTF-8.
        for (int i = 0; i < 5000; ++i)
            journal += u"2026-01-01T12:00:00.000+03:00 info  Строка %1\n"_s.arg(i);
        ReportUploader reports(QUrl(server.url(u"/reports-api/"_s)), apiKey, clock);
        ASSERT_EQ(send(reports, journal), u"<no error>"_s);
        EXPECT_EQ(id, u"r-42"_s);

        // Fatal on purpose: first() below needs a request in the list.
        ASSERT_EQ(server.requests().size(), 1);
        const ScriptedHttpServer::Request& request = server.requests().first();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/reports-api/v1/reports");
        EXPECT_EQ(request.header("X-Api-Key"), apiKey.toUtf8());

        // The parts can be cut apart only with the boundary, which the Content-Type header
        // carries, so the parser gets the header along with the body.
        const QList<test::FormPart> parts
            = test::formParts(request.header("Content-Type"), request.body);
        ASSERT_EQ(parts.size(), 4);
        EXPECT_EQ(parts[0].disposition, "form-data; name=\"info\"");
        EXPECT_EQ(parts[0].body,
            "{\"app\":{\"name\":\"Korvane Mesh\"},\"system\":{\"device\":null,"
            "\"platform\":\"linux\"}}");
        EXPECT_EQ(parts[1].disposition, "form-data; name=\"comment\"");
        EXPECT_EQ(parts[1].body, u"комментарий"_s.toUtf8());
        EXPECT_EQ(parts[2].disposition, "form-data; name=\"contact\"");
        EXPECT_EQ(parts[2].body, "@me");
        EXPECT_EQ(parts[3].disposition, "form-data; name=\"log\"; filename=\"journal.log.gz\"");
        EXPECT_EQ(parts[3].contentType, "application/octet-stream");
        // Unpacking and comparing the bytes shows that nothing was lost or re-encoded, which a
        // check on the size alone would miss.
        EXPECT_EQ(test::gunzip(parts[3].body), journal.toUtf8());
        // A quarter of the journal is about 67 KB. A body that was wrapped as gzip but stored
        // uncompressed would pass the comparison above and fail here.
        EXPECT_LT(parts[3].body.size(), journal.toUtf8().size() / 4);
    }

    struct AnswerCase {
        int status;
        QByteArray body;
        // The report id, or the failure's text.
        QString outcome;
    };

    TEST_F(ReportUploaderTest, JudgesTheAnswer)
    {
        const QString noId = u"сервер не вернул номер отчёта"_s;
        const QString notJson = u"сервер отчётов прислал ответ не в формате JSON"_s;
        // Both 200 and 201 count as success, but then the id must be a non-empty string: the
        // number 42 and null are treated like a missing one. A JSON array is refused with the same
        // text as a body that isn't JSON. With an error status the body doesn't matter, so the id
        // sent with the 500 is ignored.
        const std::array cases {
            AnswerCase { 201, "{\"id\":\"abc\"}", u"abc"_s },
            AnswerCase { 200, "{\"id\":\"42\",\"extra\":1}", u"42"_s },
            AnswerCase { 200, "{\"id\":\"\"}", noId },
            AnswerCase { 201, "{}", noId },
            AnswerCase { 200, "{\"id\":42}", noId },
            AnswerCase { 200, "{\"id\":null}", noId },
            AnswerCase { 200, "[\"id\"]", notJson },
            AnswerCase { 201, "accepted", notJson },
            AnswerCase {
                429, "{\"error\":\"slow down\"}", u"слишком много отчётов, попробуйте позже"_s },
            AnswerCase { 500, "{\"id\":\"not taken\"}", u"сервер ответил 500"_s },
            AnswerCase { 401, "{}", u"сервер ответил 401"_s },
            AnswerCase { 400, "", u"сервер ответил 400"_s },
        };
        ReportUploader reports = uploader();
        for (const AnswerCase& c : cases) {
            // Several cases share a status, so the body is traced too; the pair identifies the
            // failing case.
            SCOPED_TRACE(c.status);
            SCOPED_TRACE(c.body.toStdString());
            server.enqueue(c.status, "application/json", c.body);
            const QString error = send(reports);
            // Folds both results into one value: the id after a success, the error text otherwise.
            // A success that stored no id therefore shows up as an empty string and not as a pass.
            EXPECT_EQ(error == u"<no error>"_s ? id : error, c.outcome);
        }
        // One request per case: a retry after 429 or 500 would raise the count and also use up the
        // answer queued for the next case.
        EXPECT_EQ(server.requests().size(), qsizetype(cases.size()));
    }

    // The key goes to the configured address only: a redirect is an answer, not a new request.
    TEST_F(ReportUploaderTest, DoesNotFollowRedirects)
    {
        // A second listening server, so that a followed redirect would really arrive somewhere and
        // be recorded.
        ScriptedHttpServer elsewhere;
        ScriptedHttpServer::Reply redirect;
        // 307 tells a client to repeat the same method and body at the new address, so following
        // it would hand over the whole report, not just an empty GET.
        redirect.status = 307;
        redirect.headers.append({ "Location", elsewhere.url(u"/steal"_s).toEncoded() });
        server.enqueue(redirect);
        ReportUploader reports = uploader();
        EXPECT_EQ(send(reports), u"сервер ответил 307"_s);
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_TRUE(elsewhere.requests().isEmpty());
    }

    TEST_F(ReportUploaderTest, WithoutAKeySendsNothing)
    {
        ReportUploader reports = uploader(QString());
        EXPECT_FALSE(reports.hasApiKey());
        EXPECT_EQ(
            send(reports), u"в этой сборке не задан ключ сервера отчётов, отчёт не отправлен"_s);
        // Nothing can be awaited when nothing should happen, so a request started by mistake gets
        // 100 ms to show up; waitUntil returning false is the pass.
        EXPECT_FALSE(test::waitUntil([&] { return !server.requests().isEmpty(); }, 100ms));
    }

    TEST_F(ReportUploaderTest, TheWholeExchangeHasSixtySeconds)
    {
        ScriptedHttpServer::Reply slow;
        slow.status = 201;
        // 509 bytes sent in small pieces, so the answer is still arriving while the test moves the
        // clock.
        slow.body = "{\"id\":\"" + QByteArray(500, 'x') + "\"}";
        slow.trickleInterval = 10ms;
        server.enqueue(slow);
        ReportUploader reports = uploader();
        // startTask returns with the upload still in progress, which leaves the test free to
        // advance the clock between its steps.
        auto outcome = test::startTask(
            test::storeResult(reports.send(u""_s, u""_s, sections, u"line\n"_s), &id));
        // Waiting for body bytes puts the exchange past its headers. The limit must hold there as
        // well, and steady progress must not extend it.
        ASSERT_TRUE(test::waitUntil([&] { return server.bodyBytesSent() >= 3; }));
        // The limit's timer is still waiting, due in a millisecond: it has not run out early.
        clock.advance(ReportUploader::timeLimit - 1ms);
        EXPECT_EQ(clock.nextTimerIn(), 1ms);
        EXPECT_FALSE(outcome->finished);
        clock.advance(1ms);
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(test::errorText(*outcome), u"timeout: сервер отчётов не ответил за 60 с"_s);
    }

    TEST_F(ReportUploaderTest, UploaderGoneWhileSending)
    {
        ScriptedHttpServer::Reply slow;
        slow.body = "{\"id\":\"late\"}";
        slow.trickleInterval = 20ms;
        server.enqueue(slow);
        // Held by pointer so that the test can destroy the uploader at a chosen moment, with its
        // request still open.
        auto reports = std::make_unique<ReportUploader>(server.url(u"/r/"_s), apiKey, clock);
        auto outcome = test::startTask(
            test::storeResult(reports->send(u""_s, u""_s, sections, u"line\n"_s), &id));
        ASSERT_TRUE(test::waitUntil([&] { return server.bodyBytesSent() >= 1; }));
        // The coroutine is suspended here. It has to wake up and end with an error, as a task that
        // lost its uploader and stayed suspended would leave its caller waiting forever.
        reports.reset();
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(test::errorText(*outcome), u"запрос прерван"_s);
    }

    TEST_F(ReportUploaderTest, ReportsBelowTheBaseAddress)
    {
        // The last base has no closing slash. Plain relative resolution would replace its "api"
        // segment and give /v1/reports, so the uploader must treat the base as a directory either
        // way.
        const std::array<std::pair<QString, QString>, 3> bases { {
            { u"https://reports.example/"_s, u"https://reports.example/v1/reports"_s },
            { u"https://reports.example/api/"_s, u"https://reports.example/api/v1/reports"_s },
            { u"https://reports.example/api"_s, u"https://reports.example/api/v1/reports"_s },
        } };
        for (const auto& [base, reportsUrl] : bases) {
            SCOPED_TRACE(base.toStdString());
            EXPECT_EQ(ReportUploader(QUrl(base), apiKey).reportsUrl(), QUrl(reportsUrl));
        }
    }

} // namespace
} // namespace korvane
