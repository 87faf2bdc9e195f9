import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra
import Kelvra.Account
import Kelvra.Vpn

// The VPN profile and password, the live status, connect and disconnect, and the last error.
ScrollView {
    id: view

    required property VPNController vpn
    // For the diagnosis: the backend and the update feed the app uses.
    property AppViewModel viewModel

    contentWidth: availableWidth
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Connection")

    ConnectionForm {
        id: form
        controller: view.vpn
    }
    // Each time the screen is shown.
    Component.onCompleted: tunnel.appear()
    // The focused field or button stays in sight.
    FocusFollower {
        flickable: view.contentItem
    }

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

            TunnelControls {
                id: tunnel
                objectName: "tunnelControls"
                Layout.fillWidth: true
                vpn: view.vpn
            }
            Switch {
                objectName: "disconnectOnSleepSwitch"
                Layout.fillWidth: true
                text: qsTr("Disconnect when the computer sleeps")
                checked: view.vpn.disconnectOnSleep
                Accessible.name: text
                onToggled: {
                    view.vpn.disconnectOnSleep = checked
                    checked = Qt.binding(() => view.vpn.disconnectOnSleep)
                }

                FocusRing {}
            }
            Switch {
                objectName: "blockOutsideSwitch"
                Layout.fillWidth: true
                text: qsTr("Block traffic outside the VPN")
                checked: view.vpn.blockOutside
                Accessible.name: text
                onToggled: {
                    view.vpn.blockOutside = checked
                    checked = Qt.binding(() => view.vpn.blockOutside)
                }

                FocusRing {}
            }
            Switch {
                objectName: "allowLocalNetworkSwitch"
                Layout.fillWidth: true
                text: qsTr("Allow the local network")
                enabled: view.vpn.blockOutside
                checked: view.vpn.allowLocalNetwork
                Accessible.name: text
                onToggled: {
                    view.vpn.allowLocalNetwork = checked
                    checked = Qt.binding(() => view.vpn.allowLocalNetwork)
                }

                FocusRing {}
            }
            Label {
                objectName: "blockLeftOverText"
                Layout.fillWidth: true
                visible: view.vpn.trafficBlockLeftOver
                text: qsTr("A traffic block from an earlier run is still in place. Lift it here, turn off \u201cBlock traffic outside the VPN\u201d or use \u201cLift the traffic block\u201d in the tray menu.")
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "liftBlockButton"
                visible: view.vpn.trafficBlockLeftOver
                text: qsTr("Lift the traffic block")
                Accessible.name: text
                onClicked: view.vpn.liftTrafficBlock()

                FocusRing {}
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
            ErrorText {
                objectName: "serverError"
                Layout.fillWidth: true
                visible: text.length > 0
                text: form.serverError
            }
            FormField {
                objectName: "remoteIDField"
                label: qsTr("Remote ID (optional)")
                text: view.vpn.config.remoteID
                onEdited: text => form.setRemoteID(text)
            }
            ErrorText {
                objectName: "remoteIDError"
                Layout.fillWidth: true
                visible: text.length > 0
                text: form.remoteIDError
            }
            FormField {
                objectName: "usernameField"
                label: qsTr("Username")
                text: view.vpn.config.username
                onEdited: text => form.setUsername(text)
            }
            ErrorText {
                objectName: "usernameError"
                Layout.fillWidth: true
                visible: text.length > 0
                text: form.usernameError
            }
            FormField {
                objectName: "passwordField"
                label: qsTr("Password")
                masked: true
                // Empty once the keyring holds the password: the field says so instead.
                text: view.vpn.password
                placeholderText: view.vpn.hasStoredPassword ? qsTr("Stored in the keyring") : ""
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

                FocusRing {}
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
            Button {
                objectName: "diagnoseFailureButton"
                text: qsTr("Diagnose")
                onClicked: diagnosisSection.diagnose()

                FocusRing {}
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

        // Below the footnote: the screen as it opens ends with what a connect needs.
        DiagnosisSection {
            id: diagnosisSection
            objectName: "diagnosisSection"
            Layout.fillWidth: true
            vpn: view.vpn
            viewModel: view.viewModel
        }
        Item {
            Layout.preferredHeight: 4
        }
    }
}
