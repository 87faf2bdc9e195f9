import QtQuick
import QtQuick.Controls
import Kelvra

// One row of the sidebar: an icon and a text that show a screen when picked.
ItemDelegate {
    id: row

    required property string symbol

    icon.name: Icons.themeName(symbol)
    icon.source: Icons.source(symbol)
    icon.width: 16
    icon.height: 16
    icon.color: highlighted ? palette.highlightedText : palette.windowText
    font.pointSize: Theme.body
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    background: Rectangle {
        radius: 6
        color: row.highlighted ? row.palette.highlight : row.palette.windowText
        opacity: row.highlighted ? 1 : row.down ? 0.12 : row.hovered ? 0.06 : 0
    }
    Accessible.selected: highlighted
}
