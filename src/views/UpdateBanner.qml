import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// Offers a newer version, and a button that opens its page when the update names one.
Control {
    id: banner

    // The AppUpdate to offer.
    required property var update

    padding: 12
    Accessible.role: Accessible.Grouping
    Accessible.name: titleLabel.text

    background: Rectangle {
        radius: 12
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
    }

    contentItem: RowLayout {
        spacing: 12

        SymbolIcon {
            objectName: "updateIcon"
            Layout.alignment: Qt.AlignVCenter
            symbol: "arrow.down.circle.fill"
            size: Math.round(Theme.title3 * 1.5)
            color: Theme.accent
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
                text: qsTr("Update available — v") + banner.update.version
                textFormat: Text.PlainText
                font.pointSize: Theme.subheadline
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            Label {
                objectName: "updateNotes"
                Layout.fillWidth: true
                visible: banner.update.notes.length > 0
                text: banner.update.notes
                textFormat: Text.PlainText
                font.pointSize: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.name: text
            }
        }

        Button {
            objectName: "downloadButton"
            Layout.alignment: Qt.AlignVCenter
            visible: banner.update.hasLink
            text: qsTr("Download")
            // Filled with the tint.
            palette.button: Theme.accent
            palette.buttonText: banner.palette.highlightedText
            Accessible.name: text
            onClicked: Qt.openUrlExternally(banner.update.link)
        }
    }
}
