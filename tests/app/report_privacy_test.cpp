// What a diagnostic report carries over the wire after a run that journalled every kind of
// private data the report screen promises to keep: message texts, coordinates, keys, the PSK,
// channel names and the mirror's address. The run goes through the real radio session, packet
// router and journal file; the report goes to a loopback stand-in of the report service, and
// its "info" JSON and gunzipped "journal.log.gz" are searched.

#include "app_fixture.h"

#include "app/mirror_providers.h"
#include "app/report_flow.h"
#include "core/diagnostics/report_uploader.h"
#include "core/radio/journal.h"
#include "mirror/mirror_config.h"

#include "support/form_parts.h"
#include "support/gunzip.h"
#include "support/http_test_server.h"
#include "support/reserved_port.h"

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QString privacyMessage = u"Встречаемся у старого моста"_s;
    const QString privacyNodeLogMessage = u"ключ под ковриком"_s;
    const QString privacyChannel = u"ТайныйКанал"_s;
    // Sixteen bytes with no repeats, searched for later both as hex and as base64.
    const QByteArray privacyPsk = QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90");
    const QByteArray privacyPrivateKey(32, '\x6b');
    const QByteArray privacyPublicKey(32, '\x5c');

    // Builds a broadcast packet, as if heard from `from`, with an already decoded payload. It
    // travels on channel 1, the one the test renames to privacyChannel, so journalling the packet
    // brings the secret name into play. The payload is copied with its length, so zero bytes in a
    // serialised message survive.
    meshtastic::FromRadio privacyPacket(quint32 from, meshtastic::PortNum port, QByteArray payload)
    {
        meshtastic::FromRadio message;
        meshtastic::MeshPacket* packet = message.mutable_packet();
        packet->set_id(from ^ 0x55aa);
        packet->set_from(from);
        packet->set_to(0xffffffff);
        packet->set_channel(1);
        packet->mutable_decoded()->set_portnum(port);
        packet->mutable_decoded()->set_payload(payload.toStdString());
        return message;
    }

    class ReportPrivacyTest : public test::AppFixture {
    protected:
        ReportPrivacyTest()
        {
            // Set before makeContainer(), so that the container is built with this flag in effect.
            realWriter = true;
            makeContainer();
        }
    };

    // Plants known secrets in the fake node, the packets and the settings, lets the app journal
    // them, then uploads a report and searches what the server received. The node and the mirror
    // settings are filled in before connectToRadio(), so the secrets are in place when the session
    // starts.
    TEST_F(ReportPrivacyTest, NothingPrivateLeavesWithTheReport)
    {
        test::FakeRadio radio;
        test::FakeNode& node = radio.node();
        node.addNeighbours(2);
        // Iterates by reference because the node's own channels are changed. Each channel gets the
        // PSK, while the secret name goes to index 1, the channel used by privacyPacket().
        for (meshtastic::Channel& channel : node.channels) {
            channel.mutable_settings()->set_psk(privacyPsk.toStdString());
            if (channel.index() == 1)
                channel.mutable_settings()->set_name(privacyChannel.toStdString());
        }
        meshtastic::Config security;
        security.mutable_security()->set_private_key(privacyPrivateKey.toStdString());
        security.mutable_security()->set_public_key(privacyPublicKey.toStdString());
        node.configs << security;
        const meshtastic::Position& heard = node.nodes.last().position();
        // The protocol stores degrees as integers scaled by 1e7. A latitude_i of 557558000, for
        // example, becomes "55.7558" with four decimals. Both the integer and this text are
        // searched for at the end.
        const QString latitude = QString::number(heard.latitude_i() / 1e7, 'f', 4);
        const QString longitude = QString::number(heard.longitude_i() / 1e7, 'f', 4);

        // The mirror on, at an address nothing answers on.
        const test::ReservedPort closed;
        // Zero would mean that no port was reserved. `closed` stays in scope to the end of the
        // test, so the reservation lasts as long as the mirror may try to connect.
        ASSERT_NE(closed.port(), 0);
        const QString mirrorAddress = u"127.0.0.1:%1"_s.arg(closed.port());
        test::resultOf(database()->setSetting(MirrorConfig::addressKey(), mirrorAddress));
        test::resultOf(database()->setSetting(MirrorConfig::enabledKey(), u"true"_s));

        connectToRadio(radio);
        const quint32 from = node.nodes.last().num();
        radio.send(privacyPacket(from, meshtastic::TEXT_MESSAGE_APP, privacyMessage.toUtf8()));
        meshtastic::Position position;
        // Repeats the coordinates the node already reported, so the latitude and longitude strings
        // above describe this packet too.
        position.set_latitude_i(heard.latitude_i());
        position.set_longitude_i(heard.longitude_i());
        radio.send(privacyPacket(from, meshtastic::POSITION_APP,
            QByteArray::fromStdString(position.SerializeAsString())));
        meshtastic::FromRadio log;
        // Imitates a log line from the node itself, with message text and coordinates inside free
        // text instead of separate fields. The sender is written in base 16, after the literal 0x.
        log.mutable_log_record()->set_message(
            u"[Router] Received text msg=%1 from=0x%2 lat=%3 lon=%4"_s.arg(privacyNodeLogMessage)
                .arg(from, 0, 16)
                .arg(latitude, longitude)
                .toStdString());
        log.mutable_log_record()->set_level(meshtastic::LogRecord::INFO);
        radio.send(log);
        // Read for its effect, not its value: the mirror has to be running for its address to have
        // a chance to enter the journal.
        container->read(mirrorRealtimeProvider);
        const std::shared_ptr<Journal> journal = container->read(journalProvider);
        // The log record was sent last, so waiting for its text also gives the two packets before
        // it time to be journalled.
        ASSERT_TRUE(test::waitUntil(
            [&] { return journalTexts().join(u'\n').contains(privacyNodeLogMessage); }));
        // The screen's journal holds what the file must not: the run really journalled them.
        const QString screen = journalTexts().join(u'\n');
        EXPECT_TRUE(screen.contains(privacyMessage));
        EXPECT_TRUE(screen.contains(privacyChannel));
        EXPECT_TRUE(screen.contains(latitude));

        DiagnosticReport report;
        ASSERT_TRUE(test::runTask(test::storeResult(collectReport(*container), &report)).finished);
        test::HttpTestServer server;
        server.route(u"/r/v1/reports"_s,
            test::HttpResponse::withStatus(
                201, R"({"id":"P-1"})", { { "Content-Type", "application/json" } }));
        ReportUploader uploader(server.url(u"/r/"_s), u"privacy-key"_s, clock);
        QString id;
        ASSERT_TRUE(test::runTask(
            test::storeResult(
                uploader.send(QString(), QString(), report.sections(), report.log()), &id))
                        .finished);
        // Confirms that the server's answer was parsed, so the request examined below belongs to
        // an upload that completed.
        ASSERT_EQ(id, u"P-1"_s);

        ASSERT_EQ(server.requests().size(), 1);
        const test::HttpRequestRecord& request = server.requests().first();
        const QList<test::FormPart> parts
            = test::formParts(request.header("Content-Type"), request.body);
        const std::optional<QByteArray> info = test::formPart(parts, "info");
        const std::optional<QByteArray> gzipped = test::formPart(parts, "log");
        // Both parts must be present before they are dereferenced; a renamed part stops the test
        // here instead of leaving nothing to search.
        ASSERT_TRUE(info && gzipped);
        const std::optional<QByteArray> journalFile = test::gunzip(*gzipped);
        ASSERT_TRUE(journalFile);
        const QString file = QString::fromUtf8(*journalFile);
        // Shows that the lines about the packet and the node's log are in the file and only their
        // private pieces are missing. An empty journal would otherwise pass the search below.
        ASSERT_TRUE(file.contains(u"TEXT_MESSAGE_APP"_s)) << file.toStdString();
        ASSERT_TRUE(file.contains(u"[Router]"_s));

        const QString sent = QString::fromUtf8(*info) + u'\n' + file;
        // Lists the forms in which a secret could surface: plain text, coordinates as degrees and
        // as raw integers, and key bytes as base64. The PSK is also looked for as hex.
        const QString secrets[] = {
            privacyMessage,
            privacyNodeLogMessage,
            privacyChannel,
            latitude,
            longitude,
            QString::number(heard.latitude_i()),
            QString::number(heard.longitude_i()),
            QString::fromLatin1(privacyPsk.toBase64()),
            QString::fromLatin1(privacyPsk.toHex()),
            QString::fromLatin1(privacyPrivateKey.toBase64()),
            QString::fromLatin1(privacyPublicKey.toBase64()),
            mirrorAddress,
        };
        for (const QString& secret : secrets) {
            SCOPED_TRACE(secret.toStdString());
            // Ignoring case also catches hex written in capitals. EXPECT lets the loop go on, so
            // one run names each secret that leaked.
            EXPECT_FALSE(sent.contains(secret, Qt::CaseInsensitive));
        }
    }

    // A mirror feed's line names the address only on screen: socket errors carry the host.
    TEST(ReportPrivacyMirrorTest, FeedLinesLoseTheMirrorAddressInTheFile)
    {
        // The cases cover a bare host inside a socket error, the complete address, and a line with
        // neither, which must stay unchanged. In the second case one ellipsis replaces the whole
        // URL: hiding just the host would leave the scheme, port and path behind.
        const QUrl feed(u"wss://mirror.example.org:8443/api/v1/ws"_s);
        const struct {
            QString text;
            QString file;
        } cases[] = {
            { u"Зеркало: соединение закрыто (Host mirror.example.org not found)"_s,
                u"Зеркало: соединение закрыто (Host … not found)"_s },
            { u"Зеркало: wss://mirror.example.org:8443/api/v1/ws недоступен"_s,
                u"Зеркало: … недоступен"_s },
            { u"Зеркало: подключено"_s, u"Зеркало: подключено"_s },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(mirrorFeedFileText(c.text, feed), c.file);
        }
    }

} // namespace
} // namespace korvane
