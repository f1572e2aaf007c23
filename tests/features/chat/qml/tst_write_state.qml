import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// A direct chat opened while the node rows are still being read (the node database holds them
// back): the page shows nothing alarming meanwhile (no node id for a title, no lock, no notice,
// the composer in its place but disabled), and the peer's name, lock and composer or notice once
// they are read. The cases run in name order and share one container and radio with the other
// chat cases; each uses chats of its own.
Item {
    id: root
    width: 1000
    height: 700

    AppRouter {
        id: testRouter
    }

    Component {
        id: pageComponent

        ChatPage {
            router: testRouter
            height: root.height
        }
    }

    TestCase {
        id: testCase
        name: "WriteState"
        when: windowShown

        readonly property string noKey:
            "Нет публичного ключа ноды — писать можно будет, когда придёт её NodeInfo."

        function item(from, name) {
            const found = findChild(from, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        // The feed shows what a chat whose write state is not known yet shows.
        function verifyNeutral(feed, title) {
            compare(item(feed, "feedTitle").text, title);
            verify(!item(feed, "feedLock").visible, "a lock before the peer is read");
            verify(!item(feed, "writeBlockNotice").visible, "a notice before the peer is read");
            verify(item(feed, "composer").visible);
            verify(!item(feed, "composer").enabled);
        }

        function test_a_connect() {
            if (!Rig.radioReady()) {
                Rig.connectRadio();
                tryVerify(() => Rig.radioReady(), 10000);
            }
            Rig.storeNode(951, "Есть разговор", false);
            Rig.storeTexts(951, "", 3, "привет", 0, 60);
            Rig.storeNode(953, "Ключ есть", false);
        }

        function test_b_nothingAlarmingBeforeThePeerIsRead_data() {
            return [
                { tag: "a peer with a key", num: 953, title: "Ключ есть", notice: "",
                  lock: "lock" },
                { tag: "no row of the peer", num: 952, title: "!000003b8", notice: noKey,
                  lock: "lock_open" },
            ];
        }

        function test_b_nothingAlarmingBeforeThePeerIsRead(data) {
            let feed = null;
            let composer = null;
            Rig.holdNodeRows();
            try {
                const page = createTemporaryObject(pageComponent, root,
                                                   { chatId: "dm:" + data.num, windowWidth: 600,
                                                     width: 600 });
                verify(page !== null);
                feed = item(page, "chatFeed");
                composer = item(feed, "composer");
                verifyNeutral(feed, "");
                // Still so once the page has been drawn.
                waitForRendering(feed);
                verifyNeutral(feed, "");
            } finally {
                Rig.releaseDatabase();
            }
            tryCompare(item(feed, "feedTitle"), "text", data.title, 5000);
            tryVerify(() => feed.model.writeStateKnown, 5000);
            verify(item(feed, "feedLock").visible);
            compare(item(feed, "feedLock").name, data.lock);
            compare(item(feed, "writeBlockNotice").visible, data.notice.length > 0);
            compare(item(feed, "writeBlockNotice").text, data.notice);
            compare(composer.visible, data.notice.length === 0);
            compare(composer.enabled, data.notice.length === 0);
        }

        // A chat chosen in the list keeps the name the list shows while its peer is read.
        function test_c_theListsNameMeanwhile() {
            const page = createTemporaryObject(pageComponent, root,
                                               { chatId: "", windowWidth: 1000, width: 1000 });
            verify(page !== null);
            tryVerify(() => {
                const tiles = [];
                const walk = node => {
                    for (let i = 0; i < node.children.length; ++i) {
                        const child = node.children[i];
                        if (child.objectName === "directTile" && child.title === "Есть разговор")
                            tiles.push(child);
                        walk(child);
                    }
                };
                walk(page);
                return tiles.length === 1;
            }, 5000);

            let feed = null;
            Rig.holdNodeRows();
            try {
                page.chatId = "dm:951";
                feed = item(page, "chatFeed");
                verifyNeutral(feed, "Есть разговор");
            } finally {
                Rig.releaseDatabase();
            }
            tryVerify(() => feed.model.writeStateKnown, 5000);
            compare(item(feed, "feedTitle").text, "Есть разговор");
            verify(item(feed, "feedLock").visible);
            compare(item(feed, "feedLock").name, "lock");
            verify(item(feed, "composer").enabled);
        }
    }
}
