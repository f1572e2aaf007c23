import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// A drop-down whose option list and value change in one update shows the value the form holds,
// whichever of the two reaches it first: the tile alone with both orders, and the form view over
// the LoRa and TAK sections, where a number no list knows brings an option of its own.
Item {
    id: root
    width: 900
    height: 1400

    Component {
        id: tileComponent
        ChoiceTile {
            width: root.width
        }
    }

    Component {
        id: formComponent
        SettingsFormView {
            width: root.width
        }
    }

    TestCase {
        id: testCase
        name: "ChoiceTile"
        when: windowShown

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function options(count, extra) {
            const list = [];
            for (let n = 1; n <= count; ++n)
                list.push({ label: "Option " + n, value: n });
            if (extra !== undefined)
                list.push({ label: String(extra), value: extra });
            return list;
        }

        function optionIn(node, label) {
            for (let i = 0; i < node.children.length; ++i) {
                const child = node.children[i];
                if (child.objectName === "choiceOption" && child.modelData.label === label)
                    return child;
                const inner = optionIn(child, label);
                if (inner)
                    return inner;
            }
            return null;
        }

        // Picks the option labelled `label` from `combo`'s list like a user.
        function pick(combo, label) {
            mouseClick(combo);
            tryVerify(() => combo.popup.opened);
            let option = null;
            tryVerify(() => (option = optionIn(combo.popup.contentItem, label)) !== null);
            combo.popup.contentItem.positionViewAtIndex(option.index, ListView.Contain);
            wait(0);
            mouseClick(option);
            tryVerify(() => !combo.popup.visible);
        }

        function test_tileFollowsEitherOrder_data() {
            const grown = options(7, 20);
            const plain = options(7);
            const cases = [];
            for (const order of ["options first", "value first"]) {
                cases.push({ tag: "an unlisted number goes, " + order, order: order,
                             from: grown, fromIndex: 7, to: plain, toIndex: 2,
                             shown: "Option 3" });
                cases.push({ tag: "an unlisted number comes, " + order, order: order,
                             from: plain, fromIndex: 2, to: grown, toIndex: 7, shown: "20" });
                cases.push({ tag: "the list changes, the place stays, " + order, order: order,
                             from: grown, fromIndex: 4, to: plain, toIndex: 4,
                             shown: "Option 5" });
                cases.push({ tag: "a list without the value, " + order, order: order,
                             from: plain, fromIndex: 2, to: options(3), toIndex: -1, shown: "" });
            }
            return cases;
        }

        function test_tileFollowsEitherOrder(data) {
            const tile = createTemporaryObject(tileComponent, root,
                                               { options: data.from, currentChoice: data.fromIndex });
            verify(tile !== null);
            const combo = item(tile, "choiceBox");
            compare(combo.currentIndex, data.fromIndex);

            // One update: no event is handled between the two changes.
            if (data.order === "options first") {
                tile.options = data.to;
                tile.currentChoice = data.toIndex;
            } else {
                tile.currentChoice = data.toIndex;
                tile.options = data.to;
            }
            compare(combo.currentIndex, data.toIndex);
            compare(combo.displayText, data.shown);
            // Nothing later moves it.
            wait(0);
            compare(combo.currentIndex, data.toIndex);
        }

        function test_formChangesOptionsAndValueTogether_data() {
            return [
                { tag: "TAK team picked over an unlisted number", section: "tak",
                  start: { team: 20 }, key: "team", pick: "Orange", value: 3, shown: "Orange",
                  count: 15 },
                { tag: "LoRa hops reported over an unlisted number", section: "lora",
                  start: { hopLimit: 9 }, key: "hopLimit", report: { hopLimit: 3 }, value: 3,
                  shown: "3", count: 7 },
                { tag: "TAK team reported as an unlisted number", section: "tak",
                  start: { team: 3 }, key: "team", report: { team: 20 }, value: 20,
                  shown: "20", count: 16 },
            ];
        }

        function test_formChangesOptionsAndValueTogether(data) {
            const form = Rig.form(data.section, data.start);
            verify(form !== null);
            const view = createTemporaryObject(formComponent, root, { form: form });
            verify(view !== null);
            let combo = null;
            tryVerify(() => (combo = findChild(view, "field:" + data.key)) !== null);
            combo = item(combo, "choiceBox");
            const before = combo.count;

            if (data.pick !== undefined) {
                pick(combo, data.pick);
            } else {
                const fresh = Object.assign({}, form.values, data.report);
                form.reload(fresh);
            }
            compare(form.value(data.key), data.value);
            compare(combo.count, data.count);
            verify(combo.count !== before);
            compare(combo.displayText, data.shown);
            compare(combo.currentText, data.shown);
            compare(combo.valueAt(combo.currentIndex), data.value);
        }
    }
}
