import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// One feed item: the unread dot, the title over the subtitle, and at the trailing edge the
// meta text over the badge, each only when the item has it. To a screen reader it is one list
// item named by its texts. The texts come from the backend: each keeps to its lines and ends
// in an ellipsis when it is longer, and nothing is drawn outside the row.
Item {
    id: row

    required property string itemId
    required property string title
    required property string subtitle
    required property string meta
    required property bool hasMeta
    required property string badge
    required property bool hasBadge
    required property bool unread

    // The widest the meta text and the badge get: a short text each, cut with an ellipsis.
    readonly property real trailingWidth: 12 * Theme.smallest * 1.5

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight + 8
    Accessible.role: Accessible.ListItem
    Accessible.name: [row.title, row.subtitle, row.hasMeta ? row.meta : "",
                      row.hasBadge ? row.badge : ""].filter(text => text.length > 0).join(", ")
    Accessible.description: row.unread ? qsTr("Unread") : ""

    // Shown while the row has the keyboard focus (the current row of a focused list).
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.leftMargin: -6
        anchors.rightMargin: -6
        radius: 6
        visible: row.activeFocus
        color: "transparent"
        border.width: 2
        border.color: Theme.focusRing
    }

    RowLayout {
        id: content
        anchors.fill: parent
        // Outside text stays in its row; the focus frame around the row is not cut.
        clip: true
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 12

        Rectangle {
            objectName: "unreadDot"
            Layout.preferredWidth: 9
            Layout.preferredHeight: 9
            Layout.alignment: Qt.AlignVCenter
            radius: 4.5
            color: row.unread ? Theme.accentText : Theme.dimText
            opacity: row.unread ? 1 : 0.35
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
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Label {
                objectName: "feedSubtitle"
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                font.pointSize: Theme.smaller
                color: Theme.dimText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.ignored: true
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
                Layout.maximumWidth: row.trailingWidth
                visible: row.hasMeta
                text: row.meta
                maximumLineCount: 1
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pointSize: Theme.smallest
                color: Theme.dimText
                Accessible.ignored: true
            }
            Label {
                objectName: "feedBadge"
                Layout.alignment: Qt.AlignRight
                Layout.maximumWidth: row.trailingWidth
                visible: row.hasBadge
                text: row.badge
                maximumLineCount: 1
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pointSize: Theme.smallest
                font.weight: Font.Medium
                color: Theme.accentText
                leftPadding: 7
                rightPadding: 7
                topPadding: 2
                bottomPadding: 2
                Accessible.ignored: true
                background: Rectangle {
                    objectName: "badgeCapsule"
                    radius: height / 2
                    color: Theme.badgeFill
                }
            }
        }
    }
}
