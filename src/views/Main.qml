import QtQuick
import QtQuick.Controls
import Kelvra.Core

ApplicationWindow {
    id: window

    required property AppViewModel viewModel

    width: 1000
    height: 680
    visible: true
    title: qsTr("Kelvra VPN")

    Column {
        anchors.centerIn: parent
        spacing: 8

        Label {
            objectName: "headline"
            anchors.horizontalCenter: parent.horizontalCenter
            text: window.viewModel.snapshot.headline
            font.pixelSize: 22
            font.bold: true
        }

        Label {
            objectName: "ownerName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: window.viewModel.snapshot.ownerName
            color: palette.placeholderText
        }
    }
}
