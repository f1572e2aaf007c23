/*
 * Checks NodeLayout, which records the node row fields that are hidden and stores them as a JSON
 * list of differences from the default. A bare name in that list turns off a field shown by
 * default, and a name with a plus sign turns on one of the two opt-in fields. toggle gives a
 * changed layout, encode writes it and decode reads it back, so the tests compare both the text
 * and the resulting hidden set. The last test pins the field order, on which the stored text
 * depends.
 */
#include "data/mesh/node_layout.h"

#include "node_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using F = NodeRowField;

    TEST(NodeLayout, DefaultShowsEverythingButTheOptInFields)
    {
        const NodeLayout layout;
        for (const NodeRowField field : nodeRowFields()) {
            SCOPED_TRACE(nodeRowFieldName(field).toStdString());
            // Only hardware and firmware start hidden, and a default layout has no differences to
            // store, hence the empty list below.
            EXPECT_EQ(layout.shows(field), field != F::hardware && field != F::firmware);
        }
        EXPECT_EQ(layout.encode(), u"[]"_s);
    }

    TEST(NodeLayout, DecodeReadsDifferencesFromTheDefault)
    {
        struct Case {
            const char* name;
            std::optional<QString> stored;
            // The complete set of hidden fields, so opt-in fields that stay off must be listed
            // too.
            QSet<NodeRowField> hidden;
        };
        const QSet<NodeRowField> byDefault { F::hardware, F::firmware };
        // Text that is not a JSON list gives the default, while a bad entry inside a list is
        // skipped alone. Plus and bare names work only in their own direction: "+id" does nothing
        // because id is shown by default, and a bare "hardware" does nothing because it is already
        // hidden.
        const std::vector<Case> cases {
            { "nothing stored", std::nullopt, byDefault },
            { "empty text", u""_s, byDefault },
            { "not JSON", u"[\"role\""_s, byDefault },
            { "an object", u"{\"role\":true}"_s, byDefault },
            { "empty list", u"[]"_s, byDefault },
            { "hardware turned on, role turned off", u"[\"+hardware\",\"role\"]"_s,
                { F::role, F::firmware } },
            { "hardware without the plus sign shows neither opt-in field", u"[\"hardware\"]"_s,
                byDefault },
            { "unknown entries and other kinds are ignored",
                u"[\"role\",5,null,\"unknown\",\"+id\",\"+firmware\",[\"mqtt\"],\"role\"]"_s,
                { F::role, F::hardware } },
            { "names match exactly", u"[\"Role\",\" id\",\"+Hardware\"]"_s, byDefault },
            { "everything off",
                u"[\"id\",\"role\",\"preset\",\"lastHeard\",\"hops\",\"position\",\"signal\","
                "\"mqtt\",\"publicKey\"]"_s,
                { F::id, F::role, F::preset, F::lastHeard, F::hops, F::position, F::signal, F::mqtt,
                    F::publicKey, F::hardware, F::firmware } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(NodeLayout::decode(c.stored).hidden(), c.hidden);
        }
    }

    TEST(NodeLayout, EncodeListsChangesInFieldOrderAndReadsBack)
    {
        struct Case {
            const char* name;
            NodeLayout layout;
            QString stored;
        };
        // The text depends on the final state, not on the toggles made: entries follow field
        // order, and switching signal off and on again leaves nothing to store.
        const std::vector<Case> cases {
            { "role off, hardware on",
                NodeLayout().toggle(F::role, false).toggle(F::hardware, true),
                u"[\"role\",\"+hardware\"]"_s },
            { "toggled in another order",
                NodeLayout().toggle(F::firmware, true).toggle(F::id, false),
                u"[\"id\",\"+firmware\"]"_s },
            { "toggled back", NodeLayout().toggle(F::signal, false).toggle(F::signal, true),
                u"[]"_s },
            { "everything on", NodeLayout(QSet<NodeRowField>()),
                u"[\"+hardware\",\"+firmware\"]"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.layout.encode(), c.stored);
            EXPECT_EQ(NodeLayout::decode(c.stored), c.layout);
        }
        // Every single switch survives storage both ways.
        for (const NodeRowField field : nodeRowFields()) {
            SCOPED_TRACE(nodeRowFieldName(field).toStdString());
            // Flips the field from its default, so this turns hardware and firmware on and the
            // others off.
            const NodeLayout flipped = NodeLayout().toggle(field, !NodeLayout().shows(field));
            // Without this check a toggle that did nothing would still pass the round trip below.
            EXPECT_NE(flipped, NodeLayout());
            EXPECT_EQ(NodeLayout::decode(flipped.encode()), flipped);
        }
    }

    TEST(NodeLayout, EveryFieldHasItsOwnNameAndLabel)
    {
        const QList<NodeRowField> order { F::id, F::role, F::preset, F::lastHeard, F::hops,
            F::position, F::signal, F::mqtt, F::publicKey, F::hardware, F::firmware };
        EXPECT_EQ(nodeRowFields(), order);
        // Sets drop duplicates, so sizes equal to the field count prove that no two fields share a
        // name or a label.
        QSet<QString> names;
        QSet<QString> labels;
        for (const NodeRowField field : nodeRowFields()) {
            names.insert(nodeRowFieldName(field));
            labels.insert(nodeRowFieldLabel(field));
            EXPECT_FALSE(nodeRowFieldLabel(field).isEmpty());
        }
        EXPECT_EQ(names.size(), order.size());
        EXPECT_EQ(labels.size(), order.size());
    }

} // namespace
} // namespace korvane
