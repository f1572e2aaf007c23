import QtQuick
import QtTest
import Korvane
import "KitHelpers.js" as Kit

TestCase {
    name: "Toasts"
    when: windowShown
    visible: true
    width: 900
    height: 600

    property int taps: 0

    ToastsHost {
        id: host
        anchors.fill: parent
        Rectangle { anchors.fill: parent; color: "white" }
    }

    function cards() {
        return Kit.findAll(findChild(host, "toastList"), "toastCard");
    }

    function init() {
        taps = 0;
    }

    function cleanup() {
        while (Toasts.count > 0)
            Toasts.dismiss(Toasts.data(Toasts.index(0, 0), Toasts.IdRole));
        // Closed toasts fade out before their cards go.
        tryVerify(() => cards().length === 0, 3000);
    }

    function test_tapClosesAndRunsTheActionOnce() {
        Toasts.show("Открыть чат", ToastKind.Success, () => taps++);
        tryCompare(Toasts, "count", 1);
        tryVerify(() => cards().length === 1);
        const card = cards()[0];
        waitForRendering(card);
        const text = findChild(card, "toastText");
        compare(text.text, "Открыть чат");
        compare(text.textFormat, Text.PlainText);
        compare(text.maximumLineCount, 4);
        mouseClick(card, 60, card.height / 2);
        compare(taps, 1);
        compare(Toasts.count, 0);
    }

    function test_closeButtonDoesNotRunTheAction() {
        Toasts.show("Закрыть меня", ToastKind.Info, () => taps++);
        tryVerify(() => cards().length === 1);
        const close = findChild(cards()[0], "toastClose");
        waitForRendering(close);
        mouseClick(close);
        compare(Toasts.count, 0);
        compare(taps, 0);
    }

    function test_swipeAwayDoesNotRunTheAction() {
        Toasts.show("Нода не подтвердила команду", ToastKind.Error, () => taps++);
        tryVerify(() => cards().length === 1);
        const card = cards()[0];
        waitForRendering(card);
        mouseDrag(card, 40, card.height / 2, card.width * 0.6, 0);
        tryCompare(Toasts, "count", 0);
        compare(taps, 0);
    }

    function test_atMostThreeAtTheTopEndCorner() {
        for (let i = 1; i <= 4; ++i)
            Toasts.show("Сообщение " + i);
        compare(Toasts.count, 3);
        const list = findChild(host, "toastList");
        compare(list.width, 400);
        const corner = list.mapToItem(host, list.width, 0);
        compare(corner.x, host.width - 16);
        compare(corner.y, 16);
        tryVerify(() => cards().length === 3);
        const newest = findChild(list, "toastText");
        verify(newest !== null);
    }
}
