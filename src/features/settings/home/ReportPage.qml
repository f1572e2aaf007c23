pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The report screen: what a diagnostic report holds and what it leaves out, the preview of the
// collected report with the way to its journal, the comment and the contact, the error line and
// the send button; once sent, the report's number with its copy button. ReportPageModel holds
// the visit's report flow and decides everything shown.
Page {
    id: root

    property AppRouter router
    property bool canGoBack: false
    readonly property ReportPageModel model: pageModel

    objectName: "reportPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ReportPageModel {
        id: pageModel
    }

    header: PageAppBar {
        title: pageModel.title
        showBack: root.canGoBack
        router: root.router
    }

    component Bullet: Text {
        width: parent ? parent.width : 0
        leftPadding: 16
        rightPadding: 16
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.bodyMedium
        color: Theme.colors.onSurface
    }

    component BulletColumn: Column {
        property var lines: []

        width: parent ? parent.width : 0
        topPadding: 12
        bottomPadding: 12
        spacing: 6

        Repeater {
            model: parent.lines
            delegate: Bullet {
                required property string modelData
                text: "•  " + modelData
            }
        }
    }

    // A labelled field with its counter: the field itself is the caller's.
    component FieldLabel: Text {
        textFormat: Text.PlainText
        font: Theme.bodySmall
        color: Theme.secondaryText
    }

    PageContent {
        id: body
        objectName: "reportForm"
        visible: !pageModel.sent
        anchors.fill: parent
        spacing: 16

        SectionCard {
            objectName: "reportSentCard"
            title: "Что будет отправлено"
            width: body.columnWidth

            BulletColumn {
                lines: ["Версия приложения, модель телефона, версия ОС, язык и часовой пояс",
                    "Своя нода: ID, модель, прошивка, роль, регион, пресет, число нод и каналов",
                    "Состояние соединения: способ подключения (имя BLE или адрес ноды), попытки и разрывы",
                    "Журнал приложения за последние запуски: события соединения, служебные пакеты, лог прошивки ноды, ошибки. В журнале есть ID и имена нод из эфира",
                    "Ваш комментарий и контакт, если укажете"]
            }
        }

        SectionCard {
            objectName: "reportNotSentCard"
            title: "Что НЕ отправляется"
            width: body.columnWidth

            BulletColumn {
                lines: ["Текст сообщений (в журнале — только размер)",
                    "Координаты — ни телефона, ни нод",
                    "Ключи шифрования, PSK и названия каналов",
                    "Адрес и данные зеркала"]
            }
        }

        SectionCard {
            objectName: "reportPreviewCard"
            title: "Предпросмотр"
            width: body.columnWidth

            Item {
                objectName: "reportCollecting"
                visible: !pageModel.collected
                width: parent ? parent.width : 0
                height: 72

                BusyRing {
                    anchors.centerIn: parent
                    running: parent.visible
                }
            }

            TextEdit {
                objectName: "reportPreview"
                visible: pageModel.collected
                width: parent ? parent.width : 0
                padding: 16
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                text: pageModel.preview
                font.family: "monospace"
                font.pixelSize: 12
                color: Theme.colors.onSurface
                selectionColor: Theme.colors.primaryContainer
                selectedTextColor: Theme.colors.onPrimaryContainer
            }

            MeshTile {
                objectName: "reportLogRow"
                visible: pageModel.collected
                title: "Журнал"
                subtitle: pageModel.logSummary
                leading: Icon {
                    name: "description"
                }
                tappable: true
                onTapped: pageModel.openLog(root.router)
            }
        }

        Column {
            width: body.columnWidth
            spacing: 4

            FieldLabel {
                text: "Что случилось"
            }
            ScrollView {
                id: commentScroll

                readonly property real lineHeight: Math.ceil(commentField.font.pixelSize * 1.5)

                width: parent.width
                height: Math.min(Math.max(commentField.implicitHeight, 3 * lineHeight
                                          + commentField.topPadding + commentField.bottomPadding),
                                 8 * lineHeight + commentField.topPadding + commentField.bottomPadding)

                TextArea {
                    id: commentField
                    objectName: "reportComment"
                    placeholderText: "Что делали, что ожидали, что получилось"
                    placeholderTextColor: Theme.hintText
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    color: Theme.colors.onSurface
                    Accessible.name: "Что случилось"
                    background: Rectangle {
                        color: "transparent"
                        radius: Theme.fieldRadius
                        border.width: commentField.activeFocus ? 2 : 1
                        border.color: commentField.activeFocus ? Theme.colors.primary
                                                               : Theme.colors.outline
                    }
                    onTextChanged: {
                        const kept = pageModel.editComment(text, cursorPosition);
                        if (kept.text !== text) {
                            text = kept.text;
                            cursorPosition = kept.cursor;
                        }
                    }
                    // A paste goes through the model, so a huge clipboard never reaches the field.
                    Keys.onPressed: event => {
                        if (!event.matches(StandardKey.Paste))
                            return;
                        event.accepted = true;
                        const kept = pageModel.pasteComment(text, selectionStart, selectionEnd,
                                                            Clipboard.text());
                        text = kept.text;
                        cursorPosition = kept.cursor;
                    }
                }
            }
            FieldLabel {
                objectName: "reportCommentCounter"
                width: parent.width
                horizontalAlignment: Text.AlignRight
                text: pageModel.commentCounter
            }
        }

        Column {
            width: body.columnWidth
            spacing: 4

            FieldLabel {
                text: "Контакт (необязательно)"
            }
            InputField {
                id: contactField
                objectName: "reportContact"
                width: parent.width
                placeholderText: "Telegram, почта — если нужен ответ"
                Accessible.name: "Контакт (необязательно)"
                onTextChanged: {
                    const kept = pageModel.editContact(text, cursorPosition);
                    if (kept.text !== text) {
                        text = kept.text;
                        cursorPosition = kept.cursor;
                    }
                }
                Keys.onPressed: event => {
                    if (!event.matches(StandardKey.Paste))
                        return;
                    event.accepted = true;
                    const kept = pageModel.pasteContact(text, selectionStart, selectionEnd,
                                                        Clipboard.text());
                    text = kept.text;
                    cursorPosition = kept.cursor;
                }
            }
            FieldLabel {
                objectName: "reportContactCounter"
                width: parent.width
                horizontalAlignment: Text.AlignRight
                text: pageModel.contactCounter
            }
        }

        Text {
            objectName: "reportError"
            visible: text.length > 0
            width: body.columnWidth
            text: pageModel.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.colors.error
        }

        Text {
            objectName: "reportNoService"
            visible: !pageModel.hasUploader
            width: body.columnWidth
            text: "В этой сборке не задан адрес сервера отчётов."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.colors.error
        }

        Button {
            id: sendButton
            objectName: "reportSend"
            highlighted: true
            text: "Отправить"
            enabled: pageModel.canSend
            onClicked: pageModel.send()

            contentItem: Row {
                spacing: 8

                Item {
                    width: 18
                    height: 18
                    anchors.verticalCenter: parent.verticalCenter

                    Icon {
                        anchors.centerIn: parent
                        visible: !pageModel.sending
                        name: "send"
                        size: 18
                        color: sendButton.enabled ? Theme.colors.onPrimary : Theme.hintText
                    }
                    BusyRing {
                        objectName: "reportSending"
                        anchors.fill: parent
                        padding: 0
                        visible: pageModel.sending
                        running: visible
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: sendButton.text
                    textFormat: Text.PlainText
                    font: sendButton.font
                    color: sendButton.enabled ? Theme.colors.onPrimary : Theme.hintText
                }
            }
        }
    }

    // The sent report: its number, to be given to the developer.
    PageContent {
        id: sentView
        objectName: "reportSentView"
        visible: pageModel.sent
        anchors.fill: parent
        spacing: 16

        Column {
            width: sentView.columnWidth
            topPadding: 32
            spacing: 16

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "check_circle"
                size: 64
                color: Theme.colors.primary
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Номер отчёта"
                textFormat: Text.PlainText
                font: Theme.titleMedium
                color: Theme.colors.onSurface
            }
            TextEdit {
                objectName: "reportId"
                width: parent.width
                horizontalAlignment: TextEdit.AlignHCenter
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                text: pageModel.sentId
                font.family: "monospace"
                font.pixelSize: 28
                font.bold: true
                color: Theme.colors.onSurface
                selectionColor: Theme.colors.primaryContainer
                selectedTextColor: Theme.colors.onPrimaryContainer
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Сообщите этот номер разработчику — по нему он найдёт ваш отчёт."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodyMedium
                color: Theme.secondaryText
            }
            FilledButton {
                objectName: "reportCopyId"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Скопировать номер"
                onClicked: pageModel.copyId()
            }
        }
    }
}
