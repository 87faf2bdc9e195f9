import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra
import Kelvra.Vpn

// The tunnel's live state and the button that changes it, wherever they show: the status dot
// and text, the busy indicator, and Connect, or Disconnect while a tunnel is up or on its way
// up (which cancels it). Screen readers hear every status change, and a button that takes the
// place of the focused one takes the focus, framed as from the keyboard.
ColumnLayout {
    id: controls

    required property VPNController vpn

    // The status dot's shades.
    readonly property color green: "#2da44e"
    readonly property color orange: "#e8890c"
    // Whether the keyboard was last on Connect or Disconnect, for handing it on.
    property bool buttonHadFocus: false

    // Reloads the system configuration: each time the screen is shown.
    function appear() {
        form.appear()
    }

    function giveFocusBack() {
        const button = form.offersDisconnect ? disconnectButton : connectButton
        const focused = controls.Window.activeFocusItem
        if (!controls.buttonHadFocus || !button.visible || !button.enabled || focused === button)
            return
        // Only when the focus went nowhere else.
        if (focused && focused.activeFocusOnTab && focused !== connectButton
                && focused !== disconnectButton)
            return
        button.forceActiveFocus(Qt.TabFocusReason)
    }

    spacing: 10

    ConnectionForm {
        id: form
        controller: controls.vpn
        onStateChanged: Qt.callLater(controls.giveFocusBack)
    }

    Connections {
        target: controls.Window.window
        function onActiveFocusItemChanged() {
            const focused = controls.Window.activeFocusItem
            if (focused === connectButton || focused === disconnectButton)
                controls.buttonHadFocus = true
            else if (focused && focused.activeFocusOnTab)
                controls.buttonHadFocus = false
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Rectangle {
            objectName: "statusDot"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 12
            implicitHeight: 12
            radius: 6
            color: form.tone === ConnectionForm.Up ? controls.green
                 : form.tone === ConnectionForm.Busy ? controls.orange
                 : Theme.dimText
            Accessible.ignored: true
        }
        Label {
            id: statusText
            objectName: "statusText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            Layout.alignment: Qt.AlignVCenter
            text: controls.vpn.statusText
            font.pointSize: Theme.heading
            font.weight: Font.DemiBold
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("Status: %1").arg(text)

            // Every change is said: screen readers ignore a label's new name.
            Announcements {
                id: announcements
                Component.onCompleted: announcements.lastSaid = statusText.Accessible.name
            }
            Connections {
                target: controls.vpn
                function onStatusChanged() {
                    announcements.say(qsTr("Status: %1").arg(controls.vpn.statusText))
                }
            }
        }
        ActivityIndicator {
            objectName: "busyIndicator"
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredHeight: 24
            Layout.preferredWidth: 24
            running: controls.vpn.isBusy
            Accessible.name: qsTr("Working")
        }
    }
    Label {
        objectName: "trafficBlockedText"
        Layout.fillWidth: true
        visible: controls.vpn.trafficBlocked
        text: qsTr("Traffic is blocked until the VPN is back.")
        wrapMode: Text.Wrap
    }


    // Two buttons, not one renamed: a screen reader hears the one that takes the focus.
    FilledButton {
        id: connectButton
        objectName: "connectButton"
        visible: !form.offersDisconnect
        text: qsTr("Connect")
        enabled: form.canToggle
        fill: Theme.accent
        onClicked: form.toggle()
    }
    FilledButton {
        id: disconnectButton
        objectName: "disconnectButton"
        visible: form.offersDisconnect
        text: qsTr("Disconnect")
        enabled: form.canToggle
        // Red to take the tunnel down.
        fill: Theme.destructive
        onClicked: form.toggle()
    }
}
