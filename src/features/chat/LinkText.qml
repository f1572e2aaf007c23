import QtQuick
import Korvane

// A message text with its web links underlined in the primary colour, opened in the browser on a
// click. The rich text comes from ChatLinks, which escapes every piece of the body; a body
// without links is plain text.
Text {
    id: root

    property string body
    readonly property string richBody: ChatLinks.richText(body, Theme.colors.primary)

    objectName: "linkText"
    text: richBody.length > 0 ? richBody : body
    textFormat: richBody.length > 0 ? Text.RichText : Text.PlainText
    wrapMode: Text.Wrap
    linkColor: Theme.colors.primary
    onLinkActivated: link => ChatLinks.openLink(root.body, link)

    HoverHandler {
        cursorShape: root.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
