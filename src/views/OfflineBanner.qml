import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// Says that the dashboard shows the built-in sample because the backend cannot be used.
Control {
    id: banner

    padding: 10
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message.text

    background: Rectangle {
        radius: 10
        color: Theme.noticeFill
    }

    contentItem: RowLayout {
        spacing: 6

        SymbolIcon {
            objectName: "offlineIcon"
            Layout.alignment: Qt.AlignVCenter
            symbol: "wifi.slash"
            size: Math.round(Theme.caption * 1.5)
        }
        Label {
            id: message
            objectName: "offlineText"
            Layout.fillWidth: true
            text: qsTr("Offline — showing sample data. Start the backend to sync.")
            font.pointSize: Theme.caption
            wrapMode: Text.Wrap
            Accessible.name: text
        }
    }
}
