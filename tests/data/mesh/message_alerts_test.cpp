/*
 * Checks how a chat message becomes an alert, mostly through tables of cases run in a loop under a
 * trace that names the failing row. The message cases start from one channel text and derive
 * variants by copying its fields, so a case differs from its base only where it says so.
 * Classification takes the row plus a context of mutes, own name and reply ownership; the title
 * and body are then built from the kind. The remaining tests cover the parts around this: trace
 * payloads, the record of open chats and seen rows, and the switches per kind.
 */
#include "data/mesh/message_alerts.h"

#include "data/mesh/alert_settings.h"
#include "data/mesh/open_chats.h"
#include "data/mesh/trace_payload.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    constexpr quint32 own = 0x1234abcd;
    constexpr quint32 alertsBob = 0x0badcafe;
    constexpr qint64 alertsEveryone = 4294967295;

    // The base row for the alert cases: from another node, addressed to everyone, with no reply id
    // or emoji set. Each case then adds just the field under test.
    Message channelText(const QString& body)
    {
        return Message({ .id = 9,
            .packetId = 900,
            .fromNum = alertsBob,
            .toNum = alertsEveryone,
            .channel = 0,
            .channelKey = u"fun"_s,
            .body = body });
    }

    // Works on a copy of the fields and builds a new row from it, so the row passed in stays as it
    // was and can serve as the base for several cases.
    template <typename Change> Message with(const Message& row, Change change)
    {
        Message::Fields fields = row.fields();
        change(fields);
        return Message(fields);
    }

    // Gives "none" for an empty optional, so the tables can hold the expected result as plain text
    // and a failure prints names instead of raw enum values.
    const char* kindName(std::optional<AlertKind> kind)
    {
        if (!kind)
            return "none";
        switch (*kind) {
        case AlertKind::direct:
            return "direct";
        case AlertKind::reaction:
            return "reaction";
        case AlertKind::reply:
            return "reply";
        case AlertKind::mention:
            return "mention";
        }
        // Reached only by a value outside the four kinds. With no default label in the switch, a
        // compiler that checks enum switches can report a newly added kind.
        return "?";
    }

    // Where several rules fit one row, the expected kind shows which wins: a reaction over a
    // direct message, direct over reply, and reply over mention.
    TEST(MessageAlerts, ClassifyFollowsTheRulesInOrder)
    {
        const Message plain = channelText(u"ab, ты тут?"_s);
        const Message direct = with(plain, [](auto& f) { f.toNum = own; });
        const Message reply = with(
            channelText(u"согласен"_s), [](auto& f) { f.replyId = std::optional<qint64>(77); });
        // Derived from the reply, so it keeps reply id 77; the emoji flag is what turns the same
        // link into a reaction.
        const Message reaction = with(reply, [](auto& f) {
            f.emoji = 1;
            f.body = u"👍"_s;
        });
        const AlertContext base { .ownNodeNum = own, .ownShortName = u"AB"_s };
        // Whether the answered row is the user's own comes from the context, not from the reply
        // id: reply 77 gives "reply" with this context and "none" with the base one.
        const AlertContext mine = [&] {
            AlertContext c = base;
            c.replyToMine = true;
            return c;
        }();
        // Takes the context by value, so changing it for one case leaves the shared contexts
        // intact for the next.
        auto tweak = [](AlertContext c, auto change) {
            change(c);
            return c;
        };
        struct Case {
            const char* name;
            Message message;
            AlertContext context;
            const char* kind;
        };
        // A muted channel silences the plain text and the reaction, but a direct message still
        // alerts; a muted node or ignored sender silences even that. The replyToMine flag without
        // a reply id yields nothing, so both are needed.
        const Case cases[] = {
            { "mention", plain, base, "mention" },
            { "outgoing", with(plain, [](auto& f) { f.isOutgoing = true; }), base, "none" },
            { "from the own number", with(plain, [](auto& f) { f.fromNum = own; }), base, "none" },
            { "ignored sender", direct, tweak(base, [](auto& c) { c.senderIgnored = true; }),
                "none" },
            { "muted node", direct, tweak(base, [](auto& c) { c.nodeMuted = true; }), "none" },
            { "muted channel", plain, tweak(base, [](auto& c) { c.channelMuted = true; }), "none" },
            { "direct ignores the channel mute", direct,
                tweak(base, [](auto& c) { c.channelMuted = true; }), "direct" },
            { "direct wins over reply", with(direct, [](auto& f) { f.replyId = 77; }), mine,
                "direct" },
            { "reply to mine", reply, mine, "reply" },
            { "reply to someone else", reply, base, "none" },
            { "reply-to-mine without a reply id", channelText(u"ok"_s), mine, "none" },
            { "reply that also mentions", with(reply, [](auto& f) { f.body = u"AB!"_s; }), mine,
                "reply" },
            { "reaction to mine", reaction, mine, "reaction" },
            { "reaction to mine in a direct chat", with(reaction, [](auto& f) { f.toNum = own; }),
                mine, "reaction" },
            { "reaction to someone else", reaction, base, "none" },
            { "reaction naming me is no mention", with(reaction, [](auto& f) { f.body = u"AB"_s; }),
                base, "none" },
            { "reaction on a muted channel", reaction,
                tweak(mine, [](auto& c) { c.channelMuted = true; }), "none" },
            { "nothing for me", channelText(u"привет всем"_s), base, "none" },
            { "no own short name", plain, tweak(base, [](auto& c) { c.ownShortName.clear(); }),
                "none" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Compares the characters; a plain equality check on two const char pointers would
            // compare addresses.
            EXPECT_STREQ(kindName(MessageAlerts::classify(c.message, c.context)), c.kind);
        }
    }

    // A name counts only when no letter, digit or underscore touches it, and Cyrillic letters
    // count as letters too: "(ab)" mentions AB, while "AB2", "_AB" and "яAB" do not.
    TEST(MessageAlerts, MentionIsTheWholeNameIgnoringCase)
    {
        struct Case {
            QString text;
            QString name;
            bool mentions;
        };
        // The name is trimmed before the search, so "  AB  " is found in "ab". A name that is
        // blank after trimming matches nothing, even a text made of the same spaces.
        const Case cases[] = {
            { u"ab, ты тут?"_s, u"AB"_s, true },
            { u"привет AB"_s, u"AB"_s, true },
            { u"(ab)"_s, u"AB"_s, true },
            { u"abc"_s, u"AB"_s, false },
            { u"_AB"_s, u"AB"_s, false },
            { u"AB2"_s, u"AB"_s, false },
            { u"яAB"_s, u"AB"_s, false },
            { u"ab"_s, u"  AB  "_s, true },
            { u"любой текст"_s, u""_s, false },
            { u"   "_s, u"   "_s, false },
            { u"ПЕТЯ пришёл"_s, u"Петя"_s, true },
            // Names are literal text, never a pattern.
            { u"a+b здесь"_s, u"a+b"_s, true },
            { u"aab здесь"_s, u"a+b"_s, false },
            { u"это (x)!"_s, u"(x)"_s, true },
            { u"это x"_s, u"(x)"_s, false },
            { u"что-то"_s, u"."_s, false },
            { u"конец .\n"_s, u"."_s, true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString() + " / " + c.name.toStdString());
            EXPECT_EQ(MessageAlerts::mentions(c.text, c.name), c.mentions);
        }
    }

    TEST(MessageAlerts, ContentByKind)
    {
        const Message message = channelText(u"👍"_s);
        // The run of spaces and the line break collapse to single spaces before the cut. The
        // collapsed text up to "опаздывай" is exactly 40 code points, so the quote ends there with
        // an ellipsis.
        const QString replied = u"Встречаемся   у\nмоста в семь, не опаздывайте, пожалуйста!"_s;
        struct Case {
            AlertKind kind;
            QString label;
            QString title;
            QString body;
        };
        // An empty channel label drops the whole "· #Fun" part from the title instead of leaving a
        // bare separator.
        const Case cases[] = {
            { AlertKind::direct, u""_s, u"Bob"_s, u"👍"_s },
            { AlertKind::reaction, u"Fun"_s, u"Bob · #Fun"_s,
                u"👍 к «Встречаемся у моста в семь, не опаздывай…»"_s },
            { AlertKind::reaction, u""_s, u"Bob"_s,
                u"👍 к «Встречаемся у моста в семь, не опаздывай…»"_s },
            { AlertKind::reply, u"Fun"_s, u"Bob · #Fun · ответ"_s, u"👍"_s },
            { AlertKind::mention, u"Fun"_s, u"Bob · #Fun"_s, u"👍"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(kindName(c.kind));
            // The replied text is passed for every kind, so the cases also pin that only a
            // reaction quotes it; a reply shows just its own body.
            const MessageAlerts::Content content
                = MessageAlerts::content(c.kind, message, c.label, u"Bob"_s, replied);
            EXPECT_EQ(content.title, c.title);
            EXPECT_EQ(content.body, c.body);
        }
    }

    // The limit is 40 code points after whitespace is collapsed and trimmed. The ellipsis comes on
    // top of it, so a text of 41 letters gives 40 letters plus the sign.
    TEST(MessageAlerts, SnippetCountsCodePoints)
    {
        const QString forty(40, u'я');
        const QString emoji40 = QString(u"😀"_s).repeated(40);
        struct Case {
            QString text;
            QString snippet;
        };
        const Case cases[] = {
            { u"  один \t два\n\nтри  "_s, u"один два три"_s },
            { forty, forty },
            { forty + u'!', forty + u'…' },
            // Forty emoji are eighty UTF-16 units and still fit; a pair is never cut.
            { emoji40, emoji40 },
            { emoji40 + u"😀"_s, emoji40 + u'…' },
            { u""_s, u""_s },
            { u" \n "_s, u""_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            EXPECT_EQ(MessageAlerts::snippet(c.text), c.snippet);
        }
    }

    // The long name comes first, then the short name, then the node number as "!" and hex digits.
    // A node without names and a missing node end at the same fallback.
    TEST(MessageAlerts, NodeNameFallsBackToTheNodeId)
    {
        const Node both(
            Node::Fields { .num = alertsBob, .longName = u"Bob"_s, .shortName = u"BB"_s });
        const Node shortOnly(Node::Fields { .num = alertsBob, .shortName = u"BB"_s });
        const Node none(Node::Fields { .num = alertsBob });
        EXPECT_EQ(MessageAlerts::nodeName(both, alertsBob), u"Bob"_s);
        EXPECT_EQ(MessageAlerts::nodeName(shortOnly, alertsBob), u"BB"_s);
        EXPECT_EQ(MessageAlerts::nodeName(none, alertsBob), u"!0badcafe"_s);
        // 42 is 0x2a, padded with zeros to eight digits.
        EXPECT_EQ(MessageAlerts::nodeName(std::nullopt, 42), u"!0000002a"_s);
    }

    TEST(TracePayload, RoundTripAndBadPayloads)
    {
        EXPECT_EQ(tracePayload(42), u"trace:42"_s);
        struct Case {
            QString payload;
            std::optional<qint64> id;
        };
        // Ids wider than 32 bits are accepted, but twenty nines exceed the qint64 range and give
        // no id. Only digits may follow the prefix: the space and the minus sign are refused,
        // although QString::toLongLong alone would accept both.
        const Case cases[] = {
            { u"trace:42"_s, 42 },
            { tracePayload(7), 7 },
            { u"trace:99999999999999"_s, 99999999999999 },
            { u"trace:"_s, std::nullopt },
            { u"trace:abc"_s, std::nullopt },
            { u"trace:4x"_s, std::nullopt },
            { u"trace: 4"_s, std::nullopt },
            { u"trace:-4"_s, std::nullopt },
            { u"trace:99999999999999999999"_s, std::nullopt },
            { u"dm:42"_s, std::nullopt },
            { u"longfast"_s, std::nullopt },
            { u""_s, std::nullopt },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.payload.toStdString());
            EXPECT_EQ(traceIdFromPayload(c.payload), c.id);
        }
    }

    // A chat stays open until as many screens have closed as were opened, so closing one of two
    // screens must not mark it closed.
    TEST(OpenChats, CountsScreensPerChat)
    {
        OpenChats chats;
        EXPECT_EQ(chats.open(u"dm:1"_s), 1);
        EXPECT_EQ(chats.open(u"dm:1"_s), 2);
        chats.close(u"dm:1"_s);
        EXPECT_TRUE(chats.isOpen(u"dm:1"_s));
        EXPECT_EQ(chats.count(u"dm:1"_s), 1);
        chats.close(u"dm:1"_s);
        EXPECT_FALSE(chats.isOpen(u"dm:1"_s));
        // Closing a chat that was not open leaves its count at zero. If it went to -1, the next
        // open would return 0 and the chat would look closed with a screen on it.
        chats.close(u"longfast"_s);
        EXPECT_FALSE(chats.isOpen(u"longfast"_s));
        EXPECT_EQ(chats.count(u"longfast"_s), 0);
        EXPECT_EQ(chats.open(u"longfast"_s), 1);
        EXPECT_FALSE(chats.isOpen(u"dm:1"_s));
    }

    // The rows seen are told apart by node database and chat, and only the latest are kept.
    TEST(OpenChats, RemembersTheLatestRowsSeenPerDatabaseAndChat)
    {
        OpenChats chats;
        chats.noteSeen(u"/a/node_1.sqlite"_s, u"dm:1"_s, 7);
        EXPECT_TRUE(chats.wasSeen(u"/a/node_1.sqlite"_s, u"dm:1"_s, 7));
        EXPECT_FALSE(chats.wasSeen(u"/a/node_2.sqlite"_s, u"dm:1"_s, 7));
        EXPECT_FALSE(chats.wasSeen(u"/a/node_1.sqlite"_s, u"longfast"_s, 7));
        // Row 7 was noted, yet the lower id 6 is not seen: ids are matched exactly, not as
        // "everything up to the latest".
        EXPECT_FALSE(chats.wasSeen(u"/a/node_1.sqlite"_s, u"dm:1"_s, 6));
        // Notes exactly seenLimit rows, with ids from 100 to 99 + seenLimit. The limit spans
        // chats, so these rows of one chat push out row 7 of the other, while 100, the oldest of
        // them, still fits.
        for (qint64 id = 100; id < 100 + OpenChats::seenLimit; ++id)
            chats.noteSeen(u"/a/node_1.sqlite"_s, u"longfast"_s, id);
        // Seen again, a row keeps its one place.
        chats.noteSeen(u"/a/node_1.sqlite"_s, u"longfast"_s, 100);
        EXPECT_FALSE(chats.wasSeen(u"/a/node_1.sqlite"_s, u"dm:1"_s, 7));
        EXPECT_TRUE(chats.wasSeen(u"/a/node_1.sqlite"_s, u"longfast"_s, 100));
        EXPECT_TRUE(chats.wasSeen(u"/a/node_1.sqlite"_s, u"longfast"_s, 99 + OpenChats::seenLimit));
    }

    TEST(AlertSettings, EveryKindWantedUntilSwitchedOff)
    {
        const AlertSettings all;
        // The fields left out of the initializer keep their defaults, which are on, so this
        // switches off replies alone.
        const AlertSettings noReplies { .reply = false };
        for (const AlertKind kind :
            { AlertKind::direct, AlertKind::reaction, AlertKind::reply, AlertKind::mention }) {
            SCOPED_TRACE(kindName(kind));
            EXPECT_TRUE(all.wants(kind));
            EXPECT_EQ(noReplies.wants(kind), kind != AlertKind::reply);
        }
    }

} // namespace
} // namespace korvane
