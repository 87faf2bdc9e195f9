import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// Says that the dashboard shows the built-in sample because the backend cannot be used. A
// notification, which screen readers announce when it appears.
Rectangle {
    id: banner

    implicitWidth: content.implicitWidth + 20
    implicitHeight: content.implicitHeight + 20
    radius: 10
    color: Theme.noticeFill
    Accessible.role: Accessible.Notification
    Accessible.name: message.text

    Announcer {
        target: banner
        text: banner.Accessible.name
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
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
            Accessible.ignored: true
        }
    }
}
