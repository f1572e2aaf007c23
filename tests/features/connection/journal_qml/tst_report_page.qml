import QtQuick
import QtQuick.Controls
import QtTest
import Korvane
import KorvaneTest

// The report page against the loopback report service: the send button through a visit, the
// error texts, the fields' limits, the sent view and coming back to a fresh form.
Item {
    id: root
    width: 480
    height: 1600

    Component {
        id: pageComponent
        ReportPage {
            width: root.width
            height: root.height
        }
    }

    AppRouter {
        id: testRouter
    }

    Component {
        id: shellComponent
        Item {
            width: root.width
            height: root.height

            RouteStackView {
                objectName: "settingsStack"
                anchors.fill: parent
                router: testRouter
                stack: testRouter.branchStack(4)
            }
            RouteStackView {
                objectName: "connectionStack"
                anchors.fill: parent
                visible: testRouter.currentIndex === 3
                router: testRouter
                stack: testRouter.branchStack(3)
            }
        }
    }

    TestCase {
        id: testCase
        name: "ReportPage"
        when: windowShown

        property var page: null

        function init() {
            Rig.setReportLog("первая\nвторая\nтретья\n");
            Rig.setCollectionFails(false);
            Rig.setService(true);
        }

        function open() {
            page = createTemporaryObject(pageComponent, root);
            verify(page !== null);
            return page;
        }

        function item(name, from) {
            const found = findChild(from || page, name);
            verify(found !== null, "no item " + name);
            return found;
        }

        function test_sendButtonThroughAVisit() {
            open();
            const send = item("reportSend");
            compare(page.model.stage, "collecting");
            verify(!send.enabled, "disabled while collecting");
            verify(item("reportCollecting").visible);
            tryCompare(page.model, "stage", "ready");
            verify(send.enabled, "enabled when ready");
            verify(item("reportPreview").text.indexOf("Korvane Mesh") >= 0);
            compare(item("reportLogRow").subtitle, "3 строк, 0 КБ");

            const comment = item("reportComment");
            comment.forceActiveFocus();
            keyClick("a");
            keyClick("b");
            compare(page.model.comment, "ab");
            compare(item("reportCommentCounter").text, "2/2000");

            Rig.answer(500, "{}", true);
            mouseClick(send);
            compare(page.model.stage, "sending");
            verify(!send.enabled, "disabled while sending");
            verify(item("reportSending").visible);
            tryCompare(page.model, "stage", "failed", 10000);
            compare(item("reportError").text, "Ошибка: сервер ответил 500");
            verify(item("reportError").visible);
            verify(send.enabled, "enabled after a failed send");
            compare(comment.text, "ab");

            Rig.answer(200, "{\"id\":\"<b>R-42</b>\"}");
            mouseClick(send);
            tryCompare(page.model, "sent", true, 10000);
            verify(item("reportSentView").visible);
            verify(!item("reportForm").visible);
            compare(item("reportId").text, "<b>R-42</b>");
            compare(item("reportId").textFormat, TextEdit.PlainText);
            compare(findChild(page.header, "pageTitle").text, "Отчёт отправлен");
            mouseClick(item("reportCopyId"));
            compare(Rig.clipboard(), "<b>R-42</b>");
            compare(Rig.newestToast(), "Номер скопирован");
            compare(Rig.sentPart("comment"), "ab");
            compare(Rig.sentPart("contact"), "");
        }

        function test_errorTexts_data() {
            return [
                { tag: "201 without id", status: 201, body: "{}",
                  error: "Ошибка: сервер не вернул номер отчёта" },
                { tag: "429", status: 429, body: "{}",
                  error: "Ошибка: слишком много отчётов, попробуйте позже" },
                { tag: "500", status: 500, body: "oops", error: "Ошибка: сервер ответил 500" },
                { tag: "not JSON", status: 200, body: "<html>",
                  error: "Ошибка: сервер отчётов прислал ответ не в формате JSON" },
            ];
        }
        function test_errorTexts(data) {
            open();
            tryCompare(page.model, "stage", "ready");
            Rig.answer(data.status, data.body);
            mouseClick(item("reportSend"));
            tryCompare(page.model, "stage", "failed", 10000);
            compare(item("reportError").text, data.error);
            verify(item("reportSend").enabled);
        }

        function test_timeOutOnTheVirtualClock() {
            open();
            tryCompare(page.model, "stage", "ready");
            const before = Rig.requestCount();
            Rig.holdNext();
            mouseClick(item("reportSend"));
            tryVerify(() => Rig.requestCount() > before, 10000);
            Rig.advanceSeconds(59);
            wait(100);
            compare(page.model.stage, "sending");
            Rig.advanceSeconds(1);
            tryCompare(page.model, "stage", "failed", 10000);
            compare(item("reportError").text, "Ошибка: сервер отчётов не ответил за 60 с");
        }

        function test_failedCollection() {
            Rig.setCollectionFails(true);
            open();
            tryCompare(page.model, "stage", "failed");
            compare(item("reportError").text, "Ошибка: не удалось собрать отчёт: база занята");
            verify(!item("reportSend").enabled);
            verify(item("reportCollecting").visible);
        }

        function test_noService() {
            Rig.setService(false);
            open();
            tryCompare(page.model, "stage", "ready");
            verify(item("reportNoService").visible);
            verify(!item("reportSend").enabled);
        }

        function test_commentLimit() {
            open();
            const comment = item("reportComment");
            let full = "";
            for (let i = 0; i < 200; ++i)
                full += "0123456789";
            comment.text = full;
            compare(page.model.comment.length, 2000);
            comment.forceActiveFocus();
            comment.cursorPosition = comment.length;
            keyClick("z");
            compare(comment.text.length, 2000, "the 2,001st character is refused");
            compare(comment.text, full);
            compare(item("reportCommentCounter").text, "2000/2000");

            // A megabyte on the clipboard: pasted in part, at once.
            let big = "x".repeat(1024 * 1024);
            Rig.setClipboard(big);
            comment.text = "";
            comment.forceActiveFocus();
            keySequence(StandardKey.Paste);
            compare(comment.text.length, 2000);
            compare(page.model.comment.length, 2000);

            const contact = item("reportContact");
            contact.forceActiveFocus();
            keySequence(StandardKey.Paste);
            compare(contact.text.length, 200);
            compare(item("reportContactCounter").text, "200/200");
        }

        function test_logView() {
            Rig.setReportLog("a\n\n<b>c</b>\n");
            const shell = createTemporaryObject(shellComponent, root);
            testRouter.go("/settings/report");
            const stack = item("settingsStack", shell);
            tryVerify(() => findChild(stack, "reportPage") !== null);
            page = findChild(stack, "reportPage");
            tryCompare(page.model, "stage", "ready");
            compare(item("reportLogRow").subtitle, "3 строк, 0 КБ");
            mouseClick(item("reportLogRow"));
            tryVerify(() => findChild(stack, "reportLogPage") !== null);
            const log = findChild(stack, "reportLogPage");
            compare(findChild(log.header, "pageTitle").text, "Журнал для отчёта");
            const list = findChild(log, "reportLogList");
            tryCompare(list, "count", 4);
            testRouter.back();
            tryVerify(() => findChild(stack, "reportLogPage") === null);
        }

        // Coming from the journal after a sent report: a fresh form, not the sent view.
        function test_reentryFromTheJournal() {
            const shell = createTemporaryObject(shellComponent, root);
            testRouter.go("/settings/report");
            const settings = item("settingsStack", shell);
            tryVerify(() => findChild(settings, "reportPage") !== null);
            let report = findChild(settings, "reportPage");
            tryCompare(report.model, "stage", "ready");
            Rig.answer(200, "{\"id\":\"R-7\"}");
            report.model.send();
            tryCompare(report.model, "sent", true, 10000);

            testRouter.go("/connection/journal");
            const connection = item("connectionStack", shell);
            tryVerify(() => findChild(connection, "journalPage") !== null);
            const journal = findChild(connection, "journalPage");
            mouseClick(findChild(journal, "journalReport"));
            compare(testRouter.location, "/settings/report");
            tryVerify(() => {
                const fresh = findChild(settings, "reportPage");
                return fresh !== null && fresh !== report && !fresh.model.sent;
            });
            report = findChild(settings, "reportPage");
            compare(report.model.comment, "");
            tryCompare(report.model, "stage", "ready");
        }
    }
}
