import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// One feed item: the unread dot, the title over the subtitle, and at the trailing edge the
// meta text over the badge, each only when the item has it.
Control {
    id: row

    required property string itemId
    required property string title
    required property string subtitle
    required property string meta
    required property bool hasMeta
    required property string badge
    required property bool hasBadge
    required property bool unread

    topPadding: 4
    bottomPadding: 4
    leftPadding: 0
    rightPadding: 0
    Accessible.role: Accessible.ListItem
    Accessible.name: title

    contentItem: RowLayout {
        spacing: 12

        Rectangle {
            objectName: "unreadDot"
            Layout.preferredWidth: 9
            Layout.preferredHeight: 9
            Layout.alignment: Qt.AlignVCenter
            radius: 4.5
            color: row.unread ? Theme.accent : Theme.secondary
            opacity: row.unread ? 1 : 0.35
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Unread")
            Accessible.ignored: !row.unread
        }

        ColumnLayout {
            id: texts
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 3

            Label {
                objectName: "feedTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                font.pointSize: Theme.body
                font.weight: row.unread ? Font.DemiBold : Font.Normal
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            Label {
                objectName: "feedSubtitle"
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                font.pointSize: Theme.caption
                color: Theme.secondary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.name: text
            }
        }

        // The texts take the free width but keep to the leading edge, so this is the spacer
        // between them and the trailing edge's texts at its shortest.
        Item {
            objectName: "spacer"
            Layout.preferredWidth: 8
        }

        ColumnLayout {
            objectName: "trailing"
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            visible: row.hasMeta || row.hasBadge
            spacing: 4

            Label {
                objectName: "feedMeta"
                Layout.alignment: Qt.AlignRight
                visible: row.hasMeta
                text: row.meta
                textFormat: Text.PlainText
                font.pointSize: Theme.caption2
                color: Theme.secondary
                Accessible.name: text
            }
            Label {
                objectName: "feedBadge"
                Layout.alignment: Qt.AlignRight
                visible: row.hasBadge
                text: row.badge
                textFormat: Text.PlainText
                font.pointSize: Theme.caption2
                font.weight: Font.Medium
                color: Theme.accent
                leftPadding: 7
                rightPadding: 7
                topPadding: 2
                bottomPadding: 2
                Accessible.name: text
                background: Rectangle {
                    objectName: "badgeCapsule"
                    radius: height / 2
                    color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
                }
            }
        }
    }
}
