/*
 * Checks the models behind the node filter sheet and the node layout sheet against a provider
 * container and its database. The filter sheet works on the shared nodeFilterProvider, so the
 * tests drive the model and read the provider back, or change a provider or a stored row and read
 * the chips. The layout sheet's choices end up in the stored setting nodes.layout. Each test calls
 * the fixture's prepare() before it builds a model. Filter changes are checked straight after the
 * call, while results that pass through stored rows or settings are polled with waitUntil.
 */
#include "features/nodes/node_filter_sheet_model.h"
#include "features/nodes/node_layout_sheet_model.h"

#include "node_models_fixture.h"

#include "data/mesh/node_layout.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace korvane {
namespace {

    using test::resultOf;
    using test::waitUntil;

    // The models hand out lists of maps, so the helpers flatten them to plain string lists that
    // compare in one step, order included.
    class NodeSheetModelsTest : public test::NodeModelsFixture {
    protected:
        // The label of each selected chip.
        static QStringList selectedOf(const QVariantList& chips)
        {
            QStringList labels;
            for (const QVariant& chip : chips) {
                // A map without the key gives an invalid QVariant, whose toBool() is false, so
                // such a chip counts as not selected.
                if (chip.toMap().value(u"selected"_s).toBool())
                    labels << chip.toMap().value(u"label"_s).toString();
            }
            return labels;
        }
        // The key is a parameter because switches carry their text under "title" where chips use
        // "label". An entry without the key adds an empty string, so the result keeps one item per
        // entry.
        static QStringList labelsOf(const QVariantList& chips, const QString& key = u"label"_s)
        {
            QStringList labels;
            for (const QVariant& chip : chips)
                labels << chip.toMap().value(key).toString();
            return labels;
        }
        // Returns a copy read at the time of the call, so a filter saved before an action still
        // holds the old values afterwards.
        NodeFilter filter() { return container->read(nodeFilterProvider); }
    };

    TEST_F(NodeSheetModelsTest, DefaultFilterSelectsItsChipsAndOffersNoReset)
    {
        prepare();
        NodeFilterSheetModel model(*container);
        EXPECT_EQ(selectedOf(model.sortChips()), QStringList { u"по времени"_s });
        EXPECT_EQ(selectedOf(model.heardChips()), QStringList { u"за сутки"_s });
        EXPECT_EQ(selectedOf(model.hopsChips()), QStringList { u"любое"_s });
        EXPECT_TRUE(model.allRoles());
        EXPECT_TRUE(selectedOf(model.roleChips()).isEmpty());
        // The order counts as well as the names. Router Client is not among these twelve; it takes
        // a stored node with that role to bring it in.
        EXPECT_EQ(labelsOf(model.roleChips()),
            (QStringList { u"Client"_s, u"Client Mute"_s, u"Client Hidden"_s, u"Client Base"_s,
                u"Tracker"_s, u"Lost And Found"_s, u"Sensor"_s, u"Tak"_s, u"Tak Tracker"_s,
                u"Repeater"_s, u"Router"_s, u"Router Late"_s }));
        EXPECT_FALSE(model.showSource());
        EXPECT_FALSE(model.isActive());
        EXPECT_EQ(labelsOf(model.switches(), u"title"_s),
            (QStringList { u"Только избранные"_s, u"Только зашифрованные"_s,
                u"Только подписанные"_s, u"Скрыть ноды через MQTT"_s,
                u"Показывать игнорируемые"_s }));
    }

    // Runs the controls in turn on one filter that keeps building up. Each expected value is the
    // filter from just before with one field changed, so a control that also touched a second
    // field would fail its own case.
    TEST_F(NodeSheetModelsTest, EachControlChangesOneFieldAndKeepsTheQuery)
    {
        prepare();
        NodeFilterSheetModel model(*container);
        container->set(nodeFilterProvider, filter().copyWith({ .query = u"аль"_s }));
        struct Case {
            const char* name;
            std::function<void()> act;
            NodeFilter::Changes expected;
        };
        // The order matters because the filter is not reset between cases: "any hops" lifts the
        // limit of 0 set just before, "second role" expects {2, 9} because role 9 is still on, and
        // "all roles" needs those two there to clear. The model takes -1 for no limit, which the
        // filter holds as an empty optional; 0 hops is a real limit.
        const Case cases[] = {
            { "sort by name", [&] { model.chooseSort(int(NodeSort::name)); },
                { .sort = NodeSort::name } },
            { "heard any time", [&] { model.chooseHeard(-1); },
                { .onlineHours = std::optional<int>() } },
            { "heard 7 days", [&] { model.chooseHeard(168); }, { .onlineHours = 168 } },
            { "direct only", [&] { model.chooseHops(0); }, { .maxHops = 0 } },
            { "any hops", [&] { model.chooseHops(-1); }, { .maxHops = std::optional<int>() } },
            { "source radio", [&] { model.chooseSource(int(NodeSource::radio)); },
                { .source = NodeSource::radio } },
            { "favourites", [&] { model.setSwitch(u"favoritesOnly"_s, true); },
                { .favoritesOnly = true } },
            { "encrypted", [&] { model.setSwitch(u"encryptedOnly"_s, true); },
                { .encryptedOnly = true } },
            { "signed", [&] { model.setSwitch(u"signedOnly"_s, true); }, { .signedOnly = true } },
            { "hide MQTT", [&] { model.setSwitch(u"hideMqtt"_s, true); }, { .hideMqtt = true } },
            { "show ignored", [&] { model.setSwitch(u"showIgnored"_s, true); },
                { .showIgnored = true } },
            { "role on", [&] { model.setRole(9, true); }, { .roles = QSet<qint64> { 9 } } },
            { "second role", [&] { model.setRole(2, true); }, { .roles = QSet<qint64> { 2, 9 } } },
            { "all roles", [&] { model.chooseAllRoles(); }, { .roles = QSet<qint64>() } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const NodeFilter before = filter();
            c.act();
            EXPECT_EQ(filter(), before.copyWith(c.expected));
            EXPECT_EQ(filter().query(), u"аль"_s);
        }
        EXPECT_TRUE(model.isActive());
        // Reset keeps the query and the sort order and puts the rest back to defaults. Neither of
        // the two makes a filter active, so isActive() turns false although the sort is still by
        // name.
        model.reset();
        EXPECT_EQ(filter(),
            NodeFilter().copyWith({ .query = u"аль"_s, .sort = NodeSort::name }));
        EXPECT_FALSE(model.isActive());
    }

    // An empty role set means all roles, not none: switching role 4 on gives {4}, and switching it
    // off leaves {}, which has to read as all roles again.
    TEST_F(NodeSheetModelsTest, LastRoleOffSelectsAllAgain)
    {
        prepare();
        NodeFilterSheetModel model(*container);
        model.setRole(4, true);
        EXPECT_FALSE(model.allRoles());
        EXPECT_EQ(selectedOf(model.roleChips()), QStringList { u"Repeater"_s });
        model.setRole(4, false);
        EXPECT_TRUE(model.allRoles());
        EXPECT_TRUE(filter().roles().isEmpty());
    }

    TEST_F(NodeSheetModelsTest, RouterClientIsOfferedForAStoredRoleThreeNode)
    {
        prepare();
        NodeFilterSheetModel model(*container);
        EXPECT_FALSE(labelsOf(model.roleChips()).contains(u"Router Client"_s));
        NodesCompanion row = radioNode(51, u"Старый роутер"_s);
        row.role = qint64(3);
        storeNode(row);
        // The row reaches the model by way of the database, so the chip is polled for. It joins
        // after the fixed ones, which keep their places.
        ASSERT_TRUE(waitUntil(
            [&] { return labelsOf(model.roleChips()).contains(u"Router Client"_s); }));
        EXPECT_EQ(labelsOf(model.roleChips()).last(), u"Router Client"_s);
    }

    TEST_F(NodeSheetModelsTest, SourceFollowsTheMirrorAndAMirrorSourceStaysInForce)
    {
        prepare();
        NodeFilterSheetModel model(*container);
        container->set(mirrorActiveProvider, true);
        ASSERT_TRUE(model.showSource());
        EXPECT_EQ(selectedOf(model.sourceChips()), QStringList { u"все"_s });
        model.chooseSource(int(NodeSource::mirror));
        container->set(mirrorActiveProvider, false);
        EXPECT_FALSE(model.showSource());
        // Switching the mirror off hides the source chips but leaves the chosen source in the
        // filter, so the sheet must go on reporting an active filter.
        EXPECT_EQ(filter().source(), NodeSource::mirror);
        EXPECT_TRUE(model.isActive());
    }

    TEST_F(NodeSheetModelsTest, StoredFilterLeavesOutTheQuery)
    {
        prepare();
        // The callback has nothing to do, as the value is an empty monostate. The subscription is
        // kept in a named variable so that it lasts to the end of the test.
        const ProviderSubscription persist
            = container->listen(nodeFilterPersistProvider, [](const std::monostate&) {});
        NodeFilterSheetModel model(*container);
        NodeListModel list(*container);
        // The query is set through the list's model and the switch through the sheet's; both land
        // in the same shared filter.
        list.setQuery(u"секрет"_s);
        // The stored filter is restored first and replaces what changed before; the switch is
        // set again until its change is the one written.
        ASSERT_TRUE(waitUntil([&] {
            if (!filter().favoritesOnly())
                model.setSwitch(u"favoritesOnly"_s, true);
            return setting(u"nodes.filter"_s).contains(u"\"favoritesOnly\":true"_s);
        }));
        EXPECT_EQ(filter().query(), u"секрет"_s);
        const QString stored = setting(u"nodes.filter"_s);
        EXPECT_FALSE(stored.contains(u"секрет"_s)) << stored.toStdString();
        // Equality with a default filter plus one field also shows that decoding yields an empty
        // query and that no other field was stored as changed.
        EXPECT_EQ(NodeFilter::decode(stored), NodeFilter().copyWith({ .favoritesOnly = true }));
    }

    TEST_F(NodeSheetModelsTest, LayoutSheetPreviewsTheFirstNodeAndStoresEachSwitch)
    {
        prepare();
        NodeLayoutSheetModel model(*container);
        ASSERT_TRUE(waitUntil([&] { return model.fields().size() == 11; }));
        EXPECT_FALSE(model.hasPreview());
        EXPECT_TRUE(model.preview().isEmpty());
        EXPECT_EQ(labelsOf(model.fields()),
            (QStringList { u"Идентификатор"_s, u"Роль устройства"_s, u"Пресет"_s,
                u"Время последнего вещания"_s, u"Прыжков"_s, u"Позиция"_s, u"Сигнал"_s,
                u"MQTT"_s, u"Публичный ключ"_s, u"Модель устройства"_s, u"Версия прошивки"_s }));

        NodesCompanion row = radioNode(61, u"Первая"_s);
        // Neither of these two values appears in the default subtitle; they are there for the
        // switches below to bring out.
        row.hwModel = qint64(9);
        row.firmwareVersion = std::optional<QString>(u"2.6.11.60ec05e"_s);
        storeNode(row);
        ASSERT_TRUE(waitUntil([&] { return model.hasPreview(); }));
        EXPECT_EQ(model.preview().value(u"title"_s).toString(), u"Первая"_s);
        const QString defaultLine = model.preview().value(u"subtitle"_s).toString();
        // The identifier is the node number as eight hex digits: 61 is 0x3d, hence !0000003d.
        EXPECT_EQ(defaultLine, u"!0000003d · Client · LongFast"_s);

        model.setShown(u"hardware"_s, true);
        // Only the difference from the default layout is stored, with a plus for a field switched
        // on. Once the fields are back at their defaults the list is empty, "[]".
        ASSERT_TRUE(waitUntil([&] { return setting(u"nodes.layout"_s) == u"[\"+hardware\"]"_s; }));
        ASSERT_TRUE(waitUntil([&] {
            // Index 9, counted from 0, is the hardware entry in the label list checked above.
            // Reordering the fields means changing this index too.
            return model.fields().at(9).toMap().value(u"shown"_s).toBool();
        }));
        model.setShown(u"firmware"_s, true);
        ASSERT_TRUE(waitUntil([&] {
            return model.preview().value(u"subtitle"_s).toString().endsWith(u" · 2.6.11"_s);
        }));
        model.setShown(u"hardware"_s, false);
        ASSERT_TRUE(waitUntil([&] { return !model.fields().at(9).toMap().value(u"shown"_s).toBool(); }));
        model.setShown(u"firmware"_s, false);
        ASSERT_TRUE(waitUntil([&] { return setting(u"nodes.layout"_s) == u"[]"_s; }));
        ASSERT_TRUE(waitUntil(
            [&] { return model.preview().value(u"subtitle"_s).toString() == defaultLine; }));
        // An unknown field name must leave the stored list as it was.
        model.setShown(u"nosuchfield"_s, true);
        EXPECT_EQ(setting(u"nodes.layout"_s), u"[]"_s);
    }

} // namespace
} // namespace korvane
