import QtQuick
import QtQuick.Controls
import Kelvra

// A button filled with a colour (the tint, or red to take something down), its text in white or
// black, whichever reads on the fill. Disabled, it looks like any other disabled button.
Button {
    id: button

    property color fill: Theme.accent

    Accessible.name: text
    palette.active.buttonText: Theme.textOn(fill)
    palette.inactive.buttonText: Theme.textOn(fill)

    background: Rectangle {
        objectName: "fill"
        implicitWidth: 80
        implicitHeight: 24
        radius: 3
        color: !button.enabled ? button.palette.button
             : button.down ? Qt.darker(button.fill, 1.25)
             : button.hovered ? Qt.darker(button.fill, 1.12)
             : button.fill
        border.width: button.enabled ? 0 : 1
        border.color: Theme.tileFill

        // Outside the fill, so that it reads against the window whatever the fill.
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            visible: button.visualFocus
            color: "transparent"
            border.width: 2
            border.color: Theme.focusRing
        }
    }
}
