#include "app_fixture.h"

#include "app/image_uploads.h"
#include "core/images/image_error.h"
#include "core/images/image_uploader.h"
#include "data/settings/private_key_vault.h"

#include "support/fake_secure_store.h"
#include "support/image_service_stand_in.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::resultOf;

    const QByteArray nodePrivate = QByteArray(32, '\x11');
    const QByteArray servicePrivate = QByteArray(32, '\x22');
    const QByteArray label = "korvane-image-test-v1!";
    const QString nodeId = u"!0000002a"_s;
    // Generous, for runs under valgrind; a passing run takes milliseconds.
    constexpr auto waitLimit = 60s;

    // The outcome of an operation: "<ok>" or the text of what it raised.
    template <class T> QCoro::Task<void> outcomeOf(QCoro::Task<T> task, QString* text, T* out)
    {
        // Only Error turns into text; another exception leaves the coroutine. On failure *out
        // keeps its former value, so the text has to be checked first. Both pointers are written
        // when the task ends, so what they point to must live that long.
        try {
            *out = co_await std::move(task);
            *text = u"<ok>"_s;
        } catch (const Error& error) {
            *text = error.message();
        }
    }
    // Awaiting a void task yields nothing to store, so remove and report need this overload.
    QCoro::Task<void> outcomeOf(QCoro::Task<void> task, QString* text)
    {
        try {
            co_await std::move(task);
            *text = u"<ok>"_s;
        } catch (const Error& error) {
            *text = error.message();
        }
    }

    class ImageUploadsTest : public test::AppFixture {
    protected:
        // The service comes first because the uploader takes its address and public key from it,
        // and the uploads in turn take the uploader. The members are declared in that order too,
        // so uploads is destroyed before the objects it works with.
        ImageUploadsTest()
            : service(servicePrivate, label)
        {
            service.knowNode(nodeId, test::ImageServiceStandIn::publicKeyOf(nodePrivate));
            uploader = std::make_shared<ImageUploader>(
                service.baseUrl(), service.publicKey(), label, clock);
            // The lambda is no coroutine itself: it passes this as an argument to a static one,
            // whose frame keeps the pointer without depending on the closure. The identity is read
            // when the coroutine runs, so a test may change it between calls.
            uploads = std::make_unique<ImageUploads>(
                uploader, appDb(),
                [this]() -> QCoro::Task<std::optional<ImageIdentity>> { return identify(this); },
                clock);
        }

        static QCoro::Task<std::optional<ImageIdentity>> identify(ImageUploadsTest* self)
        {
            // With the default delay of zero the identity comes at once, without a timer; a longer
            // delay ends only when the test advances the clock.
            if (self->identityDelay > 0ms)
                co_await self->clock.sleep(self->identityDelay);
            // A copy: QCoro moves from an lvalue handed to co_return.
            std::optional<ImageIdentity> copy = self->identity;
            co_return copy;
        }

        // Returns "<ok>" or the error's text; the finished check tells a stalled upload from one
        // that failed. Tests that need only the text leave image null, and the result goes into a
        // local.
        QString upload(QByteArray bytes, UploadedImage* image = nullptr)
        {
            QString text;
            UploadedImage ignored;
            const auto outcome = test::runTask(
                outcomeOf(uploads->upload(std::move(bytes)), &text, image ? image : &ignored),
                waitLimit);
            EXPECT_TRUE(outcome.finished);
            return text;
        }

        // A picture that is not in the record is an empty result, not an error, so the text must
        // be "<ok>" either way.
        std::optional<UploadedImage> own(const QString& id)
        {
            QString text;
            std::optional<UploadedImage> found;
            test::runTask(outcomeOf(uploads->own(id), &text, &found), waitLimit);
            EXPECT_EQ(text, u"<ok>"_s);
            return found;
        }

        QString run(QCoro::Task<void> task)
        {
            QString text;
            EXPECT_TRUE(test::runTask(outcomeOf(std::move(task), &text), waitLimit).finished);
            return text;
        }

        // The raw stored text. It is empty as an optional until something has been saved, which
        // differs from the "[]" left after the last picture is removed.
        std::optional<QString> record()
        {
            return resultOf(appDb()->getSetting(ImageUploads::recordKey()));
        }
        // Keeps the order of the stored array, on which some tests rely.
        QStringList recordIds()
        {
            QStringList ids;
            for (const UploadedImage& image : ImageUploads::parseRecord(record()))
                ids << image.id;
            return ids;
        }

        test::ImageServiceStandIn service;
        std::shared_ptr<ImageUploader> uploader;
        std::optional<ImageIdentity> identity = ImageIdentity { nodeId, nodePrivate };
        std::chrono::milliseconds identityDelay { 0 };
        std::unique_ptr<ImageUploads> uploads;
    };

    TEST_F(ImageUploadsTest, UploadsRecordsAndFindsOwnPictures)
    {
        UploadedImage image;
        ASSERT_EQ(upload("picture", &image), u"<ok>"_s);
        EXPECT_TRUE(service.refusals.isEmpty());
        EXPECT_EQ(image.id, u"img0001"_s);
        // Compared as exact text, so the compact form, the alphabetical order of the keys and the
        // UTC time with its Z all count.
        EXPECT_EQ(record(),
            uR"([{"delete_token":"token-img0001","expires_at":"2026-01-31T12:00:00Z",)"
            uR"("id":"img0001","url":"https://img.example/img0001"}])"_s);
        EXPECT_EQ(own(u"img0001"_s), image);
        EXPECT_FALSE(own(u"img0002"_s));

        ASSERT_EQ(run(uploads->remove(image)), u"<ok>"_s);
        EXPECT_EQ(record(), u"[]"_s);
        EXPECT_FALSE(own(u"img0001"_s));
    }

    TEST_F(ImageUploadsTest, TenMebibytesAndNotOneByteMore)
    {
        ASSERT_EQ(upload(QByteArray(ImageUploads::maxImageBytes, 'p')), u"<ok>"_s);
        EXPECT_EQ(service.server.requests().last().body.size(), ImageUploads::maxImageBytes);
        // Forgetting the accepted request lets the empty list below prove that the picture one
        // byte over the limit was refused before anything was sent.
        service.server.clearRequests();
        EXPECT_EQ(
            upload(QByteArray(ImageUploads::maxImageBytes + 1, 'p')), u"Картинка больше 10 МБ"_s);
        EXPECT_TRUE(service.server.requests().isEmpty());
    }

    TEST_F(ImageUploadsTest, WithoutTheOwnKeyNothingIsSent)
    {
        // No identity at all, a key one byte short of its 32, and an empty key: each must end in
        // the same text, for uploads and reports alike.
        const std::array<std::optional<ImageIdentity>, 3> identities {
            std::nullopt,
            ImageIdentity { nodeId, nodePrivate.left(31) },
            ImageIdentity { nodeId, QByteArray() },
        };
        for (const auto& who : identities) {
            identity = who;
            EXPECT_EQ(upload("picture"), u"Нет ключа ноды — подключитесь к своей ноде"_s);
            EXPECT_EQ(run(uploads->report(u"img0001"_s, u"спам"_s)),
                u"Нет ключа ноды — подключитесь к своей ноде"_s);
        }
        EXPECT_TRUE(service.server.requests().isEmpty());
    }

    TEST_F(ImageUploadsTest, ReportsSomebodysPicture)
    {
        ASSERT_EQ(upload("picture"), u"<ok>"_s);
        EXPECT_EQ(run(uploads->report(u"img0001"_s, u"спам"_s)), u"<ok>"_s);
        EXPECT_EQ(service.server.requests().last().target, "/img/api/v1/img0001/report");
        // The id becomes a part of the request path. Put in as it stands, this one would give
        // /img/api/v1/../upload/report, which resolves to /img/api/upload/report, so it is refused
        // with a text of its own.
        EXPECT_EQ(run(uploads->report(u"../upload"_s, u"спам"_s)), u"Неверный адрес картинки"_s);
    }

    TEST_F(ImageUploadsTest, ExpiredUploadsDropOutAtTheNextSave)
    {
        service.setExpiry(clock.now().addSecs(3600));
        ASSERT_EQ(upload("first"), u"<ok>"_s);
        // Lands exactly on the first picture's expiry, 3600 s after its upload: a picture counts
        // as expired from that very moment. The second upload's save is what drops it from the
        // record.
        clock.advance(3600s);
        service.setExpiry(clock.now().addDays(30));
        ASSERT_EQ(upload("second"), u"<ok>"_s);
        EXPECT_EQ(recordIds(), QStringList { u"img0002"_s });
        EXPECT_FALSE(own(u"img0001"_s));
    }

    TEST_F(ImageUploadsTest, UnreadableRecordsAndElements)
    {
        // Its expiry must lie ahead of the test clock, or the save after the upload would drop it
        // as expired.
        const QString good = uR"({"id":"keep","url":"u","delete_token":"t",)"
                             uR"("expires_at":"2026-03-01T00:00:00Z"})"_s;
        // Text that is no JSON array reads as an empty record. Within an array only the bad
        // elements are lost, such as a number, an object with missing fields or an unreadable
        // date, and the good one after them stays.
        const struct {
            QString stored;
            QStringList kept;
        } cases[] = {
            { u"not json"_s, {} },
            { u"{\"id\":\"x\"}"_s, {} },
            { u"[1, \"text\", {\"id\":\"nothing else\"}, "_s + good + u"]"_s, { u"keep"_s } },
            { u"[{\"id\":\"k\",\"url\":\"u\",\"delete_token\":\"t\",\"expires_at\":\"no\"}, "_s
                    + good + u"]"_s,
                { u"keep"_s } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.stored.toStdString());
            // Overwrites what the previous round left, so the counts start afresh: a record that
            // keeps one element holds two after the upload, and one that keeps none holds one.
            resultOf(appDb()->setSetting(ImageUploads::recordKey(), c.stored));
            EXPECT_EQ(recordIds(), c.kept);
            ASSERT_EQ(upload("picture"), u"<ok>"_s);
            // The next save writes a valid array: what could be read, then the new upload.
            const QStringList ids = recordIds();
            ASSERT_EQ(ids.size(), c.kept.size() + 1);
            EXPECT_EQ(ids.mid(0, c.kept.size()), c.kept);
            EXPECT_TRUE(QJsonDocument::fromJson(record()->toUtf8()).isArray());
        }
    }

    // All four uploads are started before any is waited for, and each has to add its element to
    // the same setting. A save based on an outdated copy of the array would lose another upload's
    // delete token.
    TEST_F(ImageUploadsTest, UploadsEndingTogetherKeepEveryToken)
    {
        std::array<QString, 4> texts;
        std::array<UploadedImage, 4> images;
        std::vector<std::shared_ptr<test::TaskOutcome>> outcomes;
        for (int i = 0; i < 4; ++i) {
            outcomes.push_back(test::startTask(
                outcomeOf(uploads->upload(QByteArray(100, char('a' + i))), &texts[i], &images[i])));
        }
        ASSERT_TRUE(test::waitUntil([&] {
            return std::all_of(
                outcomes.begin(), outcomes.end(), [](const auto& o) { return o->finished; });
        }));
        for (const QString& text : texts)
            EXPECT_EQ(text, u"<ok>"_s);
        QStringList ids = recordIds();
        // The order in which the uploads end is not fixed, so only the set of ids is compared.
        ids.sort();
        EXPECT_EQ(ids, (QStringList { u"img0001"_s, u"img0002"_s, u"img0003"_s, u"img0004"_s }));
    }

    TEST_F(ImageUploadsTest, AFailedDeleteKeepsTheRecord)
    {
        UploadedImage image;
        ASSERT_EQ(upload("picture", &image), u"<ok>"_s);
        // The queued answer makes the delete fail. The element must survive, since it holds the
        // token that another attempt needs; the error names the status and not the body.
        service.server.enqueue(
            u"/img/api/v1/img0001"_s, test::HttpResponse::withStatus(500, "oops"));
        EXPECT_EQ(run(uploads->remove(image)), u"сервер ответил 500"_s);
        EXPECT_EQ(recordIds(), QStringList { u"img0001"_s });
    }

    TEST_F(ImageUploadsTest, TheWholeUploadHasTwoMinutes)
    {
        // A slow key store eats half a minute of it, then the service never answers.
        identityDelay = 60s;
        test::HttpResponse silent;
        silent.hold = true;
        service.server.enqueue(u"/img/api/v1/upload"_s, silent);
        QString text;
        UploadedImage image;
        auto outcome = test::startTask(outcomeOf(uploads->upload("picture"), &text, &image));
        clock.advance(60s);
        // The request leaves only after the identity's 60 s are over, and it needs the event loop
        // to arrive. Moving the clock on before that would spend the limit's time without a
        // request under way.
        ASSERT_TRUE(test::waitUntil([&] { return service.server.requestCount() == 1; }));
        // The limit's timer is still waiting, due in a millisecond: it has not run out early.
        clock.advance(ImageUploads::uploadTimeLimit - 60s - 1ms);
        EXPECT_EQ(clock.nextTimerIn(), 1ms);
        EXPECT_FALSE(outcome->finished);
        // The steps add up to 60 s, then the limit less 60 s and 1 ms, then 1 ms: exactly
        // uploadTimeLimit. The limit therefore runs from the call to upload, with the wait for the
        // key included, and not from the sending of the request.
        clock.advance(1ms);
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(text, u"Сервис не ответил вовремя"_s);
        // The request itself still ends by its own limit, and nothing is recorded.
        clock.advance(ImageUploader::timeLimit);
        EXPECT_FALSE(record());
    }

    // The providers: no radio means no identity; the key comes from the cached security
    // section and the secure store.
    TEST_F(ImageUploadsTest, ProvidersTakeTheKeyFromTheCachedSecuritySection)
    {
        container->overrideValue(platformServicesProvider, platform.services.get());
        container->overrideValue(imageUploaderProvider, uploader);
        const auto viaProvider = container->read(imageUploadsProvider);
        ASSERT_TRUE(viaProvider);
        QString text;
        UploadedImage image;
        test::runTask(outcomeOf(viaProvider->upload("picture"), &text, &image));
        EXPECT_EQ(text, u"Нет ключа ноды — подключитесь к своей ноде"_s);

        const PrivateKeySource keys = container->read(ownPrivateKeyProvider);
        // A missing key is an empty optional with "<ok>", so a lookup that fails with an error is
        // not mistaken for one that finds nothing.
        const auto keyOf = [&](quint32 nodeNum) {
            std::optional<QByteArray> key;
            QString outcome;
            test::runTask(outcomeOf(keys(nodeNum), &outcome, &key));
            EXPECT_EQ(outcome, u"<ok>"_s);
            return key;
        };
        // The store has the key from here on, yet node 42 gets it only once the security section
        // is in the database. Entries go by node number, so 43 still finds none.
        platform.secureStore->entries.insert(PrivateKeyVault::entryName(42), nodePrivate);
        // The radio has not told its security section yet.
        EXPECT_FALSE(keyOf(42));
        meshtastic::Config security;
        security.mutable_security()->set_public_key(std::string(32, 'p'));
        resultOf(database()->storeConfigBlob(
            u"config.security"_s, QByteArray::fromStdString(security.SerializeAsString())));
        EXPECT_EQ(keyOf(42), nodePrivate);
        EXPECT_FALSE(keyOf(43));
    }

    TEST_F(ImageUploadsTest, NoServiceNoUploads)
    {
        // A null uploader stands for having no image service; the provider then gives null, which
        // its readers have to check for.
        container->overrideValue(imageUploaderProvider, std::shared_ptr<ImageUploader>());
        EXPECT_FALSE(container->read(imageUploadsProvider));
    }

} // namespace
} // namespace korvane
