/*
 * Covers the two long texts a node keeps, the ringtone and the canned messages: their length
 * limits, the decoding of stored bytes, and the exchange with the radio. A save checks the length,
 * sends the text and stores its bytes in the database once the radio has accepted it. A fetch
 * sends a get request instead. The save test runs as one sequence on a shared fake radio, and its
 * final packet list depends on the order of all earlier steps.
 */
#include "admin_fixture.h"

#include "data/settings/node_text.h"

#include <array>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::FakeRadio;

    using NodeTextTest = test::AdminFixture;

    // The ringtone limit is 230 UTF-16 units and the canned message limit is 200 UTF-8 bytes. One
    // emoji is a surrogate pair, so 229 letters plus an emoji make 231 units. In UTF-8 it takes
    // four bytes, so 197 letters plus an emoji make 201.
    TEST(NodeTextLimitsTest, RingtoneCountsCharactersAndCannedMessagesCountBytes)
    {
        const NodeText& ringtone = NodeText::ringtone();
        const NodeText& canned = NodeText::cannedMessages();
        EXPECT_EQ(ringtone.key(), u"ringtone"_s);
        EXPECT_EQ(ringtone.label(), u"Рингтон"_s);
        EXPECT_EQ(canned.key(), u"cannedMessages"_s);
        EXPECT_EQ(canned.label(), u"Сообщения"_s);
        EXPECT_EQ(canned.help(), u"Сообщения разделяются |"_s);

        const QString emoji = u"\U0001F600"_s;
        struct Case {
            const char* name;
            // A reference, so the two texts fetched above have to outlive the array of cases.
            const NodeText& text;
            QString value;
            qsizetype length;
            std::optional<QString> error;
        };
        const std::array cases {
            Case { "230 Cyrillic letters", ringtone, QString(230, u'я'), 230, std::nullopt },
            Case {
                "231 characters", ringtone, QString(231, u'a'), 231, u"Не длиннее 230 символов"_s },
            Case { "an emoji counts two characters", ringtone, QString(229, u'a') + emoji, 231,
                u"Не длиннее 230 символов"_s },
            Case { "100 Cyrillic letters are 200 bytes", canned, QString(100, u'ж'), 200,
                std::nullopt },
            Case {
                "101 Cyrillic letters", canned, QString(101, u'ж'), 202, u"Не длиннее 200 байт"_s },
            Case { "an emoji counts four bytes", canned, QString(197, u'a') + emoji, 201,
                u"Не длиннее 200 байт"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.text.lengthOf(c.value), c.length);
            EXPECT_EQ(c.text.check(c.value), c.error);
        }
    }

    TEST(NodeTextLimitsTest, MalformedStoredBytesReadWithReplacementCharacters)
    {
        // The literal is split because a hex escape takes in every hex digit that follows, and "b"
        // is one. The explicit length of 3 covers a, the invalid byte and b, and the invalid byte
        // alone becomes U+FFFD.
        EXPECT_EQ(NodeText::decode(QByteArray("a\xff"
                                              "b",
                      3)),
            u"a\uFFFDb"_s);
        EXPECT_EQ(NodeText::decode(u"Привет|Да"_s.toUtf8()), u"Привет|Да"_s);
        EXPECT_EQ(NodeText::decode(QByteArray()), QString());
    }

    // Three outcomes are told apart: no value with an error text when the length check refuses,
    // false when the radio rejects the packet, and true when it acknowledges.
    TEST_F(NodeTextTest, SaveWritesTheTextThenStoresItsBytesOnlyWhenTheRadioTookIt)
    {
        connectReady();
        const QString messages = u"Да|Нет|Еду"_s;
        QString error;

        // Too long: refused before anything is sent.
        EXPECT_EQ(run(NodeText::cannedMessages().save(settings(), *db, QString(101, u'ж')), error),
            std::nullopt);
        EXPECT_EQ(error, u"Не длиннее 200 байт"_s);
        EXPECT_TRUE(radio.packets().isEmpty());

        radio.setPacketAnswer(FakeRadio::PacketAnswer::reject, 1);
        EXPECT_EQ(run(NodeText::cannedMessages().save(settings(), *db, messages), error), false);
        // The rejected text was sent but must not reach the database, or the stored copy would
        // differ from what the radio holds.
        EXPECT_EQ(blob(u"cannedMessages"_s), std::nullopt);

        radio.setPacketAnswer(FakeRadio::PacketAnswer::acknowledge);
        EXPECT_EQ(run(NodeText::cannedMessages().save(settings(), *db, messages), error), true);
        EXPECT_EQ(blob(u"cannedMessages"_s), messages.toUtf8());
        EXPECT_EQ(
            run(NodeText::ringtone().save(settings(), *db, u"a:d=8,o=5,b=125:c"_s), error), true);
        EXPECT_EQ(blob(u"ringtone"_s), QByteArray("a:d=8,o=5,b=125:c"));

        EXPECT_EQ(run(NodeText::ringtone().fetch(settings()), error), true);
        EXPECT_EQ(run(NodeText::cannedMessages().fetch(settings()), error), true);

        // Set messages go without wantResponse, get requests with it; no get follows a save.
        QStringList sent;
        // Each recorded packet becomes one readable line. A message of another kind leaves the
        // line without a name, so an unexpected packet also breaks the comparison below.
        for (const meshtastic::MeshPacket& packet : radio.packets()) {
            const auto message = proto::fromBuffer<meshtastic::AdminMessage>(
                QByteArray::fromStdString(packet.decoded().payload()));
            QString line;
            if (message.has_set_canned_message_module_messages())
                line = u"set canned "_s
                    + QString::fromStdString(message.set_canned_message_module_messages());
            else if (message.has_set_ringtone_message())
                line = u"set ringtone "_s + QString::fromStdString(message.set_ringtone_message());
            else if (message.has_get_ringtone_request())
                line = u"get ringtone"_s;
            else if (message.has_get_canned_message_module_messages_request())
                line = u"get canned"_s;
            sent << line + (packet.decoded().has_want_response() ? u" +"_s : u""_s);
        }
        // The canned text appears twice because the rejected attempt was sent too. The over-long
        // text is absent, having been refused before sending.
        EXPECT_EQ(sent,
            (QStringList {
                u"set canned Да|Нет|Еду"_s,
                u"set canned Да|Нет|Еду"_s,
                u"set ringtone a:d=8,o=5,b=125:c"_s,
                u"get ringtone +"_s,
                u"get canned +"_s,
            }));
    }

} // namespace
} // namespace korvane
