import QtQuick
import QtQuick.Controls

// A busy indicator that is shown only while it runs. The style fades its drawing out over a
// quarter of a second when it stops; hidden at once, the indicator would animate that fade
// unseen and have the window render frames in which nothing visible changes, so its drawing
// keeps a fixed opacity.
BusyIndicator {
    id: indicator

    visible: running

    Binding {
        target: indicator.contentItem
        property: "opacity"
        value: 1
    }
}
