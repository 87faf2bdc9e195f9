import QtQuick
import QtQuick.Controls
import Kelvra

// One row of the sidebar: an icon and a text that show a screen when picked (click, Enter or
// Space). Up and Down ask for the row above or below through stepped().
ItemDelegate {
    id: row

    required property string iconName

    signal stepped(int step)

    icon.name: Icons.themeName(iconName)
    icon.source: Icons.source(iconName)
    icon.width: 16
    icon.height: 16
    icon.color: highlighted ? palette.highlightedText : palette.windowText
    font.pointSize: Theme.body
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Accessible.selected: highlighted

    Keys.onUpPressed: row.stepped(-1)
    Keys.onDownPressed: row.stepped(1)

    background: Rectangle {
        radius: 6
        color: row.highlighted ? row.palette.highlight
             : Qt.rgba(row.palette.windowText.r, row.palette.windowText.g,
                       row.palette.windowText.b, row.down ? 0.12 : row.hovered ? 0.06 : 0)

        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: 9
            visible: row.visualFocus
            color: "transparent"
            border.width: 2
            border.color: Theme.focusRing
        }
    }
}
