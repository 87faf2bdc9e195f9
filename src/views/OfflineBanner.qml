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

        NamedIcon {
            objectName: "offlineIcon"
            Layout.alignment: Qt.AlignVCenter
            iconName: "network-wireless-offline-symbolic"
            size: Math.round(Theme.smaller * 1.5)
        }
        Label {
            id: message
            objectName: "offlineText"
            Layout.fillWidth: true
            text: qsTr("Offline — showing sample data. Check your network connection, then reload.")
            font.pointSize: Theme.smaller
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
}
