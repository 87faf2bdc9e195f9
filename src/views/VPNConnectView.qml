import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra
import Kelvra.Vpn

// The VPN profile and password, the live status, connect and disconnect, and the last error.
ScrollView {
    id: view

    required property VPNController vpn

    // The status dot's shades.
    readonly property color green: "#2da44e"
    readonly property color orange: "#e8890c"

    contentWidth: availableWidth
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Connection")

    ConnectionForm {
        id: form
        controller: view.vpn
    }
    // Each time the screen is shown.
    Component.onCompleted: form.appear()

    ColumnLayout {
        width: view.availableWidth - 40
        x: 20
        y: 20
        spacing: 20

        Heading {
            objectName: "screenTitle"
            Layout.fillWidth: true
            text: qsTr("Connection")
            font.pointSize: Theme.heading1
        }

        FormSection {
            objectName: "statusSection"
            Layout.fillWidth: true
            title: qsTr("Status")

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                Rectangle {
                    objectName: "statusDot"
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: 12
                    implicitHeight: 12
                    radius: 6
                    color: form.tone === ConnectionForm.Up ? view.green
                         : form.tone === ConnectionForm.Busy ? view.orange
                         : Theme.dimText
                    Accessible.ignored: true
                }
                Label {
                    objectName: "statusText"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    Layout.alignment: Qt.AlignVCenter
                    text: view.vpn.statusText
                    font.pointSize: Theme.heading
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: qsTr("Status: %1").arg(text)
                }
                BusyIndicator {
                    objectName: "busyIndicator"
                    Layout.alignment: Qt.AlignVCenter
                    Layout.preferredHeight: 24
                    Layout.preferredWidth: 24
                    visible: view.vpn.isBusy
                    running: visible
                    Accessible.name: qsTr("Working")
                }
            }

            FilledButton {
                objectName: "connectButton"
                text: form.offersDisconnect ? qsTr("Disconnect") : qsTr("Connect")
                enabled: form.canToggle
                // Red to take the tunnel down, else the accent.
                fill: form.offersDisconnect ? Theme.destructive : Theme.accent
                onClicked: form.toggle()
            }
        }

        FormSection {
            objectName: "serverSection"
            Layout.fillWidth: true
            title: qsTr("Server (IKEv2)")

            FormField {
                objectName: "serverField"
                label: qsTr("Server address")
                text: view.vpn.config.server
                onEdited: text => form.setServer(text)
            }
            FormField {
                objectName: "remoteIDField"
                label: qsTr("Remote ID (optional)")
                text: view.vpn.config.remoteID
                onEdited: text => form.setRemoteID(text)
            }
            FormField {
                objectName: "usernameField"
                label: qsTr("Username")
                text: view.vpn.config.username
                onEdited: text => form.setUsername(text)
            }
            FormField {
                objectName: "passwordField"
                label: qsTr("Password")
                masked: true
                text: view.vpn.password
                onEdited: text => form.setPassword(text)
                onAccepted: {
                    if (form.canSave)
                        form.save()
                }
            }
            Button {
                objectName: "saveButton"
                Layout.alignment: Qt.AlignRight
                text: qsTr("Save profile")
                enabled: form.canSave
                Accessible.name: text
                onClicked: form.save()
            }
        }

        Label {
            objectName: "keyringWaitingText"
            Layout.fillWidth: true
            visible: view.vpn.keyringWaiting
            text: qsTr("The keyring is waiting for you to unlock it or allow access.")
            wrapMode: Text.Wrap
        }

        FormSection {
            objectName: "lastErrorSection"
            Layout.fillWidth: true
            visible: form.showsLastError
            title: qsTr("Last error")

            ErrorText {
                objectName: "lastErrorText"
                Layout.fillWidth: true
                text: form.lastErrorText
                Accessible.name: qsTr("Last error: %1").arg(text)
            }
        }

        FormSection {
            Layout.fillWidth: true

            Label {
                objectName: "footnote"
                Layout.fillWidth: true
                text: qsTr("Requires NetworkManager with the strongSwan plugin and a reachable IKEv2 server. The password is stored in the keyring, not in app preferences.")
                font.pointSize: Theme.smaller
                color: Theme.dimText
                wrapMode: Text.Wrap
                Accessible.name: text
            }
        }

        Item {
            Layout.preferredHeight: 4
        }
    }
}
