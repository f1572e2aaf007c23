/*
 * Checks the helpers that turn a stored node into something to share: whether it has a position,
 * the user message built from its fields, and the contact link. nodeWith builds a node from a
 * fixed number and an edit, so a test sets just the fields it is about. The link test follows the
 * data both ways: node fields to protobuf bytes, bytes to the base64 text after the '#', and back
 * to a parsed contact. The last test lists nodes for which no link is made.
 */
#include "data/mesh/node_share.h"

#include "core/proto/message_codec.h"

#include "support/test_support.h"

#include "meshtastic/admin.pb.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    const QString site = u"https://mesh.example"_s;

    // The number has seven significant hex digits, so the id text made from it needs a leading
    // zero: "!0badcafe". `edit` is called unchecked and must not be empty.
    Node nodeWith(const std::function<void(Node::Fields&)>& edit)
    {
        Node::Fields fields;
        fields.num = 0x0badcafe;
        edit(fields);
        return Node(std::move(fields));
    }

    // A zero in one coordinate is a real place, so (0.0, 30.3) counts. A missing latitude must not
    // be read as that zero, or the "no latitude" case would pass for a point on the equator.
    TEST(NodeShare, HasPositionNeedsBothCoordinatesAndNotTheZeroPoint)
    {
        struct Case {
            const char* name;
            std::optional<double> lat;
            std::optional<double> lon;
            bool expected;
        };
        const Case cases[] = {
            { "both", 59.94, 30.3, true },
            { "latitude on the equator", 0.0, 30.3, true },
            { "longitude on the prime meridian", 51.48, 0.0, true },
            { "the zero point", 0.0, 0.0, false },
            { "no longitude", 59.94, std::nullopt, false },
            { "no latitude", std::nullopt, 30.3, false },
            { "neither", std::nullopt, std::nullopt, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(hasPosition(nodeWith([&](Node::Fields& f) {
                f.latitude = c.lat;
                f.longitude = c.lon;
            })),
                c.expected);
        }
    }

    TEST(NodeShare, OwnUserTakesWhatIsStoredAndLeavesOutUnknownNumbers)
    {
        const meshtastic::User full = ownUser(nodeWith([](Node::Fields& f) {
            f.userId = u"!cafe0001"_s;
            f.longName = u"Катя"_s;
            f.shortName = u"KT"_s;
            f.hwModel = 43;
            f.role = 12;
            f.publicKey = QByteArray(32, '\x5a');
            f.isUnmessagable = true;
        }));
        EXPECT_EQ(full.id(), "!cafe0001");
        EXPECT_EQ(QString::fromStdString(full.long_name()), u"Катя"_s);
        EXPECT_EQ(full.short_name(), "KT");
        EXPECT_EQ(full.hw_model(), 43);
        EXPECT_EQ(full.role(), 12);
        EXPECT_EQ(full.public_key(), std::string(32, '\x5a'));
        EXPECT_TRUE(full.is_unmessagable());

        // No user id: the node id text. Numbers that name no listed value, and no key, stay unset.
        const meshtastic::User sparse = ownUser(nodeWith([](Node::Fields& f) {
            f.hwModel = 9999;
            f.role = 99;
        }));
        EXPECT_EQ(sparse.id(), "!0badcafe");
        EXPECT_FALSE(sparse.has_hw_model());
        EXPECT_FALSE(sparse.has_role());
        EXPECT_FALSE(sparse.has_public_key());
        EXPECT_FALSE(sparse.is_unmessagable());
        EXPECT_FALSE(ownUser(nodeWith([](Node::Fields& f) { f.role = -1; })).has_role());
        // 2^32 + 43 cut down to 32 bits would be 43, a listed model, so the range has to be
        // checked before the number is narrowed.
        EXPECT_FALSE(ownUser(nodeWith([](Node::Fields& f) {
            f.hwModel = 0x100000000LL + 43;
        })).has_hw_model());
    }

    TEST(NodeShare, ContactUrlIsTheSiteAndTheUnpaddedSharedContact)
    {
        // No user id is set, so the contact carries the one made from the number. The unset role
        // and flag still appear as explicit zeros, the bytes 38 00 and 48 00 of the expected
        // message.
        const Node node = nodeWith([](Node::Fields& f) {
            f.longName = u"Катя"_s;
            f.shortName = u"KT"_s;
            f.hwModel = 43;
            f.publicKey = QByteArray(32, '\x5a');
        });
        // node_num, then the user (id, names, model, role, key, flag), then manually_verified:
        // 74 bytes, which base64 pads with one "=".
        const QByteArray contact = test::fromHex(
            "08 fe 95 b7 5d 12 41 0a 09 21 30 62 61 64 63 61 66 65 12 08 d0 9a d0 b0 d1 82 d1 8f "
            "1a 02 4b 54 28 2b 38 00 42 20 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a "
            "5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 48 00 20 01");
        const QString fragment = u"CP6Vt10SQQoJITBiYWRjYWZlEgjQmtCw0YLRjxoCS1QoKzgAQiBaWlpaWlpaWlpa"
                                 u"WlpaWlpaWlpaWlpaWlpa"
                                 u"WlpaWlpaWkgAIAE"_s;
        const std::optional<QString> url = contactUrl(node, true, site);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(*url, u"https://mesh.example/v/#"_s + fragment);
        EXPECT_FALSE(url->endsWith(u'='));

        // Qt's decoder does not need the "=" that was left off; section(u'#', 1) takes all the
        // text after the first '#'.
        const QByteArray decoded = QByteArray::fromBase64(
            url->section(u'#', 1).toLatin1(), QByteArray::Base64UrlEncoding);
        EXPECT_EQ(test::hexText(decoded), test::hexText(contact));
        const auto shared = proto::fromBuffer<meshtastic::SharedContact>(decoded);
        EXPECT_EQ(shared.node_num(), 0x0badcafeu);
        EXPECT_TRUE(shared.manually_verified());

        // Another node's card passes false; the flag is the last byte.
        const std::optional<QString> other = contactUrl(node, false, site);
        ASSERT_TRUE(other.has_value());
        // The last two bytes are 20 00 instead of 20 01, which turns the final "IAE" into "IAA".
        EXPECT_TRUE(other->endsWith(u"IAA"_s));
    }

    TEST(NodeShare, NoContactUrlForANodeThatTakesNoDirectMessages)
    {
        struct Case {
            const char* name;
            // nullopt is a node without a stored key, an empty array a stored key of no bytes;
            // both must give no link.
            std::optional<QByteArray> key;
            bool unmessagable;
            QString site;
        };
        // Every row breaks one condition and meets the others, so a wrong result points to that
        // condition.
        const Case cases[] = {
            { "no key", std::nullopt, false, site },
            { "empty key", QByteArray(), false, site },
            { "key of the wrong length", QByteArray(16, '\x01'), false, site },
            { "unmessagable", QByteArray(32, '\x01'), true, site },
            { "no site known", QByteArray(32, '\x01'), false, QString() },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Node node = nodeWith([&](Node::Fields& f) {
                f.publicKey = c.key;
                f.isUnmessagable = c.unmessagable;
            });
            EXPECT_EQ(contactUrl(node, true, c.site), std::nullopt);
        }
    }

} // namespace
} // namespace korvane
