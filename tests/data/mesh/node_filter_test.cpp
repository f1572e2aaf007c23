/*
 * Exercises NodeFilter through tables of named cases: which nodes it matches, how apply filters
 * and orders a list, when it counts as active, and what encode and decode keep. Filters start as a
 * default NodeFilter and take their differences from a Changes passed to copyWith, so a case
 * spells out just the fields it is about. Nodes are built by nodeRow from a number and an edit
 * that fills Node::Fields, and their ages from secondsAgo are judged against testNow, not the real
 * clock. Results of apply are reduced to node numbers by numsOf, which makes both membership and
 * order visible in one comparison. The last two tests cover roleChoices, which offers roles to
 * pick from.
 */
#include "data/mesh/node_filter.h"

#include "node_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::NodeEdit;
    using test::nodeRow;
    using test::numsOf;
    using test::secondsAgo;
    using test::testNow;

    using Changes = NodeFilter::Changes;

    // Heard a minute ago, nothing else set: passes the default filter.
    NodeEdit heard(const NodeEdit& more = {})
    {
        // The edit runs after this function has returned, so it holds its own copy of more.
        return [more](Node::Fields& f) {
            // The time is set before more runs, so a caller's edit can still override it.
            f.lastHeard = secondsAgo(60);
            // With the default argument more is an empty edit, which must be skipped rather than
            // called.
            if (more)
                more(f);
        };
    }

    // An empty filter stands for the default filter, and an empty node edit for a node that was
    // never heard.
    struct MatchCase {
        const char* name;
        Changes filter;
        NodeEdit node;
        bool passes;
    };

    // The node number is the same in every case, 0x1234ab12, because the id queries depend on it:
    // its id text begins with "!1234" and ends in "ab12", so the query "AB12" also shows that case
    // is ignored.
    TEST(NodeFilter, MatchesEveryRule)
    {
        // Leaving onlineHours out keeps the default of 24 hours, while std::optional<int>() is a
        // given value that means no limit. The limit is inclusive: 86400 seconds passes and 86401
        // fails. A node without a last heard time fails an hour limit and passes once the limit is
        // cleared. An unknown hop count likewise fails a hop limit, even though 0 hops passes a
        // limit of 0. For encryptedOnly the key just has to be non-empty, so a single zero byte is
        // enough.
        const std::vector<MatchCase> cases {
            { "default filter, heard lately", {}, heard(), true },
            // Heard within.
            { "heard exactly 24 hours ago", {},
                [](Node::Fields& f) { f.lastHeard = secondsAgo(24LL * 3600); }, true },
            { "heard 24 hours and a second ago", {},
                [](Node::Fields& f) { f.lastHeard = secondsAgo(24 * 3600 + 1); }, false },
            { "never heard, default filter", {}, {}, false },
            { "never heard, any time", { .onlineHours = std::optional<int>() }, {}, true },
            { "heard 3 hours ago, within 2", { .onlineHours = 2 },
                [](Node::Fields& f) { f.lastHeard = secondsAgo(3LL * 3600); }, false },
            // Query.
            { "query in the long name, any case", { .query = u"  ALPHA "_s },
                heard([](Node::Fields& f) { f.longName = u"Alpha base"_s; }), true },
            { "query in the short name", { .query = u"щук"_s },
                heard([](Node::Fields& f) { f.shortName = u"ЩУКА"_s; }), true },
            { "query in the node id", { .query = u"AB12"_s }, heard(), true },
            { "query of the node id's start", { .query = u"!1234"_s }, heard(), true },
            { "query matching nothing", { .query = u"zzz"_s },
                heard([](Node::Fields& f) { f.longName = u"Alpha"_s; }), false },
            { "blank query", { .query = u"   "_s }, heard(), true },
            // Source.
            { "radio source, node on the radio", { .source = NodeSource::radio },
                heard([](Node::Fields& f) { f.onRadio = true; }), true },
            { "radio source, mirror node", { .source = NodeSource::radio },
                heard([](Node::Fields& f) { f.onMirror = true; }), false },
            { "mirror source, mirror node", { .source = NodeSource::mirror },
                heard([](Node::Fields& f) { f.onMirror = true; }), true },
            { "mirror source, radio node", { .source = NodeSource::mirror },
                heard([](Node::Fields& f) { f.onRadio = true; }), false },
            // Switches.
            { "favourites only, favourite", { .favoritesOnly = true },
                heard([](Node::Fields& f) { f.isFavorite = true; }), true },
            { "favourites only, other node", { .favoritesOnly = true }, heard(), false },
            { "MQTT shown by default", {}, heard([](Node::Fields& f) { f.viaMqtt = true; }), true },
            { "MQTT hidden", { .hideMqtt = true }, heard([](Node::Fields& f) { f.viaMqtt = true; }),
                false },
            { "ignored hidden by default", {}, heard([](Node::Fields& f) { f.isIgnored = true; }),
                false },
            { "ignored shown", { .showIgnored = true },
                heard([](Node::Fields& f) { f.isIgnored = true; }), true },
            // Hops.
            { "max hops 0, direct neighbour", { .maxHops = 0 },
                heard([](Node::Fields& f) { f.hopsAway = 0; }), true },
            { "max hops 0, one hop away", { .maxHops = 0 },
                heard([](Node::Fields& f) { f.hopsAway = 1; }), false },
            { "max hops 0, hop count unknown", { .maxHops = 0 }, heard(), false },
            { "max hops 3, three hops away", { .maxHops = 3 },
                heard([](Node::Fields& f) { f.hopsAway = 3; }), true },
            // Roles.
            { "roles, listed role", { .roles = QSet<qint64> { 2, 11 } },
                heard([](Node::Fields& f) { f.role = 11; }), true },
            { "roles, other role", { .roles = QSet<qint64> { 2, 11 } }, heard(), false },
            // Keys and signatures.
            { "encrypted only, key of 32 bytes", { .encryptedOnly = true },
                heard([](Node::Fields& f) { f.publicKey = QByteArray(32, '\x07'); }), true },
            { "encrypted only, key of one byte", { .encryptedOnly = true },
                heard([](Node::Fields& f) { f.publicKey = QByteArray(1, '\0'); }), true },
            { "encrypted only, empty key", { .encryptedOnly = true },
                heard([](Node::Fields& f) { f.publicKey = QByteArray(); }), false },
            { "encrypted only, no key", { .encryptedOnly = true }, heard(), false },
            { "signed only, signing node", { .signedOnly = true },
                heard([](Node::Fields& f) { f.hasXeddsaSigned = true; }), true },
            { "signed only, other node", { .signedOnly = true }, heard(), false },
        };
        for (const MatchCase& c : cases) {
            // Every case fails at the same EXPECT line, so the trace is what tells which row
            // broke.
            SCOPED_TRACE(c.name);
            // The untouched defaults still apply, above all the 24 hours, which is why most rows
            // build their node with heard().
            const NodeFilter filter = NodeFilter().copyWith(c.filter);
            // matches judges one node on its own; the own-node exemption and the area are
            // arguments of apply and are tested further down.
            EXPECT_EQ(filter.matches(nodeRow(0x1234ab12, c.node), testNow), c.passes);
        }
    }

    // Node numbers in the sort tables; the own node is 100.
    constexpr qint64 own = 100;

    // The nodes are listed in input order and order holds the expected numbers. Equal keys must
    // keep input order, so the position of a node in the list is part of the case.
    struct SortCase {
        const char* name;
        NodeSort sort;
        QList<Node> nodes;
        QList<qint64> order;
    };

    // Three levels decide the order: the own node, then favourites, then the chosen key. The key
    // cannot lift a node over a level: in the first table row favourite 5, heard 3000 seconds ago,
    // still stands before node 2, heard 60 seconds ago.
    TEST(NodeFilter, ApplySortsOwnNodeFirstThenFavouritesThenByKey)
    {
        // Builds a node with a known age, then applies the optional extra edit on top, so each row
        // shows just the key it sorts by.
        const auto at = [](qint64 num, qint64 secondsAgoHeard, const NodeEdit& more = {}) {
            return nodeRow(num, [=](Node::Fields& f) {
                f.lastHeard = secondsAgo(secondsAgoHeard);
                if (more)
                    more(f);
            });
        };
        const auto named
            = [](const QString& name) { return [name](Node::Fields& f) { f.longName = name; }; };
        // The returned edit outlives this call, so it must capture value by copy; a reference to
        // the parameter would dangle.
        const auto snr = [](double value) { return [value](Node::Fields& f) { f.snr = value; }; };
        const auto hops
            = [](qint64 value) { return [value](Node::Fields& f) { f.hopsAway = value; }; };
        const auto favourite = [](Node::Fields& f) { f.isFavorite = true; };
        // The own node is never heard, ignored and of no listed role: it is kept anyway.
        const Node ownNode = nodeRow(own, [](Node::Fields& f) {
            // Ignored nodes are hidden by default, so without the exemption this node would vanish
            // from each row that lists it.
            f.isIgnored = true;
            // By name alone "zzz" would come after "Charlie", so its first place in the name row
            // can only come from being the own node.
            f.longName = u"zzz"_s;
        });

        // In the first name row node 5 has no long name and sorts by its id text, ahead of
        // letters; "Alpha" and "alpha" tie and stay as 2, 4; then come bravo, Charlie and the
        // Cyrillic name. In the long snr row the two values of 5 tie as 3, 4, followed by -3.5,
        // -20 and the node without a value. In the hops row the two zeros tie as 3, 5, then 1,
        // then 3, then the unknown count.
        const std::vector<SortCase> cases {
            { "last heard: newer first, ties in input order, never heard last", NodeSort::lastHeard,
                { at(1, 600), at(2, 60), nodeRow(3), at(4, 60), ownNode, at(5, 3000, favourite) },
                { own, 5, 2, 4, 1, 3 } },
            { "name: any case, id text before letters, ties in input order", NodeSort::name,
                { at(1, 60, named(u"bravo"_s)), at(2, 60, named(u"Alpha"_s)), at(5, 60),
                    at(4, 60, named(u"alpha"_s)), at(3, 60, named(u"Яблоко"_s)),
                    at(6, 60, named(u"Charlie"_s)), ownNode },
                { own, 5, 2, 4, 1, 6, 3 } },
            { "name: favourites before others", NodeSort::name,
                { at(1, 60, named(u"alpha"_s)), at(2, 60, named(u"zulu"_s)),
                    at(3, 60,
                        [](Node::Fields& f) {
                            // By name alone the order would be alpha, Yankee, zulu, that is 1, 3,
                            // 2; the favourite flag moves node 3 to the front.
                            f.longName = u"Yankee"_s;
                            f.isFavorite = true;
                        }) },
                { 3, 1, 2 } },
            { "snr: higher first, missing last", NodeSort::snr,
                { at(1, 60, snr(-3.5)), at(2, 60), at(3, 60, snr(5)), at(4, 60, snr(5)),
                    at(5, 60, snr(-20)), ownNode },
                { own, 3, 4, 1, 5, 2 } },
            { "snr: favourite with the worst signal still first", NodeSort::snr,
                { at(1, 60, snr(10)), at(2, 60, [](Node::Fields& f) { f.isFavorite = true; }) },
                { 2, 1 } },
            { "hops: fewer first, missing last", NodeSort::hops,
                { at(1, 60, hops(3)), at(2, 60), at(3, 60, hops(0)), at(4, 60, hops(1)),
                    at(5, 60, hops(0)), ownNode },
                { own, 3, 5, 4, 1, 2 } },
        };
        for (const SortCase& c : cases) {
            SCOPED_TRACE(c.name);
            // The time limit is cleared because node 3 of the first row was never heard: under the
            // default 24 hours it would be filtered out instead of sorted last.
            const NodeFilter filter
                = NodeFilter().copyWith({ .onlineHours = std::optional<int>(), .sort = c.sort });
            // With std::nullopt as the area no position is tested, so these rows depend on the
            // sort alone.
            EXPECT_EQ(
                numsOf(filter.apply(c.nodes, std::nullopt, false, own, {}, testNow)), c.order);
        }
    }

    // The own node is exempt from the field rules and from the area, but only when apply is told
    // its number.
    TEST(NodeFilter, ApplyKeepsTheOwnNodeWhateverTheFilterSays)
    {
        // The own node is second here, so finding it first in a result proves it was moved and not
        // merely kept.
        const QList<Node> nodes {
            nodeRow(1, heard()),
            nodeRow(own,
                [](Node::Fields& f) {
                    // Being ignored and never heard, this node already fails the default filter,
                    // before any stricter rule is added.
                    f.isIgnored = true;
                    f.role = 4;
                    // This point lies on the other side of the globe from the area used below, so
                    // the area would drop the node as well.
                    f.latitude = -33.9;
                    f.longitude = 151.2;
                }),
            nodeRow(2, heard([](Node::Fields& f) { f.role = 4; })),
        };
        // Nodes 1 and 2 fail on every rule set here: no name matches the query, neither is a
        // favourite, and their hop counts are unknown.
        const NodeFilter strict = NodeFilter().copyWith(
            { .query = u"nothing like it"_s, .favoritesOnly = true, .maxHops = 0 });
        // A centre and a radius in kilometres.
        const NodeArea farAway { { 55.75, 37.62 }, 10 };
        EXPECT_EQ(
            numsOf(strict.apply(nodes, farAway, false, own, {}, testNow)), QList<qint64> { own });
        // Without an own number no node is exempt.
        EXPECT_TRUE(strict.apply(nodes, farAway, false, std::nullopt, {}, testNow).isEmpty());
        // The own node's number elsewhere in the list order changes nothing: it leads.
        const NodeFilter roles = NodeFilter().copyWith({ .roles = QSet<qint64> { 4 } });
        // Node 1 drops out because it does not have role 4. The own node does have it, yet is
        // still ignored and unheard, so it stays only through the exemption, while node 2 passes
        // by the rules.
        EXPECT_EQ(numsOf(roles.apply(nodes, std::nullopt, false, own, {}, testNow)),
            (QList<qint64> { own, 2 }));
    }

    // The area is compared with the point that would be shown for a node, not simply with its
    // reported one, so the correction switch and the zones can change which nodes are listed.
    TEST(NodeFilter, AreaTestsTheShownPositionAndKeepsNodesWithoutOne)
    {
        // The box spans latitude 50 to 52 and longitude 30 to 32, so node 4's report at (51, 31)
        // is inside it while the reported points of nodes 1, 2 and 5 are outside.
        const JammerZones zones(
            { JammerZones::Box { 50, 52, 30, 32 } }, std::nullopt, std::nullopt, false);
        // Goes through heard() so that the default 24 hour limit passes and only the position can
        // exclude a node.
        const auto located = [](double lat, double lon, const NodeEdit& more = {}) {
            return heard([=](Node::Fields& f) {
                f.latitude = lat;
                f.longitude = lon;
                if (more)
                    more(f);
            });
        };
        const QList<Node> nodes {
            nodeRow(1, located(55.80, 37.60)), // about 6 km from the centre
            nodeRow(2, located(56.75, 37.62)), // about 111 km away
            nodeRow(3, heard()), // no position
            // Jammed far away; its remembered point near the centre is shown with correction on.
            nodeRow(4,
                located(51, 31,
                    [](Node::Fields& f) {
                        // About 6 km from the centre and one hour old, so it is recent enough to
                        // replace the jammed report.
                        f.radioGoodLat = 55.7;
                        f.radioGoodLon = 37.6;
                        f.radioGoodAt = secondsAgo(3600);
                    })),
            // Its radio point is far away, but with no zones and correction on its corrected
            // mirror point near the centre is the one shown.
            nodeRow(5,
                located(40, 20,
                    [](Node::Fields& f) {
                        // Little more than 1 km from the centre, while the radio point at (40, 20)
                        // is far outside even the 200 km radius used below.
                        f.mirrorLat = 55.76;
                        f.mirrorLon = 37.63;
                        f.mirrorCorrected = true;
                    })),
        };
        // With a radius of 50 km node 1 at about 6 km is in and node 2 at about 111 km is out.
        const NodeArea area { { 55.75, 37.62 }, 50 };
        const NodeFilter filter;
        struct Case {
            const char* name;
            bool correction;
            // Held by reference, so both zone objects have to be declared before the table and
            // live as long as it does.
            const JammerZones& zones;
            QList<qint64> listed;
        };
        const JammerZones noZones;
        // Node 4 appears only in the first row: with correction off, or with no zones to call its
        // report jammed, it is shown at (51, 31), hundreds of kilometres away. Node 5 appears only
        // in the last: once zones exist, its radio point outside them wins over the corrected
        // mirror point. Node 3 has no position and is listed each time.
        const std::vector<Case> cases {
            { "zones, correction on", true, zones, { 1, 3, 4 } },
            { "zones, correction off", false, zones, { 1, 3 } },
            { "no zones, correction on", true, noZones, { 1, 3, 5 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(
                numsOf(filter.apply(nodes, area, c.correction, std::nullopt, c.zones, testNow)),
                c.listed);
        }
        // The wider radius takes in node 2 at 111 km; nodes 4 and 5 are shown at their reported
        // points and remain too far.
        EXPECT_EQ(numsOf(filter.apply(nodes, NodeArea { { 55.75, 37.62 }, 200 }, false,
                      std::nullopt, zones, testNow)),
            (QList<qint64> { 1, 2, 3 }));
        // Without an area every node is listed. They were all heard 60 seconds ago, so they tie
        // under the default sort and keep input order.
        EXPECT_EQ(numsOf(filter.apply(nodes, std::nullopt, false, std::nullopt, zones, testNow)),
            (QList<qint64> { 1, 2, 3, 4, 5 }));
    }

    // The search text and the sort do not make a filter active, even though encode does store the
    // sort.
    TEST(NodeFilter, ActiveUnlessEveryStoredFieldHasItsDefault)
    {
        struct Case {
            const char* name;
            Changes changes;
            bool active;
        };
        // Values are compared with the defaults, so giving 24 hours explicitly changes nothing.
        // Zero is a real value: max hops 0 differs from no limit, and a set holding only role 0
        // differs from an empty set.
        const std::vector<Case> cases {
            { "default", {}, false },
            { "search text only", { .query = u"abc"_s }, false },
            { "sort only", { .sort = NodeSort::snr }, false },
            { "24 hours given again", { .onlineHours = 24 }, false },
            { "source", { .source = NodeSource::radio }, true },
            { "any time", { .onlineHours = std::optional<int>() }, true },
            { "48 hours", { .onlineHours = 48 }, true },
            { "favourites", { .favoritesOnly = true }, true },
            { "hide MQTT", { .hideMqtt = true }, true },
            { "show ignored", { .showIgnored = true }, true },
            { "max hops 0", { .maxHops = 0 }, true },
            { "roles", { .roles = QSet<qint64> { 0 } }, true },
            { "encrypted", { .encryptedOnly = true }, true },
            { "signed", { .signedOnly = true }, true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(NodeFilter().copyWith(c.changes).active(), c.active);
        }
    }

    TEST(NodeFilter, CopyWithReplacesOnlyTheGivenFieldsAndCanClearOptionalOnes)
    {
        // The fields read back below start away from their defaults, so one that copyWith reset by
        // mistake would show up.
        const NodeFilter filter = NodeFilter().copyWith({ .query = u"q"_s,
            .source = NodeSource::mirror,
            .onlineHours = 6,
            .favoritesOnly = true,
            .maxHops = 2,
            .roles = QSet<qint64> { 1 },
            .sort = NodeSort::name });
        EXPECT_EQ(filter.copyWith({}), filter);

        // An empty optional passed as a value clears the limit; omitting the field would have kept
        // 6 hours and 2 hops.
        const NodeFilter cleared = filter.copyWith(
            { .onlineHours = std::optional<int>(), .maxHops = std::optional<int>() });
        EXPECT_EQ(cleared.onlineHours(), std::nullopt);
        EXPECT_EQ(cleared.maxHops(), std::nullopt);
        EXPECT_EQ(cleared.query(), u"q"_s);
        EXPECT_EQ(cleared.source(), NodeSource::mirror);
        EXPECT_TRUE(cleared.favoritesOnly());
        EXPECT_EQ(cleared.roles(), QSet<qint64> { 1 });
        EXPECT_EQ(cleared.sort(), NodeSort::name);

        // A given empty set clears the roles, which is different from not giving roles at all.
        const NodeFilter changed = filter.copyWith({ .maxHops = 5, .roles = QSet<qint64>() });
        EXPECT_EQ(changed.maxHops(), 5);
        EXPECT_TRUE(changed.roles().isEmpty());
        // Still 6 from the starting filter, not the default 24: copyWith builds on the object it
        // is called on.
        EXPECT_EQ(changed.onlineHours(), 6);
    }

    TEST(NodeFilter, EncodeWritesTheFixedKeyOrderWithoutTheSearchText)
    {
        // The comparison is on exact text, so key order and spacing are part of the stored format.
        // No hop limit is written as null and no roles as an empty list.
        EXPECT_EQ(NodeFilter().encode(),
            u"{\"source\":\"all\",\"onlineHours\":24,\"favoritesOnly\":false,\"hideMqtt\":false,"
            "\"showIgnored\":false,\"maxHops\":null,\"roles\":[],\"encryptedOnly\":false,"
            "\"signedOnly\":false,\"sort\":\"lastHeard\"}"_s);
        // Each field differs from its default, so none can be left out unnoticed. The roles are
        // given unsorted and come out as 2, 5, 11; a QSet has no dependable order, so sorting is
        // what keeps the text the same for equal filters.
        const NodeFilter everything = NodeFilter().copyWith({ .query = u"secret search"_s,
            .source = NodeSource::mirror,
            .onlineHours = std::optional<int>(),
            .favoritesOnly = true,
            .hideMqtt = true,
            .showIgnored = true,
            .maxHops = 0,
            .roles = QSet<qint64> { 11, 2, 5 },
            .encryptedOnly = true,
            .signedOnly = true,
            .sort = NodeSort::hops });
        // The two limits show both forms: null for no limit on hours, and the number 0 for a hop
        // limit of zero.
        EXPECT_EQ(everything.encode(),
            u"{\"source\":\"mirror\",\"onlineHours\":null,\"favoritesOnly\":true,\"hideMqtt\":true,"
            "\"showIgnored\":true,\"maxHops\":0,\"roles\":[2,5,11],\"encryptedOnly\":true,"
            "\"signedOnly\":true,\"sort\":\"hops\"}"_s);
    }

    TEST(NodeFilter, DecodeReadsBackWhatEncodeWrote)
    {
        // No entry sets a query, since a decoded filter could never equal one that had it.
        const std::vector<Changes> filters {
            {},
            { .source = NodeSource::radio, .onlineHours = 1, .sort = NodeSort::name },
            { .source = NodeSource::mirror,
                .onlineHours = std::optional<int>(),
                .maxHops = 7,
                .roles = QSet<qint64> { 0, 3, 12 },
                .sort = NodeSort::snr },
            { .favoritesOnly = true,
                .hideMqtt = true,
                .showIgnored = true,
                .maxHops = 0,
                .encryptedOnly = true,
                .signedOnly = true,
                .sort = NodeSort::hops },
        };
        for (const Changes& changes : filters) {
            const NodeFilter filter = NodeFilter().copyWith(changes);
            // These cases have no names, so the encoded text identifies the failing one.
            SCOPED_TRACE(filter.encode().toStdString());
            EXPECT_EQ(NodeFilter::decode(filter.encode()), filter);
            // The search text never survives storage.
            const NodeFilter searching = filter.copyWith({ .query = u"abc"_s });
            // The two filters differ in their query alone, so decoding must give back the one with
            // the empty query.
            EXPECT_EQ(NodeFilter::decode(searching.encode()), filter);
        }
    }

    // Bad input is handled at two levels. A value of the wrong kind in onlineHours, maxHops or
    // roles discards everything stored, while a bad boolean, an unknown source or sort, or a bad
    // element inside the roles list affects only itself.
    TEST(NodeFilter, DecodeTraps)
    {
        struct Case {
            const char* name;
            // Nothing stored and an empty text are separate inputs, and both give the default
            // filter.
            std::optional<QString> stored;
            Changes expected;
        };
        // A missing onlineHours means 24, but an explicit null means any time. The value 1e12 does
        // not fit an int, so the favoritesOnly beside it is lost too. From the mixed roles list 2,
        // 11 and 12 remain: 12.0 is a whole number and counts, 2.5 does not.
        const std::vector<Case> cases {
            { "nothing stored", std::nullopt, {} },
            { "empty text", u""_s, {} },
            { "not JSON", u"{source"_s, {} },
            { "a list", u"[{\"favoritesOnly\":true}]"_s, {} },
            { "empty object: 24 hours", u"{}"_s, {} },
            { "online hours missing: 24", u"{\"favoritesOnly\":true}"_s,
                { .favoritesOnly = true } },
            { "online hours null: any time", u"{\"onlineHours\":null}"_s,
                { .onlineHours = std::optional<int>() } },
            { "online hours 48", u"{\"onlineHours\":48}"_s, { .onlineHours = 48 } },
            { "online hours as text: the whole default",
                u"{\"onlineHours\":\"24\",\"favoritesOnly\":true,\"sort\":\"name\"}"_s, {} },
            { "online hours not whole: the whole default",
                u"{\"onlineHours\":1.5,\"favoritesOnly\":true}"_s, {} },
            { "online hours beyond any count: the whole default",
                u"{\"onlineHours\":1e12,\"favoritesOnly\":true}"_s, {} },
            { "max hops as text: the whole default", u"{\"maxHops\":\"3\",\"hideMqtt\":true}"_s,
                {} },
            { "max hops null", u"{\"maxHops\":null,\"hideMqtt\":true}"_s, { .hideMqtt = true } },
            { "max hops 0", u"{\"maxHops\":0}"_s, { .maxHops = 0 } },
            { "roles not a list: the whole default", u"{\"roles\":\"2\",\"signedOnly\":true}"_s,
                {} },
            { "roles null: none", u"{\"roles\":null,\"signedOnly\":true}"_s,
                { .signedOnly = true } },
            { "roles with a text and fractions",
                u"{\"roles\":[2,\"x\",11,2.5,null,true,{},12.0]}"_s,
                { .roles = QSet<qint64> { 2, 11, 12 } } },
            { "booleans only as JSON true",
                u"{\"favoritesOnly\":\"true\",\"hideMqtt\":1,\"showIgnored\":true,"
                "\"encryptedOnly\":null,\"signedOnly\":[true]}"_s,
                { .showIgnored = true } },
            { "source and sort by name", u"{\"source\":\"radio\",\"sort\":\"snr\"}"_s,
                { .source = NodeSource::radio, .sort = NodeSort::snr } },
            { "unknown names fall back alone",
                u"{\"source\":\"Radio\",\"sort\":2,\"favoritesOnly\":true}"_s,
                { .favoritesOnly = true } },
            { "a stored query is not read", u"{\"query\":\"abc\"}"_s, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The expected value is also a set of changes to the default, so an empty one asserts
            // the plain default filter.
            EXPECT_EQ(NodeFilter::decode(c.stored), NodeFilter().copyWith(c.expected));
        }
    }

    TEST(NodeFilter, RoleChoicesOfferTheRouterClientOnlyWhileSelected)
    {
        // These are the roles 0 to 12 without 3, in the order they are offered, which is not
        // numeric. Selecting roles already in the list, such as 2 and 11, must not repeat them,
        // and role 3 is added at the end.
        const QList<qint64> offered { 0, 1, 8, 12, 5, 9, 6, 7, 10, 4, 2, 11 };
        EXPECT_EQ(roleChoices({}), offered);
        EXPECT_EQ(roleChoices({ 2, 11 }), offered);
        EXPECT_EQ(roleChoices({ 3 }), offered + QList<qint64> { 3 });
        EXPECT_EQ(roleChoices({ 0, 3 }), offered + QList<qint64> { 3 });
    }

    TEST(NodeFilter, RoleChoicesOfferTheRouterClientWhileAKnownNodeHasIt)
    {
        // The second argument holds the roles of known nodes. Only role 3 has an effect there: 99
        // is not added, and role 3 appears once even when it is both selected and in use.
        const QList<qint64> offered { 0, 1, 8, 12, 5, 9, 6, 7, 10, 4, 2, 11 };
        EXPECT_EQ(roleChoices({}, { 0, 2, 99 }), offered);
        EXPECT_EQ(roleChoices({}, { 0, 3 }), offered + QList<qint64> { 3 });
        EXPECT_EQ(roleChoices({ 3 }, { 3 }), offered + QList<qint64> { 3 });
    }

} // namespace
} // namespace korvane
