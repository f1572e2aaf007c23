// The composer's view model: what a text becomes on air (GlyphZip, bytes, parts, the counter),
// and against the fake radio on 127.0.0.1 with the application's own session and sender on a
// virtual clock: parts 4 seconds apart, the ping question, a refused part, replies, a chat
// switched during a run, the link down; pictures picked through the fake file dialog and
// uploaded to the image service's stand-in on loopback.

#include "features/chat/composer_model.h"

#include "app/chat_providers.h"
#include "app/image_uploads.h"
#include "app/preference_providers.h"
#include "core/images/image_uploader.h"
#include "core/images/picture_file.h"
#include "core/proto/mesh.h"
#include "data/database/app_database.h"
#include "data/mesh/message_split.h"
#include "features/chat/chat_feed_model.h"
#include "ui/kit/toasts.h"

#include "chat_model_fixture.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_radio.h"
#include "support/image_service_stand_in.h"
#include "support/task_runner.h"
#include "support/test_pictures.h"

#include "meshtastic/channel.pb.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::FakeRadio;
    using test::HttpResponse;
    using test::resultOf;
    using test::waitUntil;

    const QByteArray composerNodeKey = QByteArray(32, '\x31');
    const QByteArray composerServiceKey = QByteArray(32, '\x42');
    const QByteArray composerLabel = "korvane-image-test-v1!";
    constexpr quint32 composerPeer = 0x10000001;

    QString composerRepeated(const QString& unit, int count) { return unit.repeated(count); }

    // --- what a text becomes

    TEST(ComposerOutgoingTest, CounterAndPartsFollowTheTextAndTheLevel)
    {
        // Six pieces by their words although their letters alone would fit five.
        QStringList spaced;
        // Two words of 150 bytes never share a part of 200, so each takes its own and six parts
        // result. The 900 letters alone would fit five parts, each holding 194 bytes after a
        // six-byte prefix such as "[1/6] ".
        for (int i = 0; i < 6; ++i)
            spaced << QString(150, u'w');
        QStringList fiveWords;
        // Each word fills a part nearly to the edge: 6 bytes of prefix and 190 of letters make 196
        // of 200. Joined with four spaces the text counts 5 * 190 + 4 = 954 bytes.
        for (int i = 0; i < 5; ++i)
            fiveWords << QString(190, u'a');
        // A high surrogate, a letter and a low surrogate, none of them paired. The counter takes 3
        // + 1 + 3 = 7 bytes for them.
        const QString lone = QString(QChar(0xD800)) + u'a' + QChar(0xDC00);

        // Up to 200 bytes the counter reads as a fraction, above that as a byte total with the
        // number of parts, and above five parts as an error with no parts at all. Cyrillic letters
        // take two bytes each, so 100 of them fill one message exactly.
        const struct {
            const char* name;
            QString text;
            int level;
            QString counter;
            int parts;
            bool error;
        } cases[] = {
            { "blanks only", u"   \n\t "_s, 0, {}, 0, false },
            { "200 bytes", composerRepeated(u"я"_s, 100), 0, u"200 / 200"_s, 1, false },
            { "201 bytes", composerRepeated(u"я"_s, 100) + u'x', 0,
                u"201 байт · уйдёт 2 сообщениями"_s, 2, false },
            { "trimmed first", u"  привет \n"_s, 0, u"12 / 200"_s, 1, false },
            { "five parts at the edge", fiveWords.join(u' '), 0,
                u"954 байт · уйдёт 5 сообщениями"_s, 5, false },
            { "six parts by words", spaced.join(QString(50, u' ')), 0,
                u"Слишком длинно: больше 5 сообщений"_s, 0, true },
            { "six parts by letters", composerRepeated(u"ж"_s, 600), 0,
                u"Слишком длинно: больше 5 сообщений"_s, 0, true },
            { "level 0 keeps Cyrillic", composerRepeated(u"о"_s, 150), 0,
                u"300 байт · уйдёт 2 сообщениями"_s, 2, false },
            { "level 1 compresses", composerRepeated(u"о"_s, 150), 1, u"150 / 200"_s, 1, false },
            { "level 3", u"чай"_s, 3, u"4 / 200"_s, 1, false },
            { "lone surrogates count three bytes", lone, 0, u"7 / 200"_s, 1, false },
            { "10 KB word", QString(10240, u'x'), 0, u"Слишком длинно: больше 5 сообщений"_s, 0,
                true },
            { "1 MB paste", composerRepeated(u"текст "_s, 100000), 3,
                u"Слишком длинно: больше 5 сообщений"_s, 0, true },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const ComposerModel::Outgoing outgoing = ComposerModel::outgoingOf(c.text, c.level);
            EXPECT_EQ(outgoing.counterText(), c.counter);
            EXPECT_EQ(outgoing.parts.size(), c.parts);
            EXPECT_EQ(outgoing.tooLong, c.error);
            // Blanks alone are neither too long nor valid: they give no parts and no error, so
            // validity has to be checked apart from the error.
            EXPECT_EQ(outgoing.isValid(), c.parts >= 1 && !c.error);
            // The limit holds for the part as it is sent, with its "[1/2] " prefix counted in.
            for (const QString& part : outgoing.parts)
                EXPECT_LE(messageBytes(part), maxMessageBytes);
        }

        const ComposerModel::Outgoing two
            = ComposerModel::outgoingOf(composerRepeated(u"я"_s, 100) + u'x', 0);
        // The prefix takes 6 of the 200 bytes and leaves 194, which is 97 two-byte letters. The
        // other three letters and the "x" go into the second part.
        EXPECT_EQ(two.parts,
            (QStringList { u"[1/2] "_s + composerRepeated(u"я"_s, 97), u"[2/2] яяяx"_s }));
        // Level 1 turns the Cyrillic letter into the Latin one of the same look, two bytes into
        // one. The typed letters and the expected ones are therefore different characters, though
        // they look alike here.
        EXPECT_EQ(ComposerModel::outgoingOf(composerRepeated(u"о"_s, 3), 1).text, u"ooo"_s);
    }

    TEST(ComposerOutgoingTest, AWordOfEmojiIsCutBetweenCodePoints)
    {
        // The word has no blank to break at and takes 60 * 4 + 3 + 10 * 4 = 283 bytes, so it must
        // be cut inside. The 194 bytes left beside a prefix are no multiple of four, so a cut by
        // bytes alone would land within an emoji. The unpaired high surrogate in the middle must
        // not confuse the pairing of the emoji after it.
        const QString word
            = composerRepeated(u"😀"_s, 60) + QChar(0xD83D) + composerRepeated(u"👍"_s, 10);
        const ComposerModel::Outgoing outgoing = ComposerModel::outgoingOf(word, 3);
        ASSERT_EQ(outgoing.parts.size(), 2);
        QString joined;
        for (const QString& part : outgoing.parts) {
            // Everything after the first "] " is taken, which drops the part's prefix and leaves
            // the piece of the word.
            const QString piece = part.section(u"] "_s, 1);
            // A piece that starts with a low surrogate, or ends with a high one, would mean that a
            // pair was torn apart at the cut.
            EXPECT_FALSE(piece.front().isLowSurrogate());
            EXPECT_FALSE(piece.back().isHighSurrogate());
            EXPECT_LE(messageBytes(part), maxMessageBytes);
            joined += piece;
        }
        // The pieces put together give the word back unchanged, unpaired surrogate included.
        // Nothing is lost at the cut, and even level 3 leaves these characters alone.
        EXPECT_EQ(joined, word);
    }

    TEST(ComposerOutgoingTest, ZipLevelsHaveTheirColoursAndTips)
    {
        // The first and last rows lie outside the range 0 to 3 and take the colour and tip of the
        // nearest end: -1 looks like 0, and 7 like 3.
        const struct {
            int level;
            QRgb color;
            QString tip;
        } levels[] = {
            { -1, 0xFF9E9E9E, u"GlyphZip выключен"_s },
            { 0, 0xFF9E9E9E, u"GlyphZip выключен"_s },
            { 1, 0xFF4CAF50, u"Уровень 1: безопасные замены"_s },
            { 2, 0xFFFFC107, u"Уровень 2: + похожие символы"_s },
            { 3, 0xFFF44336, u"Уровень 3: максимальное сжатие"_s },
            { 7, 0xFFF44336, u"Уровень 3: максимальное сжатие"_s },
        };
        for (const auto& l : levels) {
            SCOPED_TRACE(l.level);
            // The comparison includes the alpha byte, so the colours have to be fully opaque.
            EXPECT_EQ(ComposerModel::zipColorOf(l.level).rgba(), l.color);
            EXPECT_EQ(ComposerModel::zipTipOf(l.level), l.tip);
        }
    }

    // --- against the fake radio

    class ComposerModelTest : public test::ChatModelFixture {
    protected:
        // The overrides need the container that makeContainer() builds, and they are all in place
        // before prepare() is called. A provider added here belongs between those two calls.
        ComposerModelTest()
            : service(composerServiceKey, composerLabel)
        {
            realWriter = true;
            makeContainer();
            container->overrideWith(
                chatMirrorActiveProvider, [](ProviderRef<bool>&) { return false; });
            // Slot 1 gets a name of its own. The cases open it by the lower-case chat id "тест
            // канал", and its texts show up at the radio with "1|" in front.
            radio.node().channels[1].mutable_settings()->set_name("Тест канал");
            service.knowNode(proto::nodeIdString(radio.node().num()),
                test::ImageServiceStandIn::publicKeyOf(composerNodeKey));
            // The uploader runs on the fixture's virtual clock, so a case can let an upload time
            // out by calling advance() instead of waiting for real.
            container->overrideValue(imageUploaderProvider,
                std::make_shared<ImageUploader>(
                    service.baseUrl(), service.publicKey(), composerLabel, clock));
            // The key is the same whatever node number is asked for.
            container->overrideValue(ownPrivateKeyProvider,
                PrivateKeySource([](quint32) -> QCoro::Task<std::optional<QByteArray>> {
                    co_return composerNodeKey;
                }));
            prepare();
            // Toasts are process-wide; each case starts without any.
            Toasts& toasts = *Toasts::instance();
            // dismiss() takes a toast's id and not its row, so the id of row 0 is read anew on
            // each pass until no rows are left.
            while (toasts.rowCount() > 0)
                toasts.dismiss(toasts.data(toasts.index(0), Toasts::IdRole).toInt());
        }

        // The feed and composer of `chatId`, once the feed can be written to.
        void open(const QString& chatId)
        {
            // The composer holds a plain pointer to the feed, so it has to go before the feed it
            // points to is replaced.
            composer.reset();
            feed = std::make_unique<ChatFeedModel>(*container, chatId);
            // A failed assertion leaves only this helper, not the case that called it. The
            // composer is then still null, since it is made after this line.
            ASSERT_TRUE(waitUntil([&] { return feed->isReady() && feed->canWrite(); }));
            composer = std::make_unique<ComposerModel>(*container, feed.get());
            // The spies start after the composer is built, so they count only what happens from
            // then on.
            focus = std::make_unique<QSignalSpy>(composer.get(), &ComposerModel::focusRequested);
            unfocus = std::make_unique<QSignalSpy>(composer.get(), &ComposerModel::focusReleased);
        }

        // The texts the radio received: "slot|reply id|text".
        QStringList sent() const { return radio.textMessages(); }
        // The payloads only, as bytes.
        QList<QByteArray> payloads() const
        {
            // The radio also receives packets that are not texts, so the port number picks out the
            // ones that count.
            QList<QByteArray> out;
            for (const meshtastic::MeshPacket& packet : radio.packets())
                if (packet.decoded().portnum() == meshtastic::TEXT_MESSAGE_APP)
                    out << QByteArray::fromStdString(packet.decoded().payload());
            return out;
        }

        // Lets queued work run without moving the clock; true when `count` texts have arrived.
        bool sentCount(int count)
        {
            // Waiting for "at least" and then checking for "exactly" lets a surplus text fail at
            // once instead of running into the time-out.
            return waitUntil([&] { return sent().size() >= count; }) && sent().size() == count;
        }
        // True when no more than `count` texts arrive while queued work runs for a while.
        bool noMoreThan(int count)
        {
            // The result of the wait is dropped on purpose: running the full 300 ms of real time
            // without another text is the good outcome. The check after it is for equality, so too
            // few texts fail as well.
            waitUntil([&] { return sent().size() > count; }, 300ms);
            return sent().size() == count;
        }

        QString draftOf(const QString& chatId)
        {
            // A chat without a draft gives an empty string here, the same as an empty draft. Cases
            // that check for removal ask contains() instead.
            return container->read(chatDraftsProvider)->value(chatId);
        }

        void setLevel(int level)
        {
            setSetting(u"chat.glyphZipLevel"_s, QString::number(level));
            // The provider follows the stored setting with a delay. Without this wait the next
            // setText() could still be counted at the old level.
            ASSERT_TRUE(waitUntil([&] { return container->read(glyphZipLevelProvider) == level; }));
        }

        // Picks `path` in the next file dialog and attaches it; waits for the end of the upload.
        void attach(const std::optional<QString>& path)
        {
            // The answer must be queued before the task starts, because the task opens the dialog.
            // An empty optional stands for a cancelled dialog.
            platform.fileDialogs->answers.append(path);
            const auto outcome = test::startTask(composer->attachImageTask());
            ASSERT_TRUE(waitUntil([&] { return outcome->finished; }, 20s));
        }

        QString picture(const QString& name, const QByteArray& bytes)
        {
            const QString path = files.filePath(name);
            // An EXPECT and not an ASSERT, because a fatal assertion cannot be used in a function
            // that returns a value.
            EXPECT_TRUE(test::writeTestFile(path, bytes));
            return path;
        }

        int uploadRequests() { return service.server.requestCount(u"/img/api/v1/upload"_s); }

        FakeRadio radio;
        test::ImageServiceStandIn service;
        QTemporaryDir files;
        // Members are destroyed in reverse order, so the composer goes before the feed it points
        // to. Keep the feed declared first.
        std::unique_ptr<ChatFeedModel> feed;
        std::unique_ptr<ComposerModel> composer;
        std::unique_ptr<QSignalSpy> focus;
        std::unique_ptr<QSignalSpy> unfocus;
    };

    TEST_F(ComposerModelTest, TheTextIsTheChatsDraftForTheRun)
    {
        connectToRadio(radio);
        open(u"тест канал"_s);
        EXPECT_EQ(composer->text(), QString());
        // The draft is written along with the text, without a wait or a submit. Eight Cyrillic
        // letters give the 16 bytes of the counter.
        composer->setText(u"черновик"_s);
        EXPECT_EQ(draftOf(u"тест канал"_s), u"черновик"_s);
        EXPECT_EQ(composer->counterText(), u"16 / 200"_s);

        // Another composer of the chat starts from it; an empty text removes it.
        ChatFeedModel again(*container, u"тест канал"_s);
        ComposerModel second(*container, &again);
        EXPECT_EQ(second.text(), u"черновик"_s);
        second.setText({});
        EXPECT_FALSE(container->read(chatDraftsProvider)->contains(u"тест канал"_s));
    }

    // Declared in QML, a composer finds the draft whichever of it and its feed completes first.
    TEST_F(ComposerModelTest, DeclaredInQmlItStartsFromTheDraft)
    {
        // The draft is there before the page is built, and no radio is connected in this case:
        // starting from a draft needs no link.
        container->read(chatDraftsProvider)->insert(u"dm:7"_s, u"недописанное"_s);
        QQmlEngine engine;
        engine.addImportPath(u"qrc:/qt/qml"_s);
        // The models made in QML get their container through the engine, so it is attached before
        // the component is created.
        container->attachTo(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Korvane\n"
                          "QtObject {\n"
                          "  property ComposerModel first: ComposerModel { feed: theFeed }\n"
                          "  property ChatFeedModel feed: ChatFeedModel { id: theFeed; "
                          "chatId: \"dm:7\" }\n"
                          "  property ComposerModel last: ComposerModel { feed: theFeed }\n"
                          "  property string firstText: first.text\n"
                          "  property string lastText: last.text\n"
                          "}",
            QUrl(u"qrc:/composer_models.qml"_s));
        // "first" is declared ahead of the feed it refers to and "last" behind it, so one page
        // covers both orders of completion.
        std::unique_ptr<QObject> page(component.create());
        ASSERT_TRUE(page) << component.errorString().toStdString();
        EXPECT_EQ(page->property("firstText").toString(), u"недописанное"_s);
        EXPECT_EQ(page->property("lastText").toString(), u"недописанное"_s);
    }

    TEST_F(ComposerModelTest, TheZipChipStoresTheNextLevelAndTheCounterFollows)
    {
        connectToRadio(radio);
        open(u"тест канал"_s);
        composer->setText(composerRepeated(u"о"_s, 150));
        EXPECT_EQ(composer->zipLevel(), 0);
        EXPECT_EQ(composer->counterText(), u"300 байт · уйдёт 2 сообщениями"_s);
        const QString stored[] = { u"1"_s, u"2"_s, u"3"_s, u"0"_s };
        for (int step = 0; step < 4; ++step) {
            SCOPED_TRACE(step);
            composer->cycleZip();
            // The steps go 1, 2, 3 and back to 0, so the fourth press switches the compression off
            // again.
            const int next = (step + 1) % 4;
            ASSERT_TRUE(waitUntil([&] { return composer->zipLevel() == next; }));
            EXPECT_EQ(resultOf(database()->getSetting(u"chat.glyphZipLevel"_s)), stored[step]);
            EXPECT_EQ(composer->zipTip(), ComposerModel::zipTipOf(next));
            // All three levels bring the 150 letters from 300 to 150 bytes. Back at level 0 the
            // text typed by the user counts in full again, because the compression never touches
            // the input itself.
            EXPECT_EQ(composer->counterText(),
                next == 0 ? u"300 байт · уйдёт 2 сообщениями"_s : u"150 / 200"_s);
        }
    }

    TEST_F(ComposerModelTest, PartsReachTheRadioFourSecondsApart)
    {
        connectToRadio(radio);
        open(u"тест канал"_s);

        // Blanks: nothing to count or send.
        composer->setText(u"  \n "_s);
        EXPECT_EQ(composer->counterText(), QString());
        // An empty counter is not an error, yet it does not allow sending. The submit() after it
        // must not start a run, which the single focus request counted further down confirms too.
        EXPECT_FALSE(composer->canSubmit());
        composer->submit();
        EXPECT_FALSE(composer->isSending());

        // 200 bytes go as one part without a prefix; the input and the draft are cleared.
        composer->setText(composerRepeated(u"я"_s, 100));
        EXPECT_TRUE(composer->canSubmit());
        composer->submit();
        ASSERT_TRUE(sentCount(1));
        EXPECT_EQ(sent().last(), u"1|0|"_s + composerRepeated(u"я"_s, 100));
        EXPECT_EQ(composer->text(), QString());
        EXPECT_FALSE(container->read(chatDraftsProvider)->contains(u"тест канал"_s));
        // A finished run asks for the focus once, however many parts it had: the count is 1 here
        // and 2 after the run of two parts.
        EXPECT_EQ(focus->size(), 1);

        // 201 bytes: the first part at once, the second 4 seconds later.
        composer->setText(composerRepeated(u"я"_s, 100) + u'x');
        composer->submit();
        ASSERT_TRUE(sentCount(2));
        EXPECT_EQ(sent().last(), u"1|0|[1/2] "_s + composerRepeated(u"я"_s, 97));
        EXPECT_TRUE(composer->isSending());
        EXPECT_EQ(composer->progressText(), u"1/2"_s);
        EXPECT_FALSE(composer->canSubmit());
        // A second run meanwhile does nothing.
        composer->submit();
        // One millisecond short of the spacing nothing more may go, and the next millisecond
        // releases the second part. This pins the spacing to exactly 4 seconds.
        advance(3999ms);
        EXPECT_EQ(composer->progressText(), u"1/2"_s);
        EXPECT_TRUE(noMoreThan(2));
        advance(1ms);
        ASSERT_TRUE(sentCount(3));
        EXPECT_EQ(sent().last(), u"1|0|[2/2] яяяx"_s);
        EXPECT_FALSE(composer->isSending());
        EXPECT_EQ(composer->text(), QString());
        EXPECT_EQ(focus->size(), 2);
        // More than another whole spacing passes, so a stray third part, or a run started by the
        // submit() in between, would show up here.
        advance(5s);
        EXPECT_TRUE(noMoreThan(3));

        // Six parts: too long, nothing goes.
        composer->setText(composerRepeated(u"ж"_s, 600));
        EXPECT_TRUE(composer->isCounterError());
        EXPECT_FALSE(composer->canSubmit());
        composer->submit();
        EXPECT_FALSE(composer->isSending());

        // At level 1 the compressed text is what goes out.
        setLevel(1);
        composer->setText(composerRepeated(u"о"_s, 150));
        EXPECT_EQ(composer->counterText(), u"150 / 200"_s);
        composer->submit();
        ASSERT_TRUE(sentCount(4));
        EXPECT_EQ(sent().last(), u"1|0|"_s + QString(150, u'o'));

        // Measured on the bytes that arrived at the radio, so the limit is checked for what was
        // really sent and not only for what the composer worked out.
        for (const QByteArray& payload : payloads())
            EXPECT_LE(payload.size(), maxMessageBytes);
        // value(0) gives an empty string for an empty list, so this means that no toast is shown.
        EXPECT_EQ(toastTexts().value(0), QString());
    }

    TEST_F(ComposerModelTest, CancellingThePingQuestionSendsNothingAndKeepsTheText)
    {
        connectToRadio(radio);
        open(u"longfast"_s);
        composer->setText(u"тест"_s);
        composer->submit();
        ASSERT_TRUE(waitUntil([&] { return feed->isPingPending(); }));
        // The text is held back while the question is open, so the progress counts no part as gone
        // yet.
        EXPECT_EQ(composer->progressText(), u"0/1"_s);
        feed->answerPing(ChatFeedModel::PingCancel);
        ASSERT_TRUE(waitUntil([&] { return !composer->isSending(); }));
        EXPECT_TRUE(noMoreThan(0));
        EXPECT_EQ(composer->text(), u"тест"_s);
        EXPECT_EQ(toastTexts().value(0), QString());
        // The input gets the focus back after a cancelled run as well.
        EXPECT_EQ(focus->size(), 1);
    }

    TEST_F(ComposerModelTest, ARefusedPartStopsTheRunAndTellsHowManyWent)
    {
        connectToRadio(radio);
        open(u"тест канал"_s);
        // Two of these words would need 301 bytes, so each goes into a part of its own and the run
        // has three parts.
        QStringList words;
        for (int i = 0; i < 3; ++i)
            words << QString(150, QChar(u'a' + i));
        const QString text = words.join(u' ');
        composer->setText(text);
        ASSERT_EQ(composer->parts().size(), 3);
        composer->submit();
        ASSERT_TRUE(sentCount(1));

        // The channel leaves the radio before the second part: the feed refuses it.
        meshtastic::Channel gone;
        gone.set_index(1);
        gone.set_role(meshtastic::Channel::DISABLED);
        // The channel is switched off in the database, as if the radio had reported it, while the
        // link itself stays up. The refusal therefore comes from the feed and not from a lost
        // connection.
        resultOf(database()->storeChannels({ gone }));
        // The feed must have noticed the change before the clock moves, or the second part could
        // still slip through.
        ASSERT_TRUE(waitUntil([&] { return !feed->canWrite(); }));
        advance(ComposerModel::partSpacing);
        ASSERT_TRUE(waitUntil([&] { return !composer->isSending(); }));
        advance(5s);
        EXPECT_TRUE(noMoreThan(1));
        EXPECT_EQ(toastTexts().value(0), u"Отправлено 1 из 3"_s);
        // The whole text stays, with the part that already went, so that sending it again starts
        // from the first part.
        EXPECT_EQ(composer->text(), text);
        EXPECT_EQ(draftOf(u"тест канал"_s), text);
        EXPECT_EQ(focus->size(), 1);
    }

    TEST_F(ComposerModelTest, OnlyTheFirstPartAnswersTheReplyTarget)
    {
        connectToRadio(radio);
        open(u"тест канал"_s);
        meshtastic::FromRadio heard;
        meshtastic::MeshPacket* packet = heard.mutable_packet();
        packet->set_id(0x5001);
        packet->set_from(composerPeer);
        // The broadcast address together with slot 1 puts the text into the channel's chat and not
        // into a private one.
        packet->set_to(0xFFFFFFFF);
        packet->set_channel(1);
        packet->set_rx_time(1767268800);
        packet->mutable_decoded()->set_portnum(meshtastic::TEXT_MESSAGE_APP);
        packet->mutable_decoded()->set_payload("кто тут?");
        radio.send(heard);
        ASSERT_TRUE(waitUntil([&] { return feed->feedRowCount() == 1; }));
        // Replies are addressed by the row id in the database, which is not the packet id set
        // above. The packet id appears again only in what the radio receives.
        const qint64 question = feed->messages()->rows().first().id();

        // A new target takes the focus and shows in the banner; the same one again does not.
        feed->replyTo(question);
        EXPECT_EQ(composer->replyText(), u"!10000001: кто тут?"_s);
        EXPECT_EQ(focus->size(), 1);
        feed->replyTo(question);
        EXPECT_EQ(focus->size(), 1);

        composer->setText(composerRepeated(u"я"_s, 100) + u'x');
        composer->submit();
        ASSERT_TRUE(sentCount(1));
        // The reply target is used up by the first part, so the banner is already empty while the
        // second part still waits.
        EXPECT_EQ(composer->replyText(), QString());
        advance(ComposerModel::partSpacing);
        ASSERT_TRUE(sentCount(2));
        // 20481 is the packet id 0x5001 of the question in decimal. The second part carries 0,
        // which is no reply.
        EXPECT_EQ(sent(),
            (QStringList {
                u"1|20481|[1/2] "_s + composerRepeated(u"я"_s, 97), u"1|0|[2/2] яяяx"_s }));
    }

    TEST_F(ComposerModelTest, ARunStopsWhenTheComposerGoesAway)
    {
        connectToRadio(radio);
        open(u"тест канал"_s);
        const QString text = composerRepeated(u"я"_s, 100) + u'x';
        composer->setText(text);
        composer->submit();
        ASSERT_TRUE(sentCount(1));

        // Another chat: that chat's own (empty) input, and no further part.
        feed->setChatId(u"longfast"_s);
        EXPECT_EQ(composer->text(), QString());
        EXPECT_FALSE(composer->isSending());
        advance(5s);
        EXPECT_TRUE(noMoreThan(1));
        EXPECT_EQ(draftOf(u"тест канал"_s), text);
        // The broken-off run must not ask for the focus, since the input now belongs to another
        // chat.
        EXPECT_EQ(focus->size(), 0);

        // Back again: the whole text is there.
        feed->setChatId(u"тест канал"_s);
        EXPECT_EQ(composer->text(), text);

        // The composer destroyed while it waits between parts.
        composer->submit();
        // The new run begins again with the first part. The two texts at the radio are thus the
        // first part twice, and the second part has never gone.
        ASSERT_TRUE(sentCount(2));
        // The run is waiting for the clock at this moment. It must not wake up on the destroyed
        // composer when the time passes, and the draft outlives the composer because it is kept in
        // the container.
        composer.reset();
        advance(5s);
        EXPECT_TRUE(noMoreThan(2));
        EXPECT_EQ(draftOf(u"тест канал"_s), text);
    }

    TEST_F(ComposerModelTest, ALinkLostDuringARunFailsLaterButDoesNotStopIt)
    {
        connectToRadio(radio);
        open(u"тест канал"_s);
        composer->setText(composerRepeated(u"я"_s, 100) + u'x');
        composer->submit();
        ASSERT_TRUE(sentCount(1));
        radio.closeConnections();
        // The composer has to see the link as down before the second part is due, or the case
        // would not test a part handed over without a connection.
        ASSERT_TRUE(waitUntil([&] { return !composer->isLinkReady(); }));

        // The second part is still handed over; the sender's failure is the feed's toast.
        advance(ComposerModel::partSpacing);
        EXPECT_FALSE(composer->isSending());
        // Unlike a part the feed refuses, one that is handed over and fails later counts as sent
        // for the composer: the run ends normally and clears the input.
        EXPECT_EQ(composer->text(), QString());
        EXPECT_TRUE(waitUntil([] {
            return toastTexts().value(0) == u"Не отправлено: нет соединения с нодой"_s;
        })) << toastTexts().value(0).toStdString();
        EXPECT_TRUE(noMoreThan(1));
    }

    TEST_F(ComposerModelTest, WithTheLinkDownNothingIsSentOrPicked)
    {
        connectToRadio(radio);
        open(u"тест канал"_s);
        composer->setText(u"привет"_s);
        EXPECT_TRUE(composer->isLinkReady());
        EXPECT_EQ(composer->hint(), u"Сообщение"_s);
        EXPECT_TRUE(composer->canAttach());

        radio.closeConnections();
        ASSERT_TRUE(waitUntil([&] { return !composer->isLinkReady(); }));
        EXPECT_EQ(composer->hint(), u"Подключитесь к ноде, чтобы писать"_s);
        EXPECT_FALSE(composer->canSubmit());
        composer->submit();
        EXPECT_FALSE(composer->isSending());
        ASSERT_TRUE(test::runTask(composer->attachImageTask()).finished);
        // The link is checked before anything else happens: no dialog opens and the focus is not
        // released.
        EXPECT_TRUE(platform.fileDialogs->requests.isEmpty());
        EXPECT_EQ(unfocus->size(), 0);
        EXPECT_TRUE(noMoreThan(0));
        EXPECT_EQ(composer->text(), u"привет"_s);
    }

    TEST_F(ComposerModelTest, APictureLinkJoinsTheText)
    {
        connectToRadio(radio);
        open(u"тест канал"_s);
        const QByteArray bytes = test::pngClaiming(2, 2);
        const QString path = picture(u"кот.png"_s, bytes);
        const struct {
            const char* name;
            QString before;
            QString after;
        } cases[] = {
            { "ends with a letter", u"смотри"_s, u"смотри https://img.example/img0001"_s },
            { "ends with a blank", u"смотри "_s, u"смотри https://img.example/img0002"_s },
            { "ends with a line break", u"смотри\n"_s, u"смотри\nhttps://img.example/img0003"_s },
            { "empty", QString(), u"https://img.example/img0004"_s },
        };
        int round = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            composer->setText(c.before);
            QSignalSpy uploading(composer.get(), &ComposerModel::uploadingChanged);
            QSignalSpy replaced(composer.get(), &ComposerModel::textReplaced);
            focus->clear();
            attach(path);
            EXPECT_EQ(composer->text(), c.after);
            EXPECT_EQ(draftOf(u"тест канал"_s), c.after);
            EXPECT_EQ(replaced.size(), 1);
            // One change when the upload begins and one when it ends.
            EXPECT_EQ(uploading.size(), 2);
            EXPECT_FALSE(composer->isUploading());
            // This spy is not cleared between the rows as the one for the focus is, so its count
            // grows by one with each round.
            EXPECT_EQ(unfocus->size(), ++round);
            EXPECT_EQ(toastTexts().value(0), u"Картинка загружена, хранится 3 дня"_s);
            EXPECT_EQ(service.server.requests().last().body, bytes);
            // The input takes the focus back 400 ms later.
            EXPECT_EQ(focus->size(), 0);
            advance(ComposerModel::refocusDelay);
            EXPECT_EQ(focus->size(), 1);
        }
        ASSERT_EQ(platform.fileDialogs->requests.size(), 4);
        EXPECT_EQ(platform.fileDialogs->requests.first().nameFilters, PictureFile::nameFilters());

        // Nothing picked: no upload, the focus back after 400 ms all the same.
        focus->clear();
        attach(std::nullopt);
        // Still the four uploads of the rows above: a cancelled dialog sends nothing.
        EXPECT_EQ(uploadRequests(), 4);
        EXPECT_FALSE(composer->isUploading());
        EXPECT_EQ(composer->text(), cases[3].after);
        // One millisecond before the delay ends the focus must not be back yet, which pins the
        // delay from both sides.
        advance(ComposerModel::refocusDelay - 1ms);
        EXPECT_EQ(focus->size(), 0);
        advance(1ms);
        EXPECT_EQ(focus->size(), 1);

        // A header claiming 30000 by 30000 pixels is sent as the bytes it is.
        const QByteArray huge = test::pngClaiming(30000, 30000);
        // With an empty input the link stands alone, without a blank before it.
        composer->setText({});
        attach(picture(u"huge.png"_s, huge));
        EXPECT_EQ(composer->text(), u"https://img.example/img0005"_s);
        // The body equals the file byte for byte, so the picture was not decoded or scaled on its
        // way, whatever size its header claims.
        EXPECT_EQ(service.server.requests().last().body, huge);
    }

    TEST_F(ComposerModelTest, PictureFailuresLeaveTheTextAsItWas)
    {
        connectToRadio(radio);
        open(u"тест канал"_s);
        const QString png = picture(u"кот.png"_s, test::pngClaiming(2, 2));
        const QString text = picture(u"notes.png"_s, "это текст, а не картинка");
        const QString large = files.filePath(u"large.png"_s);
        {
            // The block closes the file before the composer reads it. The PNG signature at the
            // front lets the file pass as a picture, so its 11 MiB are the only reason left to
            // refuse it.
            QFile file(large);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("\x89PNG\r\n\x1a\n");
            ASSERT_TRUE(file.resize(11LL * 1024 * 1024));
        }
        HttpResponse held;
        held.hold = true;
        // The last column tells where a failure arises: 1 when the service was asked and the
        // answer was bad or missing, 0 when the file is refused before any request.
        const struct {
            const char* name;
            QString path;
            std::optional<HttpResponse> answer;
            QString toast;
            int requests;
        } cases[] = {
            { "413", png,
                HttpResponse::withStatus(
                    413, R"({"error":"too_large","detail":"Payload Too Large"})"),
                u"Картинка слишком большая"_s, 1 },
            { "500", png, HttpResponse::withStatus(500), u"сервер ответил 500"_s, 1 },
            { "time-out", png, held, u"Сервис картинок не отвечает — проверьте интернет"_s, 1 },
            { "11 MiB", large, std::nullopt, u"Картинка больше 10 МБ"_s, 0 },
            { "text named .png", text, std::nullopt, u"Файл не похож на картинку"_s, 0 },
        };
        composer->setText(u"было"_s);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const int before = uploadRequests();
            if (c.answer)
                service.server.enqueue(u"/img/api/v1/upload"_s, *c.answer);
            platform.fileDialogs->answers.append(c.path);
            // attach() is not used here because it waits for the end of the upload, and the
            // time-out row has to move the clock in the middle of it.
            const auto outcome = test::startTask(composer->attachImageTask());
            if (c.answer && c.answer->hold) {
                // The request must have reached the service before the clock moves. Otherwise the
                // time limit could pass before the upload has begun, and the upload would then
                // hang.
                ASSERT_TRUE(waitUntil([&] { return uploadRequests() == before + 1; }));
                EXPECT_TRUE(composer->isUploading());
                advance(ImageUploader::timeLimit);
            }
            ASSERT_TRUE(waitUntil([&] { return outcome->finished; }, 20s));
            EXPECT_EQ(toastTexts().value(0), c.toast);
            EXPECT_EQ(uploadRequests(), before + c.requests);
            EXPECT_EQ(composer->text(), u"было"_s);
            EXPECT_FALSE(composer->isUploading());
        }
        // No row left a picture behind at the service, not even those whose request arrived there.
        EXPECT_TRUE(service.images.isEmpty());
    }

} // namespace
} // namespace korvane
