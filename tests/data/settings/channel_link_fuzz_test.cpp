/*
 * Feeds generated text to ChannelLink::parse and checks that it either reads the text or fails
 * with one of six known messages, never with some other exception. The fixture's generators build
 * on one another: random characters and bytes become payloads, payloads are wrapped in accepted
 * link forms, and some inputs are then damaged. They share one seeded engine, so adding or
 * removing a draw shifts all later input. outcomeOf turns the result of a parse into a string,
 * which the two tests compare with the allowed texts and count to prove that the interesting paths
 * were reached.
 */
#include "data/settings/channel_link.h"
#include "data/settings/channel_link_error.h"

#include "core/proto/message_codec.h"

#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QString host = u"mesh.example"_s;

    // Serves both as the list of permitted failures and as the list that must be covered: a text
    // added here also has to be produced by the generators, or the first test fails.
    const QSet<QString>& partTexts()
    {
        static const QSet<QString> texts {
            u"Ссылка пуста"_s,
            u"Это не ссылка на каналы Meshtastic"_s,
            u"В ссылке нет данных каналов"_s,
            u"Ссылка слишком длинная"_s,
            u"Неверные данные каналов в ссылке"_s,
            u"Не удалось прочитать данные каналов"_s,
        };
        return texts;
    }

    // Parses `text`: "<parsed>" or the failure's text; anything else that escapes is a fault.
    QString outcomeOf(const QString& text)
    {
        // The specific handler stands first, so a link failure yields its own text even if it is a
        // std::exception too. The prefixed texts below match no permitted outcome, so they make
        // the caller fail.
        try {
            const ChannelLink link = ChannelLink::parse(text, host);
            // Holds for any parsed link: one that adds channels must not bring LoRa settings
            // along.
            EXPECT_FALSE(link.add && link.set.has_lora_config());
            return u"<parsed>"_s;
        } catch (const ChannelLinkError& error) {
            return error.message();
        } catch (const std::exception& error) {
            return u"unexpected: "_s + QString::fromUtf8(error.what());
        } catch (...) {
            return u"unexpected exception"_s;
        }
    }

    class ChannelLinkFuzzTest : public ::testing::Test {
    protected:
        // A fixed seed makes a failing input number reproducible with the same standard library.
        // gtest builds a new fixture for each test, so neither test depends on what the other has
        // drawn.
        std::mt19937 random { 20250501 };

        // Gives 0 to bound - 1. The bound must be at least 1, since the distribution needs a range
        // that is not reversed; callers with a possibly empty range check first or add 1.
        int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); }

        // Characters that matter to a link's syntax, and some that never belong in one: blanks
        // and controls, letters beyond ASCII, an emoji (a surrogate pair) and lone surrogates.
        QChar anyChar()
        {
            static const QString syntax = u"<>#?&=%:/@+-_.[]! \t\n\r"_s;
            // Two of the six values fall to the default, printable ASCII from 0x20 to 0x7e, so it
            // comes up twice as often as any other group.
            switch (below(6)) {
            case 0:
                return syntax.at(below(int(syntax.size())));
            case 1:
                return QChar(char16_t(below(32)));
            case 2:
                return QChar(char16_t(0x400 + below(0x60)));
            case 3:
                return QChar(char16_t(0xd800 + below(0x800)));
            default:
                return QChar(char16_t(0x20 + below(0x5f)));
            }
        }

        QString randomText(int maxLength)
        {
            QString text;
            // Counts pieces, not UTF-16 units: an emoji adds two units, so the text can end up
            // longer than maxLength.
            const int length = below(maxLength + 1);
            text.reserve(length);
            for (int i = 0; i < length; ++i) {
                if (below(40) == 0)
                    text += u"😀"_s;
                else
                    text += anyChar();
            }
            return text;
        }

        QByteArray randomBytes(int maxLength)
        {
            // The contents are indeterminate until the loop below has written each byte. The array
            // may be empty.
            QByteArray bytes(below(maxLength + 1), Qt::Uninitialized);
            for (char& byte : bytes)
                byte = char(below(256));
            return bytes;
        }

        // Bytes that look like a channel set: tags of its fields with random lengths and values.
        QByteArray channelSetLike()
        {
            QByteArray bytes;
            const int pieces = below(12);
            for (int i = 0; i < pieces; ++i) {
                // In the protobuf wire format a tag is the field number times 8 plus the wire
                // type, so 0x0a is field 1 and 0x12 is field 2, both length-delimited. One time in
                // three the tag is an arbitrary byte instead.
                bytes.append(char(below(3) == 0 ? below(256) : (below(2) ? 0x0a : 0x12)));
                const QByteArray inner
                    = below(3) == 0 ? randomBytes(40) : QByteArray::fromHex("1a0341424312010108");
                // The true length is at most 40, which fits in a one-byte varint. One time in four
                // a random byte replaces it, so the declared length can run past the data or stop
                // short of it.
                bytes.append(char(below(4) == 0 ? below(256) : int(inner.size())));
                bytes.append(inner);
            }
            return bytes;
        }

        // `payload` in one of the accepted forms; a bare payload stays bare, so that it stays
        // the whole payload.
        QString linkAround(const QString& payload)
        {
            static const QStringList prefixes { u""_s, u"https://mesh.example/e/#"_s,
                u"https://www.mesh.example/e/?add=true#"_s, u"meshtastic://e/#"_s,
                u"meshtastic:e#"_s, u" <https://mesh.example/e/#"_s, u"<"_s };
            static const QStringList suffixes { u""_s, u"?add=1"_s, u">"_s, u"?add=maybe?x"_s };
            const QString& prefix = prefixes.at(below(int(prefixes.size())));
            if (prefix.isEmpty())
                return payload;
            // An opening bracket alone gets its closing one here and no random suffix, so the
            // payload stays properly enclosed.
            if (prefix == u"<")
                return prefix + payload + u">"_s;
            return prefix + payload + suffixes.at(below(int(suffixes.size())));
        }

        QString mutated(QString text)
        {
            const int edits = 1 + below(4);
            // The emptiness check has to run before each edit, because a removal can take the last
            // characters and below(0) has no valid range.
            for (int i = 0; i < edits && !text.isEmpty(); ++i) {
                const int at = below(int(text.size()));
                switch (below(3)) {
                case 0:
                    text.remove(at, 1 + below(3));
                    break;
                case 1:
                    text.insert(at, anyChar());
                    break;
                default:
                    text[at] = anyChar();
                    break;
                }
            }
            return text;
        }
    };

    TEST_F(ChannelLinkFuzzTest, RandomStringsGiveOnlyTheLinkFailureTexts)
    {
        meshtastic::ChannelSet sample;
        sample.add_settings()->set_name("Base");
        sample.add_settings()->set_psk(std::string(32, 'k'));
        sample.mutable_lora_config()->set_hop_limit(3);
        const QString valid = ChannelLink::encode(sample, false, host);

        QMap<QString, int> seen;
        // The four kinds of input take turns: plain noise, a damaged valid link, noise inside a
        // link form, and damaged base64 inside a link form.
        for (int i = 0; i < 10'000; ++i) {
            QString text;
            switch (i % 4) {
            case 0:
                // Multiples of 500 are also multiples of 4, so 20 of the inputs may grow this
                // long. The other kinds stay in the hundreds of characters, so the "too long"
                // failure depends on these.
                text = randomText(i % 500 == 0 ? 20'000 : 120);
                break;
            case 1:
                text = mutated(valid);
                break;
            case 2:
                text = linkAround(randomText(60));
                break;
            default:
                text = linkAround(mutated(QString::fromLatin1(randomBytes(200).toBase64(
                    QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))));
                break;
            }
            const QString outcome = outcomeOf(text);
            ++seen[outcome];
            // FAIL leaves the test at the first surprise, and the input number is enough to find
            // it again with the same seed.
            if (outcome != u"<parsed>" && !partTexts().contains(outcome))
                FAIL() << "input " << i << " gave " << outcome.toStdString();
        }
        // The generator reaches every failure and some successes.
        for (const QString& text : partTexts())
            EXPECT_GT(seen.value(text), 0) << text.toStdString();
        EXPECT_GT(seen.value(u"<parsed>"_s), 0);
    }

    TEST_F(ChannelLinkFuzzTest, RandomPayloadBytesEitherReadOrAreUnreadable)
    {
        int parsed = 0;
        for (int i = 0; i < 10'000; ++i) {
            const QByteArray bytes
                = i % 2 ? randomBytes(i % 100 == 1 ? 12'288 : 300) : channelSetLike();
            const QString payload = QString::fromLatin1(
                bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            // An empty payload would be reported as an empty link or one without data, which is
            // not what this test allows.
            if (payload.isEmpty())
                continue;
            // The payload is well-formed base64 and is not mutated, so the only failure left is
            // that its bytes do not form a channel set.
            const QString outcome = outcomeOf(linkAround(payload));
            if (outcome == u"<parsed>") {
                ++parsed;
                continue;
            }
            if (outcome != u"Не удалось прочитать данные каналов")
                FAIL() << "payload " << i << " gave " << outcome.toStdString();
        }
        // Guards against a parser that refuses everything, which would otherwise pass.
        EXPECT_GT(parsed, 0);
    }

} // namespace
} // namespace korvane
