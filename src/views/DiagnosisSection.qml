import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra
import Kelvra.Account
import Kelvra.Vpn

// The connection doctor on the Connection screen: Diagnose runs every check of what a connect
// needs, and each shows as a row with its mark, what it saw and what to do. The report for a
// support ticket goes to the clipboard, the server's details masked unless ticked.
FormSection {
    id: section

    required property VPNController vpn
    property AppViewModel viewModel

    // Starts a run and moves the keyboard here, as from the last error's button.
    function diagnose() {
        diagnosis.run()
        diagnoseButton.forceActiveFocus(Qt.TabFocusReason)
    }

    title: qsTr("Diagnosis")

    Diagnosis {
        id: diagnosis
        vpn: section.vpn
        viewModel: section.viewModel
    }

    Label {
        Layout.fillWidth: true
        visible: !diagnosis.done && !diagnosis.running
        text: qsTr("Checks NetworkManager, the strongSwan plugins, the profile, the server, the keyring and the backend, and says what to do about anything wrong.")
        font.pointSize: Theme.smaller
        color: Theme.dimText
        wrapMode: Text.Wrap
        Accessible.name: text
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Button {
            id: diagnoseButton
            objectName: "diagnoseButton"
            text: diagnosis.done ? qsTr("Diagnose Again") : qsTr("Diagnose")
            enabled: !diagnosis.running
            onClicked: diagnosis.run()

            FocusRing {}
        }
        ActivityIndicator {
            Layout.preferredHeight: 24
            Layout.preferredWidth: 24
            running: diagnosis.running
            Accessible.name: qsTr("Checking")
        }
        Label {
            id: summary
            objectName: "diagnosisSummary"
            Layout.fillWidth: true
            text: diagnosis.summary
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text

            Announcements {
                id: announcements
            }
            Connections {
                target: diagnosis
                function onResultsChanged() {
                    announcements.say(diagnosis.summary)
                }
            }
        }
    }

    Repeater {
        model: diagnosis

        delegate: RowLayout {
            id: row

            required property string status
            required property string mark
            required property string seen
            required property string advice
            required property string spoken

            objectName: "diagnosisRow"
            Layout.fillWidth: true
            spacing: 10
            Accessible.role: Accessible.StaticText
            Accessible.name: row.spoken

            Label {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 70
                text: row.mark
                font.pointSize: Theme.smaller
                font.weight: Font.DemiBold
                color: row.status === "fail" || row.status === "warn" ? Theme.errorText
                                                                      : Theme.dimText
                Accessible.ignored: true
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                // What a check saw may hold a server's words: plain text, a few lines.
                Text {
                    Layout.fillWidth: true
                    text: row.seen
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    font.pointSize: Theme.smaller
                    color: row.palette.windowText
                    Accessible.ignored: true
                }
                Text {
                    Layout.fillWidth: true
                    visible: row.advice.length > 0
                    text: row.advice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                    font.pointSize: Theme.smaller
                    color: Theme.dimText
                    Accessible.ignored: true
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        visible: diagnosis.done
        spacing: 10

        Button {
            objectName: "copyReportButton"
            text: qsTr("Copy Report")
            onClicked: {
                diagnosis.copyReport(includeDetails.checked)
                copied.visible = true
            }

            FocusRing {}
        }
        CheckBox {
            id: includeDetails
            objectName: "includeServerDetails"
            text: qsTr("Include server details")
            Accessible.name: text

            FocusRing {}
        }
        Label {
            id: copied
            Layout.fillWidth: true
            visible: false
            text: qsTr("The report is on the clipboard.")
            font.pointSize: Theme.smaller
            color: Theme.dimText
            wrapMode: Text.Wrap
            Accessible.name: text
        }
    }
}
