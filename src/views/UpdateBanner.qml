import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// Offers a newer version, and a button that opens its page when the update names one. A
// notification, which screen readers announce when it appears.
Rectangle {
    id: banner

    // The AppUpdate to offer.
    required property var update
    // Why the update's page did not open, when it did not.
    property string failure
    signal downloadRequested()

    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: Theme.accentTint
    Accessible.role: Accessible.Notification
    Accessible.name: titleLabel.text
    Accessible.description: banner.update.notes

    Announcer {
        target: banner
        text: banner.Accessible.name
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        NamedIcon {
            objectName: "updateIcon"
            Layout.alignment: Qt.AlignVCenter
            iconName: "kelvra-update-available-symbolic"
            size: Math.round(Theme.heading3 * 1.5)
            color: Theme.accentText
        }

        ColumnLayout {
            // The free width, the texts kept at its leading edge: the spacer before the button.
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                id: titleLabel
                objectName: "updateTitle"
                Layout.fillWidth: true
                text: qsTr("Update available — v%1").arg(banner.update.version)
                textFormat: Text.PlainText
                font.pointSize: Theme.small
                font.weight: Font.DemiBold
                // The version comes from the feed.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Label {
                objectName: "updateNotes"
                Layout.fillWidth: true
                visible: banner.update.notes.length > 0
                text: banner.update.notes
                textFormat: Text.PlainText
                font.pointSize: Theme.smaller
                color: Theme.dimText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            ErrorText {
                objectName: "linkFailure"
                Layout.fillWidth: true
                visible: banner.failure.length > 0
                text: banner.failure
            }
        }

        FilledButton {
            objectName: "downloadButton"
            Layout.alignment: Qt.AlignVCenter
            visible: banner.update.hasLink
            text: qsTr("Download")
            fill: Theme.accent
            onClicked: banner.downloadRequested()
        }
    }
}
