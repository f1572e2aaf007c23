/*
 * Drives ReportFlow from collecting a report to uploading it, with the uploader pointed at a local
 * HTTP test server. The earlier tests give the flow a stubbed collector, run its coroutines to the
 * end and compare the stages, the error text and the requests the server saw. Answers have to be
 * queued on the server before the send that consumes them. The last two tests replace the stub:
 * one takes the flow from its provider and drops it in the middle of an upload, the other runs
 * collectReport over a seeded database, journal and settings.
 */
#include "app_fixture.h"

#include "app/report_flow.h"
#include "core/diagnostics/journal_file.h"
#include "core/diagnostics/report_uploader.h"
#include "core/radio/journal.h"
#include "mirror/mirror_config.h"

#include "support/http_test_server.h"
#include "support/task_runner.h"

#include <QLocale>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::resultOf;

    const QString apiKey = u"0123456789abcdef0123456789abcdef0123456789abcdef"_s;

    // Equal on each call, so a test can compare flow->report() with a fresh sampleReport() instead
    // of keeping a copy.
    DiagnosticReport sampleReport()
    {
        return DiagnosticReport({ { u"app"_s, { { u"name"_s, u"Korvane Mesh"_s } } } }, u"log\n"_s);
    }

    test::HttpResponse answer(int status, QByteArray body)
    {
        return test::HttpResponse::withStatus(
            status, std::move(body), { { "Content-Type", "application/json" } });
    }

    class ReportFlowTest : public test::AppFixture {
    protected:
        ReportFlowTest()
            : uploader(std::make_shared<ReportUploader>(server.url(u"/r/"_s), apiKey, clock))
        {
        }

        // The flow with `collector`, and every stage it passes through.
        std::unique_ptr<ReportFlow> makeFlow(
            ReportFlow::Collector collector, std::shared_ptr<ReportUploader> with = nullptr)
        {
            // A null `with` means the fixture's uploader, so this helper cannot build a flow
            // without one; the test that needs that constructs ReportFlow directly.
            auto flow = std::make_unique<ReportFlow>(std::move(collector), with ? with : uploader);
            // The flow is also the context object, so the connection ends with it and `raw` cannot
            // dangle. One entry is recorded per signal, not per change of value, so the expected
            // lists also fix how often changed() is emitted.
            QObject::connect(flow.get(), &ReportFlow::changed, flow.get(),
                [this, raw = flow.get()] { stages.push_back(raw->stage()); });
            return flow;
        }

        static ReportFlow::Collector collecting(DiagnosticReport report)
        {
            // The lambda is not a coroutine itself: it passes a copy to give(), whose by-value
            // parameter lives in the coroutine frame. A capturing lambda that used co_return
            // directly would read its captures from the closure object, which may be gone when the
            // coroutine resumes.
            return [report]() -> QCoro::Task<DiagnosticReport> { return give(report); };
        }
        static QCoro::Task<DiagnosticReport> give(DiagnosticReport report) { co_return report; }
        static QCoro::Task<DiagnosticReport> fail()
        {
            throw Error(u"база занята"_s);
            // Never reached, but it makes this function a coroutine. Without it the exception
            // would escape from the call itself instead of being delivered through the task.
            co_return {};
        }

        // Returns void because ASSERT_TRUE needs that; a failure here leaves this helper, not the
        // calling test.
        void finish(QCoro::Task<void> task)
        {
            ASSERT_TRUE(test::runTask(std::move(task)).finished);
        }

        // Must stay above uploader: members are constructed in declaration order, and the
        // uploader's initialiser already asks the server for its URL.
        test::HttpTestServer server;
        std::shared_ptr<ReportUploader> uploader;
        std::vector<ReportStage> stages;
    };

    TEST_F(ReportFlowTest, CollectsAndSends)
    {
        server.enqueue(u"/r/v1/reports"_s, answer(201, R"({"id":"rep-7"})"));
        auto flow = makeFlow(collecting(sampleReport()));
        // The stage is collecting before collect() runs. The first entry in `stages` is a separate
        // thing: the signal that arrives once makeFlow() has connected to it.
        EXPECT_EQ(flow->stage(), ReportStage::collecting);
        finish(flow->collect());
        EXPECT_EQ(flow->report(), sampleReport());
        EXPECT_TRUE(flow->canSend());
        finish(flow->send(u"  не подключается \n"_s, u" @me "_s));
        EXPECT_EQ(flow->stage(), ReportStage::sent);
        EXPECT_EQ(flow->sentId(), u"rep-7"_s);
        EXPECT_FALSE(flow->error());
        EXPECT_EQ(stages,
            (std::vector { ReportStage::collecting, ReportStage::ready, ReportStage::sending,
                ReportStage::sent }));
        // An ASSERT, because first() below needs a non-empty list.
        ASSERT_EQ(server.requests().size(), 1);
        const QByteArray body = server.requests().first().body;
        // In a multipart body a part's content sits between the blank line after its headers and
        // the line break before the next boundary. Matching both ends shows that the spaces and
        // the newline given to send() were trimmed.
        EXPECT_TRUE(body.contains(u"\r\n\r\nне подключается\r\n"_s.toUtf8()));
        EXPECT_TRUE(body.contains("\r\n\r\n@me\r\n"));
    }

    TEST_F(ReportFlowTest, TooManyReportsKeepsTheReportForAnotherTry)
    {
        // Answers are consumed in the order they are queued: the first send gets 429, the second
        // gets 200. Together with the 201 in the test above, this shows that both success codes
        // lead to the sent stage.
        server.enqueue(u"/r/v1/reports"_s, answer(429, R"({"error":"slow"})"));
        server.enqueue(u"/r/v1/reports"_s, answer(200, R"({"id":"rep-8"})"));
        auto flow = makeFlow(collecting(sampleReport()));
        finish(flow->collect());
        finish(flow->send(u""_s, u""_s));
        EXPECT_EQ(flow->stage(), ReportStage::failed);
        EXPECT_EQ(flow->error(), u"слишком много отчётов, попробуйте позже"_s);
        EXPECT_EQ(flow->report(), sampleReport());
        EXPECT_TRUE(flow->canSend());
        finish(flow->send(u""_s, u""_s));
        EXPECT_EQ(flow->stage(), ReportStage::sent);
        EXPECT_FALSE(flow->error());
        EXPECT_EQ(flow->sentId(), u"rep-8"_s);
        // The second attempt goes from failed straight to sending; the kept report is used again
        // and nothing is collected a second time.
        EXPECT_EQ(stages,
            (std::vector { ReportStage::collecting, ReportStage::ready, ReportStage::sending,
                ReportStage::failed, ReportStage::sending, ReportStage::sent }));
    }

    TEST_F(ReportFlowTest, AFailedCollectionLeavesNothingToSend)
    {
        auto flow = makeFlow([]() -> QCoro::Task<DiagnosticReport> { return fail(); });
        finish(flow->collect());
        EXPECT_EQ(flow->stage(), ReportStage::failed);
        // The flow puts its own prefix before the text of the exception thrown in fail().
        EXPECT_EQ(flow->error(), u"не удалось собрать отчёт: база занята"_s);
        EXPECT_FALSE(flow->report());
        EXPECT_FALSE(flow->canSend());
        // With no report, send() still completes but changes nothing: the stage stays failed and
        // no request reaches the server.
        finish(flow->send(u"x"_s, u"y"_s));
        EXPECT_EQ(flow->stage(), ReportStage::failed);
        EXPECT_TRUE(server.requests().isEmpty());
    }

    TEST_F(ReportFlowTest, WithoutAServiceNothingIsSent)
    {
        auto flow = std::make_unique<ReportFlow>(collecting(sampleReport()), nullptr);
        finish(flow->collect());
        EXPECT_FALSE(flow->hasUploader());
        EXPECT_FALSE(flow->canSend());
        finish(flow->send(u"x"_s, u"y"_s));
        // Collection does not depend on the uploader, so the flow gets as far as ready, and send()
        // leaves it there.
        EXPECT_EQ(flow->stage(), ReportStage::ready);
        EXPECT_TRUE(server.requests().isEmpty());
    }

    // The provider: each visit of the screen collects afresh, and leaving it while the report is
    // on its way throws the flow away without harm.
    TEST_F(ReportFlowTest, LeavingTheScreenWhileSending)
    {
        // Done before the flow provider is first listened to, so the flow it builds uploads to the
        // test server.
        container->overrideValue(reportUploaderProvider, uploader);
        test::HttpResponse silent;
        // Keeps the answer back, so the upload stays pending and its connection stays open while
        // the flow is destroyed.
        silent.hold = true;
        server.enqueue(u"/r/v1/reports"_s, silent);

        // Declared outside the block so the test still holds the flow after the subscription has
        // ended. The block itself plays the visit: `visit` is released at its closing brace.
        std::shared_ptr<ReportFlow> first;
        {
            // Listening is enough to start the collection; collect() is not called here.
            auto visit = container->listen(reportFlowProvider, [](const auto&) {});
            first = container->read(reportFlowProvider);
            ASSERT_TRUE(test::waitUntil([&] { return first->stage() != ReportStage::collecting; }));
            // The streamed text is evaluated only when the check fails, so error() is not
            // dereferenced on the passing path.
            ASSERT_EQ(first->stage(), ReportStage::ready) << first->error()->toStdString();
            auto sending = first->send(u"comment"_s, u""_s);
            EXPECT_EQ(first->stage(), ReportStage::sending);
            // Waits for the request to arrive, so the screen is left in the middle of an upload
            // and not before it.
            ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 1; }));
        }
        // The screen closed: the provider dropped its flow; this test's copy is the last one.
        QPointer<ReportFlow> gone = first.get();
        // The QPointer turns null when the object is destroyed; polling for it leaves room for a
        // deletion that goes through the event loop.
        first.reset();
        EXPECT_TRUE(test::waitUntil([&] { return gone.isNull(); }));
        // The upload goes on without its flow until its time limit ends it.
        EXPECT_EQ(server.openConnections(), 1);
        // The uploader was built with this same clock, so advancing it reaches the limit without a
        // real wait.
        clock.advance(ReportUploader::timeLimit);
        EXPECT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }));

        auto again = container->listen(reportFlowProvider, [](const auto&) {});
        const auto second = container->read(reportFlowProvider);
        // Being back at collecting shows that this is a new flow, since the first one had already
        // reached sending.
        EXPECT_EQ(second->stage(), ReportStage::collecting);
        ASSERT_TRUE(test::waitUntil([&] { return second->stage() == ReportStage::ready; }));
    }

    TEST_F(ReportFlowTest, CollectsFromTheDatabaseRadioAndJournal)
    {
        std::shared_ptr<AppDatabase> db = database();
        resultOf(db->database().run([](Connection& connection) {
            connection.execute(u"INSERT INTO my_node (id, my_node_num, reboot_count, "
                               "firmware_version) VALUES (0, 42, 5, '2.6.1')"_s);
            // Three rows, two of them with on_radio = 1 (42 and 7), which gives nodesKnown 3 and
            // nodesOnRadio 2 below.
            connection.execute(u"INSERT INTO nodes (num, hw_model, role, on_radio) VALUES "
                               "(42, 43, 1, 1), (7, 9, 0, 1), (8, 9, 0, 0)"_s);
            // The channel with role 0 is not counted, so three rows give channels = 2.
            connection.execute(u"INSERT INTO channels (\"index\", name, role) VALUES "
                               "(0, '', 1), (1, 'b', 2), (2, '', 0)"_s);
        }));
        meshtastic::Config lora;
        lora.mutable_lora()->set_region(meshtastic::Config_LoRaConfig::RU);
        lora.mutable_lora()->set_use_preset(true);
        lora.mutable_lora()->set_modem_preset(meshtastic::Config_LoRaConfig::MEDIUM_SLOW);
        meshtastic::Config device;
        device.mutable_device()->set_role(meshtastic::Config_DeviceConfig_Role_ROUTER);
        meshtastic::Config security;
        // This text and the MQTT password below are markers: the end of the test searches the
        // report's JSON for them.
        security.mutable_security()->set_public_key("public-key-bytes");
        meshtastic::ModuleConfig mqtt;
        mqtt.mutable_mqtt()->set_password("mqtt-secret-password");
        // Stores each message as its own serialised blob under its own key. The enum values set
        // above come back in the report as names, such as MEDIUM_SLOW.
        for (const auto& [key, message] :
            std::initializer_list<std::pair<QString, const google::protobuf::Message*>> {
                { u"config.lora"_s, &lora }, { u"config.device"_s, &device },
                { u"config.security"_s, &security }, { u"module.mqtt"_s, &mqtt } })
            resultOf(
                db->storeConfigBlob(key, QByteArray::fromStdString(message->SerializeAsString())));
        resultOf(db->setSetting(MirrorConfig::enabledKey(), u"true"_s));
        resultOf(db->setSetting(MirrorConfig::addressKey(), u"mirror.example"_s));
        container->read(journalProvider)->add(JournalKind::app, u"Отчётная строка"_s);

        DiagnosticReport report;
        // storeResult() writes the task's result into `report`, which has to outlive the run.
        ASSERT_TRUE(test::runTask(test::storeResult(collectReport(*container), &report)).finished);

        const auto& sections = report.sections();
        QStringList names;
        for (const auto& [name, section] : sections)
            names << name;
        // The order matters as well as the names, because the checks below pick sections by
        // position: 1 is system, 2 is radio, 3 is node.
        EXPECT_EQ(names, (QStringList { u"app"_s, u"system"_s, u"radio"_s, u"node"_s }));
        // The id is the node number in eight hex digits: 42 is 0x2a, hence !0000002a.
        const ReportSection expectedNode {
            { u"id"_s, u"!0000002a"_s },
            { u"hwModel"_s, QVariant() }, // the radio does not vouch for its number now
            { u"firmware"_s, u"2.6.1"_s },
            { u"role"_s, u"ROUTER"_s },
            { u"region"_s, u"RU"_s },
            { u"modemPreset"_s, u"MEDIUM_SLOW"_s },
            { u"rebootCount"_s, qint64(5) },
            { u"nodesKnown"_s, qint64(3) },
            { u"nodesOnRadio"_s, qint64(2) },
            { u"channels"_s, qint64(2) },
        };
        EXPECT_EQ(sections[3].second, expectedNode);
        // No radio was connected in this test, hence the idle state, zero counters and null
        // values. The mirror appears as a flag, without the address stored above.
        const ReportSection expectedRadio {
            { u"state"_s, u"idle"_s },
            { u"target"_s, QVariant() },
            { u"attempts"_s, qint64(0) },
            { u"disconnects"_s, qint64(0) },
            { u"connectedSince"_s, QVariant() },
            { u"mirror"_s, true },
        };
        EXPECT_EQ(sections[2].second, expectedRadio);
        const ReportSection& system = sections[1].second;
        // Guards the indexing up to 4. Entries 1 and 2 are not compared, and the offset is checked
        // only by its prefix, which holds in whatever time zone the test runs.
        ASSERT_EQ(system.size(), 5);
        EXPECT_EQ(system[0], std::pair(u"platform"_s, QVariant(u"linux"_s)));
        EXPECT_EQ(system[3].second, QLocale::system().bcp47Name());
        EXPECT_EQ(system[4].first, u"utcOffset"_s);
        EXPECT_TRUE(system[4].second.toString().startsWith(u"UTC"_s));

        EXPECT_TRUE(report.log().contains(u"Отчётная строка"_s));
        // Neither the MQTT password nor anything of the security section leaves the machine.
        const QByteArray json = reportSectionsJson(sections);
        EXPECT_FALSE(json.contains("mqtt-secret-password"));
        EXPECT_FALSE(json.contains("public-key-bytes"));
        EXPECT_FALSE(report.describe().contains(u"mqtt"_s));
    }

} // namespace
} // namespace korvane
