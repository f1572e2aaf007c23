pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Korvane

// The editor of one section of the radio's configuration (the route hands over the section
// description's name, "loraSpec"): the app bar with the title and the link badge, then the text of why there is no
// form, a spinner while the stored section or the device record is on its way, or the form with
// the section's extra elements (below named cards and below the form) and the save bar. The form
// takes no input while the radio is not ready; the extras and the save bar stay usable.
Page {
    id: root

    property AppRouter router
    // The section description's name.
    property string section
    property bool canGoBack: false
    readonly property ConfigSectionPageModel model: pageModel

    objectName: "configSectionPage"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ConfigSectionPageModel {
        id: pageModel
        section: root.section
    }

    header: PageAppBar {
        title: pageModel.known ? pageModel.title : root.section
        showBack: root.canGoBack
        router: root.router
    }

    EmptyState {
        objectName: "sectionMessage"
        anchors.fill: parent
        visible: pageModel.messageText.length > 0
        icon: "link_off"
        text: pageModel.messageText
    }

    EmptyState {
        objectName: "sectionUnknown"
        anchors.fill: parent
        visible: !pageModel.known
        icon: "construction"
        text: "Экран «" + root.section + "» ещё не готов."
    }

    BusyRing {
        objectName: "sectionLoading"
        anchors.centerIn: parent
        visible: pageModel.loading
        running: visible
    }

    PageContent {
        id: body
        objectName: "sectionScroller"
        anchors.fill: parent
        visible: pageModel.showsForm

        SettingsFormView {
            width: body.columnWidth
            form: pageModel.form
            inputBlocked: pageModel.inputBlocked
            groupExtras: pageModel.groupExtras
            onExtraActed: action => pageModel.act(action)
        }

        SectionExtras {
            objectName: "sectionFooter"
            width: body.columnWidth
            model: pageModel.footerExtras
            saving: pageModel.form ? pageModel.form.saving : false
            form: pageModel.form
            onActed: action => pageModel.act(action)
        }

        SaveBar {
            width: body.columnWidth
            form: pageModel.form
            confirmText: pageModel.confirmText
            onSaveRequested: pageModel.save()
        }
    }
}
