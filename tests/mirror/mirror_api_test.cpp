#include "mirror/mirror_api.h"

#include "core/async/virtual_clock.h"
#include "mirror/mirror_api_exception.h"
#include "mirror/mirror_format_error.h"

#include "support/http_test_server.h"
#include "support/reserved_port.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::HttpResponse;
    using test::HttpTestServer;

    const test::HttpHeaders jsonType { { "Content-Type", "application/json" } };

    class MirrorApiTest : public ::testing::Test {
    protected:
        void SetUp() override { ASSERT_TRUE(server.isListening()); }

        // Runs one operation to its end; its failure text, or "<no error>".
        template <class T> QString run(QCoro::Task<T> task, T& out)
        {
            return test::errorText(test::runTask(test::storeResult(std::move(task), &out)));
        }

        HttpTestServer server;
        VirtualClock clock;
        MirrorApi api { QUrl(server.baseUrl()), clock };
    };

    TEST_F(MirrorApiTest, ReadsNodesAndCountsThemForAProbe)
    {
        server.route(u"/api/nodes"_s,
            HttpResponse::ok(R"({"nodes":[{"node_id":"!00000001","long_name":"Первая"},
                {"long_name":"без номера"}, {"node_id":2}, 7,
                {"node_id":"!00000003","hw_model":9.99}], "total": 5})",
                jsonType));
        QList<MirrorNode> nodes;
        ASSERT_EQ(run(api.nodes(), nodes), u"<no error>"_s);
        ASSERT_EQ(nodes.size(), 2);
        EXPECT_EQ(nodes[0].longName, u"Первая"_s);
        EXPECT_EQ(nodes[1].hwModel, 9);
        int count = -1;
        ASSERT_EQ(run(api.probe(), count), u"<no error>"_s);
        EXPECT_EQ(count, 2);

        const test::HttpRequestRecord& request = server.requests().first();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/api/nodes");
        EXPECT_EQ(request.header("Accept"), "application/json");

        // Answers without a node array are an empty list.
        for (const QByteArray& body :
            { QByteArray("[]"), QByteArray("{\"nodes\":{}}"), QByteArray("5") }) {
            SCOPED_TRACE(body.toStdString());
            server.enqueue(u"/api/nodes"_s, HttpResponse::ok(body));
            ASSERT_EQ(run(api.nodes(), nodes), u"<no error>"_s);
            EXPECT_TRUE(nodes.isEmpty());
        }
    }

    TEST_F(MirrorApiTest, ReadsOneNodeUnderItsEncodedId)
    {
        server.setHandler([](const test::HttpRequestRecord& request) {
            if (request.target == "/api/nodes/!a1b2c3d4")
                return HttpResponse::ok(R"({"node_id":"!a1b2c3d4","short_name":"MK"})");
            if (request.target.startsWith("/api/nodes/"))
                return HttpResponse::ok("{\"error\":\"unknown\"}");
            return HttpResponse::withStatus(500);
        });
        std::optional<MirrorNode> node;
        ASSERT_EQ(run(api.node(u"!a1b2c3d4"_s), node), u"<no error>"_s);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->shortName, u"MK"_s);

        // Outside text stays inside the one path segment.
        const std::array<std::pair<QString, QByteArray>, 4> hostile { {
            { u"../../admin"_s, "/api/nodes/..%2F..%2Fadmin" },
            { u"!1?x=1#y"_s, "/api/nodes/!1%3Fx%3D1%23y" },
            { u"a/b"_s, "/api/nodes/a%2Fb" },
            { u"100%"_s, "/api/nodes/100%25" },
        } };
        for (const auto& [id, target] : hostile) {
            SCOPED_TRACE(id.toStdString());
            server.clearRequests();
            ASSERT_EQ(run(api.node(id), node), u"<no error>"_s);
            EXPECT_FALSE(node);
            ASSERT_EQ(server.requests().size(), 1);
            EXPECT_EQ(server.requests().first().target, target);
        }
        // A lone "." or ".." would move the path however it is written; no node has such an id.
        server.clearRequests();
        for (const QString& id : { u".."_s, u"."_s, u""_s }) {
            node = MirrorNode { .nodeId = u"x"_s };
            ASSERT_EQ(run(api.node(id), node), u"<no error>"_s);
            EXPECT_FALSE(node);
        }
        EXPECT_EQ(server.requestCount(), 0);
    }

    TEST_F(MirrorApiTest, PagesChatHistory)
    {
        server.route(u"/api/chat/history"_s,
            HttpResponse::ok(R"([{"id":41,"from_id":"!00000001","text":"a"},{"id":"bad"},
                {"id":40,"from_id":"!00000002","text":"b"}])"));
        QList<MirrorMessage> page;
        ASSERT_EQ(run(api.chatHistory(42), page), u"<no error>"_s);
        ASSERT_EQ(page.size(), 2);
        EXPECT_EQ(page[0].id, 41);
        EXPECT_EQ(page[1].id, 40);
        EXPECT_EQ(server.requests().first().target, "/api/chat/history?before_id=42&limit=100");

        server.enqueue(u"/api/chat/history"_s, HttpResponse::ok("{\"messages\":[]}"));
        ASSERT_EQ(run(api.chatHistory(1), page), u"<no error>"_s);
        EXPECT_TRUE(page.isEmpty());
    }

    TEST_F(MirrorApiTest, ReadsJammingZones)
    {
        server.enqueue(u"/api/jammer-zones"_s,
            HttpResponse::ok(R"({"zones":[{"lat_min":50,"lat_max":52,"lon_min":30,"lon_max":32}],
                "exclude_zero":true})"));
        std::optional<JammerZones> zones;
        ASSERT_EQ(run(api.jammerZones(), zones), u"<no error>"_s);
        ASSERT_TRUE(zones);
        EXPECT_TRUE(zones->isBad(51, 31));
        EXPECT_TRUE(zones->zeroIsBad());

        server.enqueue(u"/api/jammer-zones"_s, HttpResponse::ok(R"({"zones":[{"lat_min":50}]})"));
        ASSERT_EQ(run(api.jammerZones(), zones), u"<no error>"_s);
        EXPECT_FALSE(zones);
    }

    struct FailureCase {
        const char* name;
        HttpResponse response;
        QString error;
    };

    TEST_F(MirrorApiTest, ReportsFailuresInTheUsersWords)
    {
        HttpResponse hugeAnnounced = HttpResponse::ok(QByteArray(MirrorApi::maxBodyBytes + 1, ' '));
        HttpResponse hugeStreamed = hugeAnnounced;
        hugeStreamed.omitContentLength = true;
        HttpResponse dropped;
        dropped.dropConnection = true;
        const std::array cases {
            FailureCase { "not found", HttpResponse::withStatus(404, "{}"),
                u"сервер ответил 404 на /api/nodes/!0000abcd"_s },
            FailureCase { "server error", HttpResponse::withStatus(503, "busy"),
                u"сервер ответил 503 на /api/nodes/!0000abcd"_s },
            FailureCase { "an HTML page",
                HttpResponse::ok("<!DOCTYPE html><html><body>Mirror</body></html>",
                    { { "Content-Type", "text/html" } }),
                u"ответ не похож на API зеркала (не JSON)"_s },
            FailureCase { "invalid UTF-8",
                HttpResponse::ok("{\"node_id\":\"!0000abcd\",\"long_name\":\"\xff\xfe\"}"),
                u"ответ не похож на API зеркала (не JSON)"_s },
            FailureCase {
                "empty body", HttpResponse::ok(""), u"ответ не похож на API зеркала (не JSON)"_s },
            FailureCase { "a text key of the wrong type",
                HttpResponse::ok(R"({"node_id":"!0000abcd","long_name":42})"),
                u"данные зеркала не прочитаны: поле «long_name» не текст"_s },
            FailureCase { "too large, announced", hugeAnnounced,
                u"нет связи с сервером: ответ сервера слишком большой"_s },
            FailureCase { "too large, streamed", hugeStreamed,
                u"нет связи с сервером: ответ сервера слишком большой"_s },
        };
        for (const FailureCase& c : cases) {
            SCOPED_TRACE(c.name);
            server.enqueue(u"/api/nodes/!0000abcd"_s, c.response);
            std::optional<MirrorNode> node;
            EXPECT_EQ(run(api.node(u"!0000abcd"_s), node), c.error);
        }

        // Qt sends a GET once more when the connection closes before an answer; every try fails.
        server.route(u"/api/nodes"_s, dropped);
        QList<MirrorNode> nodes;
        EXPECT_EQ(run(api.nodes(), nodes), u"нет связи с сервером: сервер закрыл соединение"_s);
    }

    TEST_F(MirrorApiTest, GivesUpAfterTwentySecondsOnTheClock)
    {
        HttpResponse silent;
        silent.hold = true;
        server.route(u"/api/nodes"_s, silent);
        QList<MirrorNode> nodes;
        const auto outcome = test::startTask(test::storeResult(api.nodes(), &nodes));
        ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 1; }));
        // The limit's timer is still waiting, due in a millisecond: it has not run out early.
        clock.advance(MirrorApi::timeLimit - 1ms);
        EXPECT_EQ(clock.nextTimerIn(), 1ms);
        EXPECT_FALSE(outcome->finished);
        clock.advance(1ms);
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(test::errorText(*outcome), u"сервер не ответил за 20 с"_s);
        try {
            std::rethrow_exception(outcome->error);
        } catch (const MirrorApiException&) {
        } catch (...) {
            ADD_FAILURE() << "the time-out is not a MirrorApiException";
        }
    }

    TEST_F(MirrorApiTest, NoServerAndClosedClientFailWithoutAnAnswer)
    {
        const test::ReservedPort closed;
        ASSERT_NE(closed.port(), 0);
        MirrorApi nowhere(QUrl(u"http://127.0.0.1:%1"_s.arg(closed.port())), clock);
        int count = 0;
        EXPECT_EQ(
            run(nowhere.probe(), count), u"нет связи с сервером: сервер отклонил соединение"_s);

        // Closing mid-request ends the request; later ones fail at once.
        HttpResponse silent;
        silent.hold = true;
        server.route(u"/api/nodes"_s, silent);
        auto api = std::make_unique<MirrorApi>(QUrl(server.baseUrl()), clock);
        const auto outcome = test::startTask(test::storeResult(api->probe(), &count));
        ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 1; }));
        api->close();
        EXPECT_TRUE(api->isClosed());
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(test::errorText(*outcome), u"нет связи с сервером: запрос прерван"_s);
        EXPECT_EQ(run(api->probe(), count), u"нет связи с сервером: запрос прерван"_s);

        // Destroying the API under a running request is no crash either.
        api = std::make_unique<MirrorApi>(QUrl(server.baseUrl()), clock);
        const auto orphan = test::startTask(test::storeResult(api->probe(), &count));
        ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 2; }));
        api.reset();
        ASSERT_TRUE(test::waitUntil([&] { return orphan->finished; }));
        EXPECT_EQ(test::errorText(*orphan), u"нет связи с сервером: запрос прерван"_s);
    }

} // namespace
} // namespace korvane
