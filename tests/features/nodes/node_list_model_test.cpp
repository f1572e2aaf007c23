/*
 * Checks the node list from stored node to shown row: which rows there are and in what order, what
 * their chips and subtitles say, and how the title counts them. The model tests write rows to a
 * temporary database and poll until they have come through the providers, because a write reaches
 * the model later. Ages are measured on a virtual clock that the tests advance. Two tests skip all
 * this and ask NodeTileFacts for a node's facts directly, and one replaces the node stream to put
 * it into states such as loading and failure.
 */
#include "features/nodes/node_list_model.h"

#include "node_models_fixture.h"

#include "data/mesh/node_layout.h"
#include "features/nodes/node_tile_facts.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    using test::resultOf;
    using test::waitUntil;

    // The colours as "#rrggbb", the form in which chipsOf() appends a chip's tint after the "@",
    // so that expected and actual chips compare as plain strings.
    const QString nodeListGreen = QColor::fromRgba(NodeTileFacts::goodColor).name();
    const QString nodeListAmber = QColor::fromRgba(NodeTileFacts::fairColor).name();
    const QString nodeListOrange = QColor::fromRgba(NodeTileFacts::badColor).name();
    const QString nodeListRed = QColor::fromRgba(NodeTileFacts::noneColor).name();

    class NodeListModelTest : public test::NodeModelsFixture { };

    // The node stream is the tests' to set, on an otherwise real container.
    class NodeListTitleTest : public test::NodeModelsFixture {
    protected:
        NodeListTitleTest()
        {
            // Installed before a test body builds its model, so the model starts out loading and
            // then sees only the lists a test sets, not the database's rows.
            container->overrideWith(nodesProvider, [](ProviderRef<AsyncValue<QList<Node>>>&) {
                return AsyncValue<QList<Node>>::loading();
            });
        }

        // A node heard at the clock's present time. An ignored one is still part of the stream but
        // does not pass the default filter, which is how the cases below get "M of N".
        Node heard(qint64 num, bool ignored = false)
        {
            Node::Fields fields;
            fields.num = num;
            fields.longName = u"Нода %1"_s.arg(num);
            fields.lastHeard = clock.now();
            fields.isIgnored = ignored;
            fields.onRadio = true;
            return Node(fields);
        }
    };

    // Takes one model through all the states in turn, so each case also checks that nothing is
    // left over from the case before, such as its rows or its error.
    TEST_F(NodeListTitleTest, TitleAndBodyFollowTheNodeStream)
    {
        prepare();
        NodeListModel model(*container);
        struct Case {
            const char* name;
            AsyncValue<QList<Node>> nodes;
            QString title;
            bool loading;
            QString error;
            bool noNodes;
            bool noMatch;
            int rows;
        };
        // The title names both numbers only when they differ: one ignored node of three gives "2
        // из 3". An empty stream sets noNodes, while a stream whose nodes are all filtered out
        // sets noMatch. The failure carries a node as well, yet no row and no count is shown for
        // it.
        const Case cases[] = {
            { "loading", AsyncValue<QList<Node>>::loading(), u"Ноды"_s, true, {}, false, false, 0 },
            { "all pass", AsyncValue<QList<Node>>::data({ heard(1), heard(2), heard(3) }),
                u"Ноды (3)"_s, false, {}, false, false, 3 },
            { "M of N", AsyncValue<QList<Node>>::data({ heard(1), heard(2, true), heard(3) }),
                u"Ноды (2 из 3)"_s, false, {}, false, false, 2 },
            { "none passes", AsyncValue<QList<Node>>::data({ heard(2, true) }),
                u"Ноды (0 из 1)"_s, false, {}, false, true, 0 },
            { "no nodes", AsyncValue<QList<Node>>::data({}), u"Ноды (0)"_s, false, {}, true,
                false, 0 },
            { "failure", AsyncValue<QList<Node>>::failure(u"Диск недоступен"_s, {}, QList<Node> {
                heard(1) }), u"Ноды"_s, false, u"Диск недоступен"_s, false, false, 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            container->set(nodesProvider, c.nodes);
            // Neighbouring cases have different titles, so the title turning into the expected one
            // shows that the model has taken in the new stream and the checks below do not read
            // the old state.
            ASSERT_TRUE(waitUntil([&] { return model.title() == c.title; })) << model.title().toStdString();
            EXPECT_EQ(model.isLoading(), c.loading);
            EXPECT_EQ(model.errorText(), c.error);
            EXPECT_EQ(model.noNodes(), c.noNodes);
            EXPECT_EQ(model.noMatch(), c.noMatch);
            EXPECT_EQ(model.rows()->count(), c.rows);
        }
    }

    TEST_F(NodeListModelTest, RowsShowHeardTimesAndSignalsInTheirColours)
    {
        prepare();
        NodeListModel model(*container);
        QAbstractItemModelTester tester(model.rows(), QAbstractItemModelTester::FailureReportingMode::Warning);
        struct Case {
            const char* name;
            NodesCompanion node;
            QStringList chips;
        };
        // Heard three hours ago, past the age at which the time is tinted, so the only colour in
        // the row is that of the signal.
        auto rssi = [&](qint64 num, qint64 value) {
            NodesCompanion row = radioNode(num, u"R"_s, 3 * 3600);
            row.rssi = std::optional<qint64>(value);
            return row;
        };
        // Each pair of cases stands on the two sides of a limit. 59 * 60 + 59 = 3599 s is still 59
        // minutes, as ages are rounded down, and at two hours the green goes. Signals are green
        // down to -114, amber from -115 to -119, orange from -120 to -125 and red at -126. A time
        // ahead of the clock reads as just now, not as a negative age.
        const QList<Case> cases {
            { "59 min 59 s", radioNode(1, u"A"_s, 59 * 60 + 59), { u"59 мин назад@"_s + nodeListGreen } },
            { "61 min", radioNode(2, u"B"_s, 61 * 60), { u"1 ч назад@"_s + nodeListGreen } },
            { "2 h", radioNode(3, u"C"_s, 2 * 3600), { u"2 ч назад"_s } },
            { "24 h", radioNode(4, u"D"_s, 24 * 3600), { u"1 д назад"_s } },
            { "ahead of the clock", radioNode(5, u"E"_s, -600),
                { u"только что@"_s + nodeListGreen } },
            { "rssi -114", rssi(11, -114), { u"3 ч назад"_s, u"-114 dBm@"_s + nodeListGreen } },
            { "rssi -115", rssi(12, -115), { u"3 ч назад"_s, u"-115 dBm@"_s + nodeListAmber } },
            { "rssi -119", rssi(13, -119), { u"3 ч назад"_s, u"-119 dBm@"_s + nodeListAmber } },
            { "rssi -120", rssi(14, -120), { u"3 ч назад"_s, u"-120 dBm@"_s + nodeListOrange } },
            { "rssi -125", rssi(15, -125), { u"3 ч назад"_s, u"-125 dBm@"_s + nodeListOrange } },
            { "rssi -126", rssi(16, -126), { u"3 ч назад"_s, u"-126 dBm@"_s + nodeListRed } },
        };
        for (const Case& c : cases)
            storeNode(c.node);
        ASSERT_TRUE(waitUntil([&] { return model.rows()->count() == cases.size(); }));
        EXPECT_EQ(model.title(), u"Ноды (11)"_s);
        // Rows are looked up by node number, so the table need not be in the order of the list.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(chipsOf(factsOf(model, c.node.num.value())), c.chips);
        }
    }

    // A row that appears or changes between two ticks of the shell's clock is aged from the
    // current time, not from the last tick; the tick still moves the ages of the other rows.
    TEST_F(NodeListModelTest, RowsAreAgedFromNowBetweenTicks)
    {
        prepare();
        // 7100 s is 1 h 58 min 20 s, so this row still reads one hour after the 9 s below.
        storeNode(radioNode(30, u"Старая"_s, 7100));
        NodeListModel model(*container);
        ASSERT_TRUE(waitUntil([&] { return model.rows()->count() == 1; }));
        EXPECT_EQ(chipsOf(factsOf(model, 30)), QStringList { u"1 ч назад@"_s + nodeListGreen });

        // Nine seconds after the model's clock reading, one second before the next tick.
        advance(9s);
        struct Case {
            const char* name;
            qint64 num;
            qint64 agoSeconds;
            QString chip;
        };
        // The first two tell the two ways of ageing apart: counted from the clock reading 9 s
        // earlier, 7200 s would be 7191 s and read one hour, and 86400 s would fall short of a
        // day. The third must not be rounded up.
        const Case cases[] = {
            { "two hours", 31, 7200, u"2 ч назад"_s },
            { "one day", 32, 86400, u"1 д назад"_s },
            { "just under two hours", 33, 7199, u"1 ч назад@"_s + nodeListGreen },
        };
        for (const Case& c : cases)
            storeNode(radioNode(c.num, u"Нода %1"_s.arg(c.num), c.agoSeconds));
        // Changed between the ticks too: heard again, now two hours ago.
        storeNode(radioNode(30, u"Старая"_s, 7200));
        // Three new rows and the old one, which the second write to 30 replaces rather than
        // doubles.
        ASSERT_TRUE(waitUntil([&] { return model.rows()->count() == 4; }));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(chipsOf(factsOf(model, c.num)), QStringList { c.chip });
        }
        // Row 30 was listed already, so the row count does not tell when its change has arrived;
        // its chip is polled instead.
        ASSERT_TRUE(waitUntil([&] {
            return chipsOf(factsOf(model, 30)) == QStringList { u"2 ч назад"_s };
        })) << chipsOf(factsOf(model, 30)).join(u", "_s).toStdString();

        // The next tick ages the row that did not change since.
        advance(10s);
        // Row 33 is now 7199 + 10 = 7209 s old, past two hours, though nothing was written to it.
        ASSERT_TRUE(waitUntil([&] {
            return chipsOf(factsOf(model, 33)) == QStringList { u"2 ч назад"_s };
        })) << chipsOf(factsOf(model, 33)).join(u", "_s).toStdString();
    }

    // Of the three nodes, 21 is on the mirror alone and has no preset, 22 is on the mirror alone
    // with its own, and 23 is on the radio with none. Only 23 may borrow the preset from the
    // radio's settings.
    TEST_F(NodeListModelTest, PresetOfARowIsItsOwnOrTheRadiosForRadioNodesOnly)
    {
        prepare();
        container->set(mirrorActiveProvider, true);
        storePreset(meshtastic::Config_LoRaConfig_ModemPreset_MEDIUM_FAST);
        NodesCompanion mirrorOnly = radioNode(21, u"Зеркальная"_s);
        mirrorOnly.onRadio = false;
        mirrorOnly.onMirror = true;
        NodesCompanion ownPreset = radioNode(22, u"Своя"_s);
        ownPreset.modemPreset = std::optional<QString>(u"MediumFast"_s);
        ownPreset.onRadio = false;
        ownPreset.onMirror = true;
        storeNode(mirrorOnly);
        storeNode(ownPreset);
        storeNode(radioNode(23, u"Радио"_s));
        NodeListModel model(*container);
        // Waits for the preset in row 23 as well as for the rows, since the radio's settings and
        // the nodes are stored separately and need not arrive together.
        ASSERT_TRUE(waitUntil([&] {
            return model.rows()->count() == 3
                && factsOf(model, 23).value(u"subtitle"_s).toString().contains(u"MediumFast"_s);
        }));
        // 21 is 0x15, hence the id. No preset is shown although the radio has one: a node known
        // from the mirror alone may be using another.
        EXPECT_EQ(factsOf(model, 21).value(u"subtitle"_s).toString(), u"!00000015 · Client"_s);
        EXPECT_TRUE(factsOf(model, 21).value(u"mirrorOnly"_s).toBool());
        EXPECT_EQ(factsOf(model, 22).value(u"subtitle"_s).toString(),
            u"!00000016 · Client · MediumFast"_s);
        EXPECT_EQ(factsOf(model, 23).value(u"subtitle"_s).toString(),
            u"!00000017 · Client · MediumFast"_s);
        EXPECT_FALSE(factsOf(model, 23).value(u"mirrorOnly"_s).toBool());
    }

    TEST_F(NodeListModelTest, UnmessagableChipStaysWithEveryFieldHidden)
    {
        prepare();
        NodeLayout hidden;
        // toggle() returns the changed layout, so each result has to be assigned for the next
        // field to build on it.
        for (const NodeRowField field : nodeRowFields())
            hidden = hidden.toggle(field, false);
        setSetting(u"nodes.layout"_s, hidden.encode());
        // The row is given hops, signal, MQTT and a key so that the hidden fields have something
        // to hide. The name is empty, which makes the short name empty too.
        NodesCompanion row = radioNode(31, u""_s, 60);
        row.isUnmessagable = true;
        row.hopsAway = std::optional<qint64>(0);
        row.rssi = std::optional<qint64>(-90);
        row.viaMqtt = true;
        row.publicKey = std::optional<QByteArray>(QByteArray(32, 'k'));
        storeNode(row);
        NodeListModel model(*container);
        // With the default layout the row would also have chips for its age and signal, so a
        // single chip shows that the stored layout has been applied.
        ASSERT_TRUE(waitUntil([&] {
            return model.rows()->count() == 1 && chipsOf(factsOf(model, 31)).size() == 1;
        }));
        const QVariantMap facts = factsOf(model, 31);
        // This chip has no text, so chipsOf() gives the name of its icon.
        EXPECT_EQ(chipsOf(facts), QStringList { u"phone_disabled"_s });
        // Without a name the title falls back to the node id, 31 being 0x1f.
        EXPECT_EQ(facts.value(u"title"_s).toString(), u"!0000001f"_s);
        EXPECT_EQ(facts.value(u"subtitle"_s).toString(), QString());
        EXPECT_EQ(facts.value(u"keyIcon"_s).toString(), QString());
    }

    // Works on the facts alone, so neither prepare() nor a model is needed.
    TEST_F(NodeListModelTest, KeyBadgeAndTrailingBadges)
    {
        const QDateTime now = clock.now();
        struct Case {
            const char* name;
            Node::Fields fields;
            QString icon;
            QString tip;
        };
        Node::Fields mismatch { .num = 1, .publicKey = QByteArray(32, 'k'),
            .newPublicKey = QByteArray(32, 'n') };
        Node::Fields withKey { .num = 2, .publicKey = QByteArray(32, 'k') };
        Node::Fields emptyKey { .num = 3, .publicKey = QByteArray() };
        // A second, different key takes precedence over the plain key badge. An empty key has the
        // same icon as a present one, and only the tip tells them apart.
        const Case cases[] = {
            { "mismatch", mismatch, u"key_off"_s, u"Несоответствие открытого ключа"_s },
            { "key", withKey, u"key"_s, u"Есть публичный ключ"_s },
            { "empty key", emptyKey, u"key"_s, u"Нет публичного ключа"_s },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const NodeTileFacts facts = NodeTileFacts::of(Node(c.fields), NodeLayout(), u"LongFast"_s, now);
            EXPECT_EQ(facts.keyIcon, c.icon);
            EXPECT_EQ(facts.keyTip, c.tip);
            // With its field switched off the badge goes in all three cases, the mismatch
            // included.
            const NodeTileFacts hidden = NodeTileFacts::of(
                Node(c.fields), NodeLayout().toggle(NodeRowField::publicKey, false), u"LongFast"_s, now);
            EXPECT_TRUE(hidden.keyIcon.isEmpty());
        }
        // The flags do not exclude one another: one node shows all three badges at once. Being off
        // the radio is what makes it mirror-only here.
        Node::Fields badges { .num = 4, .isFavorite = true, .isIgnored = true, .onRadio = false };
        const NodeTileFacts trailing = NodeTileFacts::of(Node(badges), NodeLayout(), {}, now);
        EXPECT_TRUE(trailing.mirrorOnly);
        EXPECT_TRUE(trailing.ignored);
        EXPECT_TRUE(trailing.favorite);
    }

    TEST_F(NodeListModelTest, HostileValuesStayTextOrDropTheirChip)
    {
        const QDateTime now = clock.now();
        // Markup, a right-to-left override (U+202E), a zero-width space (U+200B) and 200 more
        // characters. The title is expected to be the same string, neither stripped nor shortened.
        const QString hostile = u"<b>Имя</b>\u202Eevil\u200B"_s + QString(200, u'x');
        // Neither role 99 nor hardware 9999 has a name, so the subtitle shows the numbers. NaN and
        // -1 hops give no chip, and as no time of hearing is set there is no age chip either, so
        // the list of chips is empty.
        Node::Fields fields { .num = 7,
            .longName = hostile,
            .hwModel = 9999,
            .role = 99,
            .firmwareVersion = u"2.6.11.60ec05e"_s,
            .snr = std::numeric_limits<double>::quiet_NaN(),
            .hopsAway = -1,
            .onRadio = true };
        const NodeLayout all = NodeLayout()
                                   .toggle(NodeRowField::hardware, true)
                                   .toggle(NodeRowField::firmware, true);
        NodeTileFacts facts = NodeTileFacts::of(Node(fields), all, u"LongFast"_s, now);
        EXPECT_EQ(facts.title, hostile);
        // The firmware is cut to its first three parts, 2.6.11, without the build suffix.
        EXPECT_EQ(facts.subtitle, u"!00000007 · 99 · LongFast · 9999 · 2.6.11"_s);
        EXPECT_TRUE(facts.chips.isEmpty());
        fields.snr = std::numeric_limits<double>::infinity();
        facts = NodeTileFacts::of(Node(fields), all, u"LongFast"_s, now);
        EXPECT_TRUE(facts.chips.isEmpty());
        // Ordinary values bring the chips back, which shows that it was the values that dropped
        // them and not the layout. 6.25 is shown with one decimal as 6.3, and zero hops as
        // "direct".
        fields.snr = 6.25;
        fields.hopsAway = 0;
        facts = NodeTileFacts::of(Node(fields), all, u"LongFast"_s, now);
        // Must hold before at(0) and at(1) are read, which need both chips to be there.
        ASSERT_EQ(facts.chips.size(), 2);
        EXPECT_EQ(facts.chips.at(0).text, u"direct"_s);
        EXPECT_EQ(facts.chips.at(1).text, u"6.3 dB"_s);
    }

    TEST_F(NodeListModelTest, SearchWritesTheQueryAndMatchesLiterally)
    {
        prepare();
        storeNode(radioNode(41, u"Альфа (.*["_s));
        storeNode(radioNode(42, u"Бета"_s));
        NodeListModel model(*container);
        ASSERT_TRUE(waitUntil([&] { return model.rows()->count() == 2; }));
        QSignalSpy queries(&model, &NodeListModel::queryChanged);

        struct Case {
            const char* name;
            QString query;
            QList<qint64> nums;
        };
        // "(.*[" is not a valid regular expression, so finding 41 shows that the text is compared
        // as it is. The second query finds 42 by its id, 0x2a. The long one matches nothing, and
        // clearing it brings both rows back.
        const Case cases[] = {
            { "markup characters", u"(.*["_s, { 41 } },
            { "node id", u"!0000002a"_s, { 42 } },
            { "10 KB", QString(10 * 1024, u'a'), {} },
            { "cleared", QString(), { 41, 42 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            model.setQuery(c.query);
            // The filter and the model's query are checked without waiting, as they change within
            // setQuery(); the rows follow later and are polled.
            EXPECT_EQ(container->read(nodeFilterProvider).query(), c.query);
            EXPECT_EQ(model.query(), c.query);
            ASSERT_TRUE(waitUntil([&] {
                QList<qint64> nums = numsOf(model);
                // Sorted because only the set of rows matters here, not their order.
                std::sort(nums.begin(), nums.end());
                return nums == c.nums;
            }));
        }
        // One signal for each case, as each query differs from the one before it, the first from
        // the empty query at the start.
        EXPECT_EQ(queries.count(), 4);
        EXPECT_TRUE(model.noMatch() == false);
    }

    TEST_F(NodeListModelTest, OneChangedNodeChangesOneRow)
    {
        prepare();
        // Each node was heard as many seconds ago as its number, so no two share a time and the
        // order is settled.
        for (qint64 num = 100; num < 120; ++num)
            storeNode(radioNode(num, u"Нода %1"_s.arg(num), num));
        NodeListModel model(*container);
        ASSERT_TRUE(waitUntil([&] { return model.rows()->count() == 20; }));
        QSignalSpy changes(model.rows(), &QAbstractItemModel::dataChanged);
        QSignalSpy resets(model.rows(), &QAbstractItemModel::modelReset);
        // The time of hearing stays the same, as the clock has not moved, so the row keeps its
        // place and only its signal chip differs.
        NodesCompanion changed = radioNode(105, u"Нода 105"_s, 105);
        changed.rssi = std::optional<qint64>(-100);
        storeNode(changed);
        ASSERT_TRUE(waitUntil([&] { return changes.count() > 0; }));
        // One signal for the row of 105 and no reset: the other 19 rows are left alone, so a view
        // need not rebuild them.
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), model.rows()->indexOf(105));
        EXPECT_EQ(resets.count(), 0);
    }

    // Nodes heard again re-sort the list several times a second; while the user is at the list
    // its rows keep their places (their texts still change, and nodes heard for the first time
    // come in below them), a filter the user chooses shows at once, and the order that waited is
    // applied when the hold lets go: when the pointer leaves, or on the shell's clock a while
    // after the last press, or after a hover that began without the pointer moving over the list.
    TEST_F(NodeListModelTest, TheOrderWaitsWhileTheUserIsAtTheList)
    {
        prepare();
        const QList<qint64> heardFirst { 100, 101, 102, 103, 112 };
        // Heard 160, 161, 162, 163 and 172 s ago, so the newest-first order is that of heardFirst.
        for (const qint64 num : heardFirst)
            storeNode(radioNode(num, u"Нода %1"_s.arg(num), 60 + num));
        NodeListModel model(*container);
        // Rows move and come in during this test, and Fatal ends the run at the first step that
        // breaks the item model's rules.
        QAbstractItemModelTester tester(
            model.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        ASSERT_TRUE(waitUntil([&] { return numsOf(model) == heardFirst; }));

        struct Step {
            const char* name;
            std::function<void()> act;
            // The rows shown once the step has reached the list (a changed fact of `changed`
            // shows it has).
            QList<qint64> shown;
            // Zero stands for a step that stores no node. The steps that do need this wait: their
            // expected order is often the old one, so comparing orders alone would pass before the
            // write had arrived.
            qint64 changed = 0;
        };
        // A second after the last node heard, so that the newest comes first.
        auto heardNow = [&](qint64 num) {
            // Returns the action instead of running it, so the clock moves and the node is stored
            // when the step's turn comes, not while the table is being built.
            return [this, num] {
                advance(1s);
                storeNode(radioNode(num, u"Нода %1"_s.arg(num), 0));
            };
        };
        // Each step goes on from the order the one before left. When the order is held, the node
        // heard last stays where it was; when the hold ends or the search changes, it goes to the
        // top, as 103 does in the third step.
        const Step steps[] = {
            { "the pointer over the list", [&] { model.hold()->setHovered(true); }, heardFirst },
            { "a node heard again keeps its place", heardNow(103), heardFirst, 103 },
            // Node ids !00000064..!00000067: all but 112 (!00000070).
            { "the user's search shows at once", [&] { model.setQuery(u"!0000006"_s); },
                { 103, 100, 101, 102 } },
            { "another node heard again waits", heardNow(101), { 103, 100, 101, 102 }, 101 },
            { "the pointer leaves", [&] { model.hold()->setHovered(false); },
                { 101, 103, 100, 102 } },
            { "a press and the time after it",
                [&] {
                    // The release does not free the order at once: it stays held until lingerTime
                    // has passed since, which the next two steps check from both sides.
                    model.hold()->setPressed(true);
                    model.hold()->setPressed(false);
                },
                { 101, 103, 100, 102 } },
            { "a node heard again within that time", heardNow(102), { 101, 103, 100, 102 }, 102 },
            { "the time is up", [&] { advance(OrderHold::lingerTime); }, { 102, 101, 103, 100 } },
            // Each hover event reports the pointer's place, the one that begins the hover too.
            { "the pointer comes onto the list",
                [&] {
                    // The place that comes with the start of a hover does not count as movement,
                    // so this hover holds the order for lingerTime only.
                    model.hold()->setHovered(true);
                    model.hold()->setPointer(QPointF(40, 300));
                },
                { 102, 101, 103, 100 } },
            // !0000006a passes the search.
            { "a node heard for the first time comes in below, another heard again waits",
                [&] {
                    // Two seconds pass here and the next step adds lingerTime - 2s, which makes
                    // exactly lingerTime since the hover began. 106 is newer than the rows above
                    // it but comes in at the end, and is sorted only when the hold lets go.
                    advance(1s);
                    storeNode(radioNode(106, u"Нода 106"_s, 0));
                    advance(1s);
                    storeNode(radioNode(100, u"Нода 100"_s, 0));
                },
                { 102, 101, 103, 100, 106 }, 100 },
            { "the pointer has not moved over the list since",
                [&] { advance(OrderHold::lingerTime - 2s); }, { 100, 106, 102, 101, 103 } },
            { "the pointer moves", [&] { model.hold()->setPointer(QPointF(40, 320)); },
                { 100, 106, 102, 101, 103 } },
            { "a node heard again keeps its place however long the pointer rests",
                [&] {
                    // Once the pointer has moved, the hover holds without a time limit: after
                    // twice lingerTime 103 is heard again and still stays last.
                    advance(OrderHold::lingerTime * 2);
                    heardNow(103)();
                },
                { 100, 106, 102, 101, 103 }, 103 },
            { "the pointer leaves at last", [&] { model.hold()->setHovered(false); },
                { 103, 100, 106, 102, 101 } },
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act();
            if (step.changed) {
                ASSERT_TRUE(waitUntil([&] {
                    // Compares the start only, since the chip's text is followed by its colour;
                    // value(0) gives an empty string while there is no chip.
                    return chipsOf(factsOf(model, step.changed)).value(0).startsWith(u"только что"_s);
                }));
            }
            ASSERT_TRUE(waitUntil([&] { return numsOf(model) == step.shown; }))
                << QDebug::toString(numsOf(model)).toStdString();
        }
    }

    // A page that a hidden tab keeps follows nothing that changes at every text heard: while it
    // is not shown no query of the node rows exists (nor the clock), and its rows stay as they
    // were; shown again, it keeps them (no loading state, no row removed) until the rows have been
    // read once more, then shows them as they are now, under the search it had.
    TEST_F(NodeListModelTest, AHiddenListReadsNoNodesAndKeepsItsRows)
    {
        int reads = 0;
        // Counts how often the node stream is built and then calls the provider's own builder, so
        // the model still gets the real rows.
        container->overrideWith(nodesProvider, [&reads](ProviderRef<AsyncValue<QList<Node>>>& ref) {
            ++reads;
            return nodesProvider.build()(ref);
        });
        prepare();
        for (qint64 num = 100; num < 105; ++num)
            storeNode(radioNode(num, u"Нода %1"_s.arg(num), 60 + num));
        // Does not match the search, which makes the title 5 of 6.
        storeNode(radioNode(200, u"Альфа"_s));
        NodeListModel model(*container);
        model.setQuery(u"Нода"_s);
        const QList<qint64> before { 100, 101, 102, 103, 104 };
        ASSERT_TRUE(waitUntil([&] { return numsOf(model) == before; }));
        const QString title = model.title();
        EXPECT_EQ(title, u"Ноды (5 из 6)"_s);
        EXPECT_EQ(reads, 1);

        model.setShown(false);
        // The providers are let go some time after the call, so the test waits for that before it
        // starts to count signals.
        ASSERT_TRUE(waitUntil([&] {
            return !container->isBuilt(nodesProvider) && !container->isBuilt(filteredNodesProvider)
                && !container->isBuilt(clockProvider);
        }));
        QSignalSpy inserted(model.rows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model.rows(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
        QSignalSpy states(&model, &NodeListModel::stateChanged);
        // Texts heard meanwhile: a node heard again and one heard for the first time.
        storeNode(radioNode(102, u"Нода 102"_s, 0));
        storeNode(radioNode(105, u"Нода 105"_s, 0));
        // The clock moves on too, which would change the ages of the rows if the model still
        // followed it.
        advance(std::chrono::seconds(30));
        EXPECT_FALSE(container->isBuilt(nodesProvider));
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(numsOf(model), before);
        EXPECT_EQ(inserted.count() + removed.count() + changed.count() + states.count(), 0);

        QList<bool> loading;
        // Notes the loading state at each signal, because a brief one would be over by the time of
        // the checks at the end.
        QObject::connect(
            &model, &NodeListModel::stateChanged, [&] { loading << model.isLoading(); });
        model.setShown(true);
        // Checked right after the call, before new rows can have been read: what is shown is still
        // the old list.
        EXPECT_EQ(numsOf(model), before);
        EXPECT_EQ(model.title(), title);
        EXPECT_FALSE(model.isLoading());
        // 105 was stored while the list was hidden, so its row shows that the new reading has
        // arrived.
        ASSERT_TRUE(waitUntil([&] { return numsOf(model).contains(105); }))
            << QDebug::toString(numsOf(model)).toStdString();
        EXPECT_EQ(model.title(), u"Ноды (6 из 7)"_s);
        EXPECT_EQ(model.query(), u"Нода"_s);
        EXPECT_FALSE(loading.contains(true));
        // Counted since the list was hidden: the old rows were kept and updated, not taken out and
        // put in again.
        EXPECT_EQ(removed.count(), 0);
        // One reading for each time the list was shown; the search and the writes caused none.
        EXPECT_EQ(reads, 2);
    }

    // The position is kept per owner object rather than in a model, so it can outlast the model.
    // An owner with nothing remembered and a null owner both give -1.
    TEST_F(NodeListModelTest, ScrollPositionIsKeptOnItsOwner)
    {
        QObject router;
        EXPECT_EQ(NodeListModel::rememberedNum(&router), -1);
        NodeListModel::rememberScroll(&router, 150, 12.5);
        EXPECT_EQ(NodeListModel::rememberedNum(&router), 150);
        EXPECT_EQ(NodeListModel::rememberedOffset(&router), 12.5);
        EXPECT_EQ(NodeListModel::rememberedNum(nullptr), -1);
    }

} // namespace
} // namespace korvane
