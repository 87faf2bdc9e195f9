import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// The top of a screen: its title, optionally a line below it, and the refresh control. The
// refresh reloads the snapshot (so do Ctrl+R and F5 anywhere in the window). A load that takes
// a while shows a busy indicator, and the refresh is disabled, until it ends; a quick one
// changes neither (a press meanwhile is ignored all the same).
RowLayout {
    id: header

    required property LoadAction loadAction
    property alias title: titleLabel.text
    property alias subtitle: subtitleLabel.text
    property bool hasSubtitle: false

    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 4

        Heading {
            id: titleLabel
            objectName: "screenTitle"
            Layout.fillWidth: true
            font.pointSize: Theme.heading1
        }
        Label {
            id: subtitleLabel
            objectName: "screenSubtitle"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: header.hasSubtitle
            font.pointSize: Theme.small
            color: Theme.dimText
            // The dashboard's headline comes from the backend.
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            Accessible.name: text
        }
    }

    ActivityIndicator {
        objectName: "busyIndicator"
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: refreshButton.implicitHeight
        Layout.preferredHeight: refreshButton.implicitHeight
        running: header.loadAction.showsBusy
        Accessible.name: qsTr("Loading")
    }

    ToolButton {
        id: refreshButton
        objectName: "refreshButton"
        Layout.alignment: Qt.AlignTop
        icon.name: Icons.themeName("view-refresh-symbolic")
        icon.source: Icons.source("view-refresh-symbolic")
        icon.color: palette.windowText
        enabled: !header.loadAction.showsBusy
        Accessible.name: qsTr("Refresh")
        ToolTip.visible: hovered
        ToolTip.text: qsTr("Refresh")
        onClicked: header.loadAction.trigger()

        FocusRing {}
    }
}
