import QtQuick
import QtQuick.Controls

// A menu as wide as its widest item, so that no label is cut: the style's menu keeps a width of
// its own whatever its items hold. Items that are hidden do not count.
Menu {
    id: control

    contentWidth: {
        let widest = 0;
        for (let i = 0; i < control.count; ++i) {
            const item = control.itemAt(i);
            if (item && item.visible)
                widest = Math.max(widest, item.implicitWidth);
        }
        return widest;
    }
}
