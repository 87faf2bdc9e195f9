import QtQuick
import Kelvra

// The keyboard focus frame of a control: 2 px in the focus colour, just outside the control,
// shown while `shown` (by default while the control has the focus from the keyboard).
Rectangle {
    property bool shown: parent ? parent.visualFocus === true : false

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -3
    radius: 5
    z: 100
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
}
