import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The telemetry card in a harness of its own and the telemetry page at its route, driven like a
// user. The cases run in name order and share one container and radio.
Item {
    id: root
    width: 900
    height: 1400

    readonly property double peer: 268435457 // 0x10000001, a neighbour of the fake radio

    AppRouter {
        id: testRouter
    }

    Component {
        id: sectionComponent
        Column {
            width: root.width
            property alias section: section

            TelemetrySection {
                id: section
                width: parent.width
                router: testRouter
                nodeNum: root.peer
            }
        }
    }

    // Pages above the shell, as the shell draws them: through the route-to-screen table.
    RouteStackView {
        id: stackView
        router: testRouter
        stack: testRouter.rootStack
        width: root.width
        height: root.height
    }

    TestCase {
        id: testCase
        name: "Telemetry"
        when: windowShown

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        // Every visible item called `name` under `from`.
        function all(from, name) {
            const out = [];
            const walk = node => {
                for (let i = 0; i < node.children.length; ++i) {
                    const child = node.children[i];
                    if (child.objectName === name && child.visible)
                        out.push(child);
                    walk(child);
                }
            };
            walk(from);
            return out;
        }

        function openPage(location) {
            testRouter.go(location);
            let page = null;
            tryVerify(() => {
                page = findChild(stackView, "telemetryPage");
                return page !== null && page.visible;
            }, 5000);
            // A page comes in from the right; a click while it moves ends away from its press.
            tryVerify(() => page.mapToItem(stackView, 0, 0).x === 0, 5000, "the page still moves");
            return page;
        }

        function closePage() {
            testRouter.back();
            tryVerify(() => findChild(stackView, "telemetryPage") === null, 5000);
        }

        // A case that failed with its page open leaves it to no case after it.
        function cleanup() {
            while (testRouter.back()) { }
            tryVerify(() => findChild(stackView, "telemetryPage") === null, 5000);
        }

        function scrollTo(page, target) {
            const body = item(page, "telemetryScroller");
            const y = target.mapToItem(body.contentItem, 0, 0).y;
            body.contentY = Math.max(0, Math.min(y - 40, body.contentHeight - body.height));
        }

        function card(page, title) {
            let found = null;
            tryVerify(() => {
                found = findChild(page, "telemetryChartCard:" + title);
                return found !== null && found.visible;
            }, 5000, "no card " + title);
            return found;
        }

        function test_a_sectionRowsAndRequests() {
            Rig.storeNode(root.peer, "Соседка", true);
            const harness = createTemporaryObject(sectionComponent, root);
            const section = harness.section;
            const request = item(section, "telemetryRequestRow");
            const button = item(section, "telemetryRequestButton");
            // Nothing stored, the radio not connected.
            tryCompare(request, "subtitle", "Замеров по радио пока нет");
            compare(all(section, "telemetryKindRow:environment").length, 0);
            verify(!button.enabled);

            Rig.storeSample(root.peer, "environment", 300, { temperature: 21.5 });
            tryVerify(() => all(section, "telemetryKindRow:environment").length === 1, 5000);
            const row = all(section, "telemetryKindRow:environment")[0];
            compare(row.title, "Метрики окружения");
            compare(row.subtitle, "5 мин назад");
            compare(request.subtitle, "Нода ответит текущими значениями");
            compare(all(section, "telemetryKindRow:device").length, 0);
            verify(!button.enabled, "not while disconnected");

            // Connecting opens the radio's own node database: the card follows it.
            Rig.connectRadio();
            tryVerify(() => Rig.radioReady(), 10000);
            tryVerify(() => button.enabled, 5000);
            tryCompare(request, "subtitle", "Замеров по радио пока нет", 5000);
            Rig.storeSample(root.peer, "environment", 60, { temperature: 21.5 });
            tryVerify(() => all(section, "telemetryKindRow:environment").length === 1, 5000);

            Rig.clearToasts();
            mouseClick(button);
            const menu = item(section, "telemetryRequestMenu");
            tryVerify(() => menu.opened);
            const local = findChild(menu.contentItem, "telemetryRequestItem4");
            verify(local !== null);
            compare(local.text, "Локальная статистика");
            compare(local.height, 48);
            mouseClick(findChild(menu.contentItem, "telemetryRequestItem3"));
            tryVerify(() => Rig.toastTexts().length === 1, 5000);
            compare(Rig.toastTexts(), ["Запрос отправлен — ждём ответ"]);
            compare(Rig.requestsTo(root.peer), ["powerMetrics"]);

            Rig.clearToasts();
            mouseClick(button);
            tryVerify(() => menu.opened);
            mouseClick(findChild(menu.contentItem, "telemetryRequestItem4"));
            tryVerify(() => Rig.toastTexts().length === 1, 5000);
            compare(Rig.requestsTo(root.peer), ["powerMetrics", "localStats"]);
            Rig.clearToasts();

            // A tap on a kind opens its page.
            mouseClick(all(section, "telemetryKindRow:environment")[0]);
            compare(testRouter.location, "/node/268435457/telemetry/environment");
            const page = openPage("/node/268435457/telemetry/environment");
            verify(item(page, "telemetryPageRequest").enabled);
            closePage();
        }

        function test_b_mirrorOnlyNodeIsNotAsked() {
            Rig.storeNode(77, "Зеркальная", false);
            Rig.storeSample(77, "device", 60, { voltage: 3.9 });
            const page = openPage("/node/77/telemetry/device");
            tryCompare(item(page, "telemetryNodeName"), "text", "Зеркальная", 5000);
            verify(Rig.radioReady());
            verify(!item(page, "telemetryPageRequest").enabled);
            closePage();
        }

        function test_c_periodsAndOneSample() {
            Rig.storeNode(42, "", true);
            const stored = Rig.storeSample(42, "device", 2 * 86400, { voltage: 4.125 });
            const page = openPage("/node/42/telemetry/device");
            compare(page.model.title, "Метрики устройства");
            tryCompare(item(page, "telemetryNodeName"), "text", "!0000002a", 5000);
            const chips = [0, 1, 2, 3].map(i => item(page, "telemetryPeriod" + i));
            compare(chips.map(c => c.label), ["1Ч", "24Ч", "7Д", "Всё"]);
            compare(chips.map(c => c.selected), [false, true, false, false]);
            tryVerify(() => item(page, "telemetryEmpty").visible, 5000);
            verify(!item(page, "telemetryJournal").visible);

            mouseClick(chips[3]);
            compare(chips.map(c => c.selected), [false, false, false, true]);
            verify(!item(page, "telemetryEmpty").visible);
            const voltage = card(page, "Напряжение, В");
            const single = item(voltage, "telemetrySingleValue");
            compare(single.text, "4.13 В · " + stored);
            verify(!item(voltage, "telemetryChart").visible);
            verify(!item(voltage, "telemetryLegend").visible);
            compare(item(page, "telemetryJournal").title, "Журнал · 1");

            mouseClick(chips[2]);
            compare(chips.map(c => c.selected), [false, false, true, false]);
            compare(item(page, "telemetryJournal").title, "Журнал · 1");
            mouseClick(chips[0]);
            tryVerify(() => item(page, "telemetryEmpty").visible);
            closePage();
        }

        function test_d_twoMetricsChartAndHiddenLegend() {
            Rig.storeSample(42, "device", 1800, { chUtil: 10.5 });
            const airStored = Rig.storeSample(42, "device", 1200, { airUtil: 4.5 });
            Rig.storeSample(42, "device", 600, { voltage: 4 });
            const page = openPage("/node/42/telemetry/device");
            const air = card(page, "Загрузка эфира, %");
            const chart = item(air, "telemetryChart");
            tryVerify(() => chart.visible && chart.lineCount === 2, 5000);
            compare(item(air, "telemetrySingleValue").visible, false);
            verify(chart.height >= 198);
            verify(chart.tickLabels.length > 0);
            for (const tick of chart.tickLabels) {
                verify(tick.x >= 24 && tick.x <= chart.width - 40, "tick at " + tick.x);
                verify(/^\d\d:\d\d$/.test(tick.text), tick.text);
            }
            verify(chart.axisLabels.length >= 2);

            // The tooltip between the two points, 10 minutes apart: both lines are touched.
            chart.pointAt(44 + (1 - 1500 / 86400) * (chart.width - 44), 90);
            compare(chart.tooltipItems.length, 2);
            compare(chart.tooltipItems[0].text, "ChUtil: 10.5 %");
            verify(chart.tooltipItems[1].text.startsWith("AirUtil: 4.5 %\n"), chart.tooltipItems[1].text);
            const tip = item(chart, "telemetryTooltip");
            verify(tip.visible);
            verify(tip.width <= 120);
            verify(tip.x >= 0 && tip.x + tip.width <= chart.width);
            chart.clearPointer();
            verify(!tip.visible);

            const legend = item(air, "telemetryLegend");
            verify(legend.visible);
            // Legend entries are made again at every change: look them up each time.
            const entry = key => all(air, "telemetryLegendEntry:" + key)[0];
            compare(entry("chUtil").opacity, 1.0);
            scrollTo(page, air);
            mouseClick(entry("chUtil"));
            tryVerify(() => entry("chUtil").opacity === 0.35);
            compare(entry("airUtil").opacity, 1.0);
            tryVerify(() => !chart.visible);
            compare(item(air, "telemetrySingleValue").text, "4.5 % · " + airStored);
            mouseClick(entry("airUtil"));
            tryVerify(() => entry("airUtil").opacity === 0.35);
            compare(entry("chUtil").opacity, 0.35);
            verify(!chart.visible);
            verify(!item(air, "telemetrySingleValue").visible);
            verify(legend.visible);

            // The voltage group has one metric: no legend; the hidden set outlives a period change.
            const voltage = card(page, "Напряжение, В");
            verify(!item(voltage, "telemetryLegend").visible);
            const everything = item(page, "telemetryPeriod3");
            mouseClick(everything);
            verify(everything.selected);
            tryCompare(item(page, "telemetryJournal"), "title", "Журнал · 4");
            const again = card(page, "Загрузка эфира, %");
            compare(all(again, "telemetryLegendEntry:chUtil")[0].opacity, 0.35);
            closePage();
        }

        function test_e_sixtyFiveSamplesAndCells() {
            Rig.storeNode(43, "Журнальная", true);
            for (let i = 0; i < 65; ++i) {
                const readings = { battery: 50 + (i % 10), voltage: 3.7 };
                if (i === 64)
                    readings.battery = 101; // on external power
                if (i === 63)
                    readings.voltage = 55; // out of range
                if (i === 62)
                    delete readings.voltage;
                Rig.storeSample(43, "device", 60 * (65 - i), readings);
            }
            const page = openPage("/node/43/telemetry/device");
            const journal = item(page, "telemetryJournal");
            tryCompare(journal, "title", "Журнал · 65", 5000);
            compare(page.model.shownRows, 30);
            compare(page.model.journalHeaders, ["Время", "Заряд, %", "Напр., В"]);
            const more = item(page, "telemetryShowMore");
            verify(more.visible);
            scrollTo(page, more);
            mouseClick(more);
            compare(page.model.shownRows, 60);
            scrollTo(page, more);
            mouseClick(more);
            compare(page.model.shownRows, 65);
            verify(!more.visible);

            const cells = all(page, "telemetryJournalCell");
            compare(cells.length, 65 * 3);
            // Newest first: the powered one, then the rejected voltage, then the missing one.
            compare(cells[1].text, "сеть");
            compare(cells[1].color, Theme.colors.onSurface);
            compare(cells[5].text, "55.00?");
            compare(cells[5].color, Theme.colors.error);
            compare(cells[8].text, "—");
            compare(cells[2].text, "3.70");
            closePage();
        }

        function test_f_unknownKindIsNotFound() {
            testRouter.go("/node/1/telemetry/foo");
            tryVerify(() => {
                const page = findChild(stackView, "page:/node/1/telemetry/foo");
                return page !== null && page.notFound;
            }, 5000);
            verify(findChild(stackView, "telemetryPage") === null);
            testRouter.back();
        }
    }
}
