#include "core/images/image_uploader.h"

#include "core/async/virtual_clock.h"
#include "core/images/image_error.h"

#include "support/image_service_stand_in.h"
#include "support/task_runner.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    // The key pairs of RFC 7748, section 6.1: the node is Alice, the service is Bob.
    const QByteArray nodePrivate
        = QByteArray::fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray nodePublic
        = QByteArray::fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    const QByteArray servicePrivate
        = QByteArray::fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const QByteArray servicePublic
        = QByteArray::fromHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    // Goes into the key derivation next to the two keys. The fixture gives the same label to the
    // service and to the uploader, since differing labels would yield differing keys and every
    // signature would be refused.
    const QByteArray label = "korvane-image-test-v1!";
    const QString nodeId = u"!a1b2c3d4"_s;

    // What a failed operation raised: its detail and code; "<ok>" when it did not fail.
    struct Failure {
        QString detail = u"<ok>"_s;
        // Empty when there is no error code to pass on, as after a timeout or an answer that isn't
        // the expected JSON.
        std::optional<QString> code;
    };

    // Awaits the task and writes an ImageError to *out instead of letting it escape. Other
    // exceptions pass through, so run() can report them as unexpected. The task is taken by value
    // to live in the coroutine's frame; the caller keeps *out alive until the end.
    QCoro::Task<void> capture(QCoro::Task<void> task, Failure* out)
    {
        try {
            co_await std::move(task);
        } catch (const ImageError& error) {
            *out = Failure { error.detail(), error.error() };
        }
    }

    // Stores the result and so turns an upload into a Task<void>, which capture() can wrap. If the
    // upload throws, the assignment isn't reached and *out keeps its old value.
    QCoro::Task<void> dropResult(QCoro::Task<UploadedImage> task, UploadedImage* out)
    {
        *out = co_await std::move(task);
    }

    TEST(ImageSigningTest, KnownVectors)
    {
        EXPECT_EQ(ImageUploader::sharedSecret(nodePrivate, servicePublic).toHex(),
            "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
        // Either side combines its own private key with the other's public key, and both must
        // arrive at the same secret; without that the service couldn't check a signature.
        EXPECT_EQ(ImageUploader::sharedSecret(servicePrivate, nodePublic),
            ImageUploader::sharedSecret(nodePrivate, servicePublic));
        // RFC 5869 test case 3 (empty salt and info); 32 bytes are the start of its 42.
        EXPECT_EQ(ImageUploader::hkdfSha256(QByteArray(22, '\x0b'), {}, 32).toHex(),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
        // RFC 4231 test case 2.
        EXPECT_EQ(ImageUploader::hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
        // The hash enters the signature as lower-case hex text, so the case of the digits is part
        // of the result.
        EXPECT_EQ(ImageUploader::hex(ImageUploader::sha256("abc")),
            u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);

        // The whole chain, worked out apart with a general-purpose HMAC implementation.
        const QByteArray key = ImageUploader::hmacKey(nodePrivate, servicePublic, label);
        EXPECT_EQ(key.toHex(), "6216c917094c95f8434f93673052854f2983487d56281c9c666c3f09943525a0");
        // The node id, time and body hash are all fixed here, because a change in any of them
        // changes the signature.
        EXPECT_EQ(ImageUploader::sign(
                      key, nodeId, 1700000000, ImageUploader::hex(ImageUploader::sha256("abc"))),
            u"d2ad78a1894cb0a811ee9c7095b39f76a20696db34dba9a2ed77abe638fb07bb"_s);
    }

    TEST(ImageSigningTest, BadKeysFailWithoutNamingThem)
    {
        // The first three pairs are wrong in length: 31 bytes, 33 bytes and none. They must be
        // refused before the key agreement, which works on exactly 32 bytes from each side.
        const std::array<std::pair<QByteArray, QByteArray>, 4> cases { {
            { nodePrivate.left(31), servicePublic },
            { nodePrivate, servicePublic + "x" },
            { QByteArray(), servicePublic },
            // A public key of low order gives the all-zero secret, which would sign for anyone.
            { nodePrivate, QByteArray(32, '\0') },
        } };
        for (const auto& [privateKey, publicKey] : cases) {
            SCOPED_TRACE(privateKey.toHex().toStdString() + " " + publicKey.toHex().toStdString());
            try {
                ImageUploader::hmacKey(privateKey, publicKey, label);
                // Reached only when hmacKey returned normally, which for these keys is the
                // failure.
                ADD_FAILURE() << "no error";
            } catch (const ImageError& error) {
                // One general text for all the bad keys, so the message doesn't reveal which key
                // was wrong or what was in it.
                EXPECT_EQ(error.detail(), u"Не удалось подписать запрос к сервису картинок"_s);
                // An empty string is contained in every string, so without this condition the
                // check would fail for the empty key.
                if (!privateKey.isEmpty())
                    EXPECT_FALSE(error.detail().contains(QString::fromLatin1(privateKey.toHex())));
            }
        }
    }

    class ImageUploaderTest : public ::testing::Test {
    protected:
        ImageUploaderTest()
            : service(servicePrivate, label)
            , uploader(service.baseUrl(), service.publicKey(), label, clock)
        {
            // The service needs the node's public key before the first upload: it derives the HMAC
            // key from it, and a node it doesn't know would be turned away.
            service.knowNode(nodeId, nodePublic);
        }

        void SetUp() override { ASSERT_TRUE(service.server.isListening()); }

        // Runs a task to completion and returns what it raised as an ImageError. Since capture()
        // absorbs those, an error left in the outcome is of some other kind and fails the test.
        Failure run(QCoro::Task<void> task)
        {
            Failure failure;
            const test::TaskOutcome outcome = test::runTask(capture(std::move(task), &failure));
            EXPECT_TRUE(outcome.finished);
            EXPECT_FALSE(outcome.error) << test::errorText(outcome).toStdString();
            return failure;
        }

        // Uploads as the usual node. The image is filled in only on success, so tests that go on
        // to use it check the returned detail first.
        Failure upload(QByteArray bytes, UploadedImage* image)
        {
            return run(dropResult(uploader.upload(std::move(bytes), nodeId, nodePrivate), image));
        }

        // The names of the request's headers that start with "X-", in the order sent.
        static QList<QByteArray> signatureHeaderOrder(const test::HttpRequestRecord& request)
        {
            QList<QByteArray> names;
            for (const auto& [name, value] : request.headers) {
                // Lower case serves just for the match; the name is appended as it was sent, so
                // the test sees its exact spelling as well as its place.
                if (name.toLower().startsWith("x-"))
                    names.append(name);
            }
            return names;
        }

        // The order of these members matters: the uploader is built from the clock and from the
        // service's address and key, so both must be declared, and thus constructed, before it.
        VirtualClock clock;
        test::ImageServiceStandIn service;
        ImageUploader uploader;
    };

    TEST_F(ImageUploaderTest, UploadsSignedOverTheExactBytes)
    {
        // Bytes that are not text: every byte value, and a zero in the middle.
        QByteArray picture;
        // Four rounds of 0 to 255, with zero bytes at 0, 256, 512 and 768. Code that treated the
        // picture as a C string would stop at the first byte.
        for (int i = 0; i < 1024; ++i)
            picture += char(i % 256);
        UploadedImage image;
        // Upper case in, lower case signed and sent.
        const Failure failure
            = run(dropResult(uploader.upload(picture, u"!A1B2C3D4"_s, nodePrivate), &image));
        ASSERT_EQ(failure.detail, u"<ok>"_s);
        EXPECT_TRUE(service.refusals.isEmpty());

        ASSERT_EQ(service.server.requests().size(), 1);
        const test::HttpRequestRecord& request = service.server.requests().first();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/img/api/v1/upload");
        EXPECT_EQ(request.body, picture);
        EXPECT_EQ(signatureHeaderOrder(request),
            (QList<QByteArray> { "X-Node", "X-Ts", "X-Sha256", "X-Sig" }));
        EXPECT_EQ(request.header("X-Node"), "!a1b2c3d4");
        // The time comes from the injected clock, which stands still here, so it can be compared
        // exactly.
        EXPECT_EQ(request.header("X-Ts"), QByteArray::number(clock.now().toSecsSinceEpoch()));
        EXPECT_EQ(request.header("X-Sha256"), ImageUploader::sha256(picture).toHex());
        // HMAC-SHA256 gives 32 bytes, hence 64 hex digits.
        EXPECT_EQ(request.header("X-Sig").size(), 64);
        EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");

        EXPECT_EQ(image.id, u"img0001"_s);
        EXPECT_EQ(image.url, u"https://img.example/img0001"_s);
        EXPECT_EQ(image.deleteToken, u"token-img0001"_s);
        EXPECT_EQ(image.expiresAt, QDateTime(QDate(2026, 1, 31), QTime(12, 0), Qt::UTC));
    }

    TEST_F(ImageUploaderTest, SignatureOfAnotherKeyIsRefused)
    {
        // Registers this node with a public key that doesn't belong to nodePrivate. The service
        // therefore derives another HMAC key and the signature can't match, while the request is
        // otherwise well formed.
        service.knowNode(u"!00000001"_s, test::ImageServiceStandIn::publicKeyOf(servicePrivate));
        UploadedImage image;
        const Failure failure
            = run(dropResult(uploader.upload("x", u"!00000001"_s, nodePrivate), &image));
        EXPECT_EQ(failure.detail, u"Подпись не принята — ключ ноды изменился? Попробуйте позже"_s);
        EXPECT_EQ(failure.code, u"bad_signature"_s);
    }

    TEST_F(ImageUploaderTest, ReportsWithTheReasonSigned)
    {
        UploadedImage image;
        // The report needs an image the service knows, so one is uploaded first; clearing the
        // requests afterwards makes the report the first on record.
        ASSERT_EQ(upload("picture", &image).detail, u"<ok>"_s);
        service.server.clearRequests();

        const QString reason = u"Спам \"и\" реклама"_s;
        ASSERT_EQ(run(uploader.report(image.id, reason, nodeId, nodePrivate)).detail, u"<ok>"_s);
        EXPECT_TRUE(service.refusals.isEmpty());
        ASSERT_EQ(service.server.requests().size(), 1);
        const test::HttpRequestRecord& request = service.server.requests().first();
        EXPECT_EQ(request.target, "/img/api/v1/img0001/report");
        // Quotes inside the reason must be escaped, and Cyrillic goes out as plain UTF-8. The body
        // is compared byte for byte because the signature covers its hash.
        EXPECT_EQ(request.body, u"{\"reason\":\"Спам \\\"и\\\" реклама\"}"_s.toUtf8());
        EXPECT_EQ(
            QJsonDocument::fromJson(request.body).object().keys(), QStringList { u"reason"_s });
        // The hash is recomputed from the body as received. Serialising the JSON once for the hash
        // and again for sending would risk two different byte strings.
        EXPECT_EQ(request.header("X-Sha256"), ImageUploader::sha256(request.body).toHex());
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }

    TEST_F(ImageUploaderTest, DeletesWithTheTokenAndTakesGoneAsDone)
    {
        UploadedImage image;
        ASSERT_EQ(upload("picture", &image).detail, u"<ok>"_s);
        service.server.clearRequests();

        ASSERT_EQ(run(uploader.remove(image.id, image.deleteToken)).detail, u"<ok>"_s);
        EXPECT_TRUE(service.images.isEmpty());
        // Already gone: 404, still done.
        ASSERT_EQ(run(uploader.remove(image.id, image.deleteToken)).detail, u"<ok>"_s);

        // The second removal did go out and got its answer from the service, so treating 404 as
        // done is a judgement on the reply and not a local shortcut.
        ASSERT_EQ(service.server.requests().size(), 2);
        const test::HttpRequestRecord& request = service.server.requests().first();
        EXPECT_EQ(request.method, "DELETE");
        EXPECT_EQ(request.target, "/img/api/v1/img0001");
        EXPECT_EQ(request.header("X-Delete-Token"), "token-img0001");
        // A deletion is authorised by the token from the upload alone, and so needs neither node
        // id nor private key.
        EXPECT_FALSE(request.hasHeader("X-Sig"));
        EXPECT_FALSE(request.hasHeader("X-Node"));
    }

    TEST_F(ImageUploaderTest, IdsFromLinksNeverLeaveTheirSegment)
    {
        // Each id would change the address if pasted in: climb out of the path, add a segment, or
        // start a query or fragment. "%2e%2e" is ".." once decoded. The last one holds only
        // permitted letters and fails by its length of 65.
        const std::array ids { u"../upload"_s, u"a?b=1"_s, u"a/b"_s, u".."_s, u""_s, u"a#b"_s,
            u"%2e%2e"_s, u"a b"_s, u"картинка"_s, QString(65, u'a') };
        for (const QString& id : ids) {
            SCOPED_TRACE(id.toStdString());
            EXPECT_EQ(run(uploader.remove(id, u"t"_s)).detail, u"Неверный адрес картинки"_s);
            EXPECT_EQ(run(uploader.report(id, u"r"_s, nodeId, nodePrivate)).detail,
                u"Неверный адрес картинки"_s);
        }
        // The ids are refused before anything is sent, so the service sees no request from either
        // operation.
        EXPECT_TRUE(service.server.requests().isEmpty());
        // Letters of both cases, digits, underscore and hyphen are allowed. The path is relative
        // and is appended to the service's base address.
        EXPECT_EQ(ImageUploader::imagePath(u"Ab3_dE-9"_s), u"api/v1/Ab3_dE-9"_s);
    }

    // A queued answer and the failure it must turn into; the code is empty where the body offers
    // no usable one.
    struct ErrorCase {
        int status;
        QByteArray body;
        QString detail;
        std::optional<QString> code;
    };

    TEST_F(ImageUploaderTest, TurnsRefusalsIntoTexts)
    {
        // A known code has its own text, and the service's detail ("who?") is passed over. An
        // unknown code shows the detail if that is a string, otherwise the status. If the error
        // member isn't a string, there is no code and the detail is ignored too. Success is 201
        // alone: a 200 with an id still fails, and so does a 201 whose object lacks a member, here
        // the expiry time.
        const std::array cases {
            ErrorCase { 429, R"({"error":"rate_limited"})", u"Слишком часто, попробуйте позже"_s,
                u"rate_limited"_s },
            ErrorCase { 403, R"({"error":"node_unknown","detail":"who?"})",
                u"Сервис пока не знает вашу ноду: она должна появиться на карте зеркала"_s,
                u"node_unknown"_s },
            ErrorCase { 400, R"({"error":"shiny_new","detail":"Новая причина"})",
                u"Новая причина"_s, u"shiny_new"_s },
            ErrorCase { 400, R"({"error":"shiny_new","detail":5})", u"сервер ответил 400"_s,
                u"shiny_new"_s },
            ErrorCase {
                400, R"({"error":5,"detail":"ignored"})", u"сервер ответил 400"_s, std::nullopt },
            ErrorCase { 500, "Internal Server Error", u"сервер ответил 500"_s, std::nullopt },
            ErrorCase {
                413, R"({"error":"too_large"})", u"Картинка слишком большая"_s, u"too_large"_s },
            ErrorCase { 200, R"({"id":"x"})", u"сервер ответил 200"_s, std::nullopt },
            // A 201 that is not the expected object.
            ErrorCase {
                201, "Created", u"Сервис картинок прислал непонятный ответ"_s, std::nullopt },
            ErrorCase { 201, R"({"id":"a","url":"u","delete_token":"t"})",
                u"Сервис картинок прислал непонятный ответ"_s, std::nullopt },
        };
        for (const ErrorCase& c : cases) {
            SCOPED_TRACE(c.body.toStdString());
            service.server.enqueue(
                u"/img/api/v1/upload"_s, test::HttpResponse::withStatus(c.status, c.body));
            UploadedImage image;
            const Failure failure = upload("x", &image);
            EXPECT_EQ(failure.detail, c.detail);
            EXPECT_EQ(failure.code, c.code);
        }
    }

    TEST_F(ImageUploaderTest, GivesUpAfterNinetySeconds)
    {
        test::HttpResponse silent;
        // The server takes the request and holds back its answer, so nothing but the time limit
        // can end the upload.
        silent.hold = true;
        service.server.enqueue(u"/img/api/v1/upload"_s, silent);
        // Declared before the task that writes to them through pointers, so they are destroyed
        // after it.
        Failure failure;
        UploadedImage image;
        auto outcome = test::startTask(
            capture(dropResult(uploader.upload("x", nodeId, nodePrivate), &image), &failure));
        // The clock may move only once the request has arrived; by then the exchange is under way
        // and its limit is being counted.
        ASSERT_TRUE(test::waitUntil([&] { return service.server.requestCount() == 1; }));
        // The limit's timer is still waiting, due in a millisecond: it has not run out early.
        clock.advance(ImageUploader::timeLimit - 1ms);
        EXPECT_EQ(clock.nextTimerIn(), 1ms);
        EXPECT_FALSE(outcome->finished);
        clock.advance(1ms);
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(failure.detail, u"Сервис картинок не отвечает — проверьте интернет"_s);
        // No answer came, so there is no code from the service to pass on, only the text.
        EXPECT_FALSE(failure.code);
    }

} // namespace
} // namespace korvane
