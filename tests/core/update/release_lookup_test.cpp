/*
 * Checks how ReleaseLookup turns the answers of a GitHub-style API into a release, no release or
 * an error text. A test queues a reply on a scripted local server, then fetch() points a lookup at
 * that server, runs it to its end, leaves any release in the shared result member and returns the
 * failure text. An empty result together with "<no error>" therefore means that the answer was
 * understood but offers no release. Replies have to be queued before the lookup that uses them.
 * Time limits run on a virtual clock, except in one test that uses the real one.
 */
#include "core/update/release_lookup.h"

#include "core/async/virtual_clock.h"
#include "core/common/http_client_error.h"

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

    const QByteArray json = "application/json";

    // The arguments are raw JSON, so a string must bring its own quotes. This lets a test put a
    // wrong type in any of these fields: releaseJson("12") yields "tag_name":12.
    QByteArray releaseJson(const QByteArray& tag,
        const QByteArray& htmlUrl = "\"https://example.org/r\"",
        const QByteArray& body = "\"notes\"")
    {
        return "{\"tag_name\":" + tag + ",\"name\":\"Release\",\"html_url\":" + htmlUrl
            + ",\"body\":" + body + "}";
    }

    class ReleaseLookupTest : public ::testing::Test {
    protected:
        void SetUp() override { ASSERT_TRUE(server.isListening()); }

        // Runs one lookup to its end; the text of its failure, or "<no error>".
        QString fetch(const ReleaseLookup& lookup)
        {
            // Tests call fetch() repeatedly, so the release of an earlier lookup is cleared first;
            // otherwise a failed lookup would seem to have found it.
            result.reset();
            return test::errorText(
                test::runTask(test::storeResult(lookup.fetchLatestRelease(), &result)));
        }
        // The temporary lookup lives until the other overload returns, which is after its task has
        // finished.
        QString fetch() { return fetch(ReleaseLookup(server.url(), clock)); }

        ScriptedHttpServer server;
        VirtualClock clock;
        std::optional<AppRelease> result;
    };

    TEST_F(ReleaseLookupTest, ReadsTheLatestRelease)
    {
        // The tag loses its leading v, so v1.4.2 is expected as 1.4.2. The doubled backslash in
        // the body puts the JSON escape \n into the reply, which the parser turns into a real line
        // break.
        server.enqueue(200, json,
            releaseJson("\"v1.4.2\"", "\"https://example.org/releases/v1.4.2\"",
                "\"## What's new\\n- Faster map\""));
        ASSERT_EQ(fetch(), u"<no error>"_s);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result,
            (AppRelease { u"1.4.2"_s, QUrl(u"https://example.org/releases/v1.4.2"_s),
                u"## What's new\n- Faster map"_s }));

        // The first request is read below, so exactly one must have arrived; this also shows that
        // a lookup does not ask twice.
        ASSERT_EQ(server.requests().size(), 1);
        const ScriptedHttpServer::Request& request = server.requests().first();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/repos/quenmoor/Korvane-Mesh-Client/releases/latest");
        EXPECT_EQ(request.header("Accept"), "application/vnd.github+json");
    }

    TEST_F(ReleaseLookupTest, KeepsThePathOfTheApiAddress)
    {
        // A 404 is the shortest answer that ends a lookup without an error; only the requested
        // path matters here.
        server.enqueue(404, json, "{}");
        // The base path ends in a slash, and the repository path must be appended with neither a
        // doubled slash nor the loss of /api/v3.
        ASSERT_EQ(fetch(ReleaseLookup(server.url(u"/api/v3/"_s), clock)), u"<no error>"_s);
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().first().path,
            "/api/v3/repos/quenmoor/Korvane-Mesh-Client/releases/latest");
    }

    struct AnswerCase {
        const char* name;
        int status;
        QByteArray body;
        // "<none>" for no release, "<release>" for a release, else the failure's text.
        QString outcome;
    };

    // The table separates having no release from a broken answer. A 404, or a tag that is missing
    // or not a usable version, gives no release without an error. Other failing statuses,
    // malformed JSON and fields of the wrong type are errors. The body may be null or absent, but
    // once the tag is a version, the page address must be there and be text.
    TEST_F(ReleaseLookupTest, JudgesTheAnswer)
    {
        // One message serves both a field of the wrong type and a missing page address; arg() puts
        // in the field's name.
        const QString fieldType = u"ответ GitHub не разобран: поле «%1» не текст"_s;
        const std::array cases {
            AnswerCase { "no release", 404, "{\"message\":\"Not Found\"}", u"<none>"_s },
            AnswerCase { "server error", 500, "oops", u"GitHub ответил 500"_s },
            AnswerCase { "rate limit", 403, "{}", u"GitHub ответил 403"_s },
            AnswerCase { "tag is not a version", 200, releaseJson("\"nightly\""), u"<none>"_s },
            AnswerCase { "no tag", 200, "{\"html_url\":\"https://example.org\"}", u"<none>"_s },
            AnswerCase {
                "overflowing tag", 200, releaseJson("\"99999999999999999999.1\""), u"<none>"_s },
            // Fields after the tag are not read when the tag names no release.
            AnswerCase {
                "nightly with a broken page", 200, releaseJson("\"nightly\"", "5"), u"<none>"_s },
            AnswerCase { "null body", 200, releaseJson("\"1.0.0\"", "\"https://e.org\"", "null"),
                u"<release>"_s },
            AnswerCase { "no body", 200, "{\"tag_name\":\"1.0.0\",\"html_url\":\"https://e.org\"}",
                u"<release>"_s },
            AnswerCase {
                "tag of the wrong type", 200, releaseJson("12"), fieldType.arg(u"tag_name"_s) },
            AnswerCase { "page of the wrong type", 200, releaseJson("\"1.0.0\"", "5"),
                fieldType.arg(u"html_url"_s) },
            AnswerCase {
                "page missing", 200, "{\"tag_name\":\"1.0.0\"}", fieldType.arg(u"html_url"_s) },
            AnswerCase { "body of the wrong type", 200,
                releaseJson("\"1.0.0\"", "\"https://e.org\"", "[1]"), fieldType.arg(u"body"_s) },
            AnswerCase { "name of the wrong type", 200,
                "{\"tag_name\":\"1.0.0\",\"name\":{},\"html_url\":\"https://e.org\"}",
                fieldType.arg(u"name"_s) },
            AnswerCase { "array", 200, "[]", u"ответ GitHub не разобран: ожидался JSON-объект"_s },
            AnswerCase { "not json", 200, "<html>", u"ответ GitHub не разобран: это не JSON"_s },
            AnswerCase { "not utf-8", 200,
                releaseJson("\"1.0.0\"", "\"https://e.org\"", "\"\xff\xfe\""),
                u"ответ GitHub не разобран: текст не в кодировке UTF-8"_s },
        };
        for (const AnswerCase& c : cases) {
            SCOPED_TRACE(c.name);
            // One server serves the whole table: each case queues one reply and its fetch uses it
            // up, so replies and cases stay in step.
            server.enqueue(c.status, json, c.body);
            const QString error = fetch();
            // The result says something only when the lookup succeeded; after a failure the text
            // itself is compared with the expected outcome.
            if (error != u"<no error>"_s)
                EXPECT_EQ(error, c.outcome);
            else
                EXPECT_EQ(result ? u"<release>"_s : u"<none>"_s, c.outcome);
        }
    }

    TEST_F(ReleaseLookupTest, OpensOnlyWebPages)
    {
        const std::array<std::pair<QByteArray, QUrl>, 6> pages { {
            { "https://example.org/r/1", QUrl(u"https://example.org/r/1"_s) },
            { "http://example.org/r/1", QUrl(u"http://example.org/r/1"_s) },
            { "file:///etc/passwd", QUrl() },
            { "javascript:alert(1)", QUrl() },
            { "/relative/page", QUrl() },
            { "https://", QUrl() },
        } };
        for (const auto& [page, expected] : pages) {
            SCOPED_TRACE(page.toStdString());
            server.enqueue(200, json, releaseJson("\"2.0.0\"", '"' + page + '"'));
            ASSERT_EQ(fetch(), u"<no error>"_s);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->tag, u"2.0.0"_s);
            EXPECT_EQ(result->pageUrl, expected);
            EXPECT_EQ(result->hasPage(), !expected.isEmpty());
        }
    }

    TEST_F(ReleaseLookupTest, RefusesAHugeAnswer)
    {
        // Apart from its length this is a valid release, so only the size check can make the
        // lookup fail.
        const QByteArray huge
            = releaseJson("\"3.0.0\"", "\"https://e.org\"", '"' + QByteArray(5'000'000, 'a') + '"');
        // With a Content-Length the size is known from the headers. Without one the end is marked
        // by closing the connection, so the limit has to hold against the bytes that actually
        // arrive.
        for (const bool announced : { true, false }) {
            SCOPED_TRACE(announced ? "with Content-Length" : "ended by closing");
            ScriptedHttpServer::Reply reply;
            reply.body = huge;
            reply.closeDelimited = !announced;
            server.enqueue(reply);
            EXPECT_EQ(fetch(), u"ответ сервера слишком большой"_s);
            EXPECT_FALSE(result);
        }
    }

    TEST_F(ReleaseLookupTest, ServerTricklingPastTheLimitTimesOut)
    {
        struct Case {
            std::chrono::milliseconds limit;
            QString error;
        };
        // The two limits also check how the message writes the duration: whole seconds as 10, and
        // 300 ms as 0.3.
        const std::array cases {
            Case { ReleaseLookup::timeLimit, u"timeout: GitHub не ответил за 10 с"_s },
            Case { 300ms, u"timeout: GitHub не ответил за 0.3 с"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.limit.count());
            // A fresh server for each case starts its byte count at zero and keeps the cut-off
            // connection of the previous case out of this one.
            ScriptedHttpServer trickling;
            ASSERT_TRUE(trickling.isListening());
            ScriptedHttpServer::Reply reply;
            reply.body
                = releaseJson("\"1.0.0\"", "\"https://e.org\"", '"' + QByteArray(2000, 'a') + '"');
            reply.trickleInterval = 10ms;
            trickling.enqueue(reply);

            // The lookup is a named variable because its task goes on running after the statement
            // that starts it.
            const ReleaseLookup lookup(trickling.url(), clock, c.limit);
            auto outcome = test::startTask(test::storeResult(lookup.fetchLatestRelease(), &result));
            // Some of the body has to be sent before the clock moves, so that the limit is tested
            // on an answer already under way and not on a silent server.
            ASSERT_TRUE(test::waitUntil([&] { return trickling.bodyBytesSent() >= 5; }));
            // The limit's timer is still waiting, due in a millisecond: it has not run out early.
            clock.advance(c.limit - 1ms);
            // For the 300 ms case the clock has moved 299 ms, leaving 1 ms; the next advance lands
            // exactly on the limit.
            EXPECT_EQ(clock.nextTimerIn(), 1ms);
            EXPECT_FALSE(outcome->finished);
            clock.advance(1ms);
            // Advancing the clock makes the timer due, but the task may still need the event loop
            // to finish, so its end is waited for.
            ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
            EXPECT_EQ(test::errorText(*outcome), c.error);
            EXPECT_LT(trickling.bodyBytesSent(), reply.body.size());
        }
    }

    // The same limit on the real clock. The server trickles the body over about four seconds,
    // far longer than the limit and far shorter than the usual ten: the lookup ends with the
    // limit's time-out only if the limit was kept, and it ends before the body's last byte.
    TEST_F(ReleaseLookupTest, ShortenedLimitOnTheRealClock)
    {
        ScriptedHttpServer::Reply reply;
        reply.body = releaseJson("\"1.0.0\"");
        reply.trickleInterval = 50ms;
        // The body is 87 bytes, so at 50 ms a byte it takes 4350 ms. Were it to last beyond the
        // usual ten seconds, a lookup that ignored its own 300 ms could time out as well.
        ASSERT_LT(reply.body.size() * reply.trickleInterval, ReleaseLookup::timeLimit);
        server.enqueue(reply);
        // Bytes keep coming every 50 ms, so a limit that started anew with each one would not run
        // out, and the lookup would succeed instead.
        EXPECT_EQ(fetch(ReleaseLookup(server.url(), Clock::system(), 300ms)),
            u"timeout: GitHub не ответил за 0.3 с"_s);
        EXPECT_LT(server.bodyBytesSent(), reply.body.size());
    }

    TEST_F(ReleaseLookupTest, ConnectionRefused)
    {
        QUrl closed;
        {
            // The address is taken while the server is alive; leaving the scope destroys the
            // server, so its port is no longer listening when the lookup connects.
            ScriptedHttpServer gone;
            closed = gone.url();
        }
        EXPECT_EQ(fetch(ReleaseLookup(closed, clock)), u"сервер отклонил соединение"_s);
    }

} // namespace
} // namespace korvane
