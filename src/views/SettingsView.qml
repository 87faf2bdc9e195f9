import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra
import Kelvra.Account

// Updates, the backend's address and state, and what this app is.
ScrollView {
    id: view

    required property AppViewModel viewModel

    contentWidth: availableWidth
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Settings")

    SettingsForm {
        id: form
        viewModel: view.viewModel
    }
    LinkOpener {
        id: links
    }
    // The focused control stays in sight, down to "Start at login" in the smallest window.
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
            text: qsTr("Settings")
            font.pointSize: Theme.heading1
        }

        FormSection {
            objectName: "updatesSection"
            Layout.fillWidth: true
            // Not where the package manager updates the app.
            visible: view.viewModel.updateCheckEnabled
            title: qsTr("Updates")

            FormRow {
                objectName: "currentVersionRow"
                label: qsTr("Current version")
                value: form.currentVersion
            }
            FormRow {
                objectName: "latestRow"
                visible: form.showsLatest
                label: qsTr("Latest")
                value: form.latestVersion
            }
            Button {
                id: downloadButton
                objectName: "downloadButton"
                visible: form.showsDownload
                text: qsTr("Download v%1").arg(form.latestVersion)
                // The version comes from the feed: shown as typed, never as rich text.
                contentItem: Text {
                    text: downloadButton.text
                    textFormat: Text.PlainText
                    font: downloadButton.font
                    color: downloadButton.palette.buttonText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                Accessible.name: text
                onClicked: links.open(form.downloadLink)

                FocusRing {}
            }
            ErrorText {
                objectName: "linkFailure"
                Layout.fillWidth: true
                visible: form.showsDownload && links.failure.length > 0
                text: links.failure
            }
            Label {
                objectName: "upToDate"
                visible: form.showsUpToDate
                text: qsTr("You're up to date.")
                color: Theme.dimText
                Accessible.name: text
            }
            ErrorText {
                objectName: "checkFailure"
                Layout.fillWidth: true
                visible: form.showsCheckFailure
                //: The failure, then the reason on a line of its own.
                text: qsTr("Could not check for updates.\n%1").arg(form.checkFailure)
                Accessible.name: qsTr("Could not check for updates. %1").arg(form.checkFailure)
            }
            Button {
                objectName: "checkButton"
                text: qsTr("Check for updates")
                Accessible.name: text
                onClicked: form.checkForUpdates()

                FocusRing {}
            }
        }

        FormSection {
            objectName: "backendSection"
            Layout.fillWidth: true
            title: qsTr("Backend")

            FormField {
                objectName: "baseURLField"
                label: qsTr("Base URL")
                text: view.viewModel.settings.baseURL
                placeholderText: "http://127.0.0.1:8088"
                field.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                                        | Qt.ImhNoPredictiveText
                onEdited: text => view.viewModel.settings.baseURL = text
            }
            ErrorText {
                objectName: "baseURLError"
                Layout.fillWidth: true
                visible: form.baseURLError.length > 0
                text: form.baseURLError
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8

                Button {
                    objectName: "resetButton"
                    text: qsTr("Reset to default")
                    Accessible.name: text
                    onClicked: form.resetBaseURL()

                    FocusRing {}
                }
                Button {
                    objectName: "reconnectButton"
                    text: qsTr("Reconnect")
                    Accessible.name: text
                    onClicked: form.reconnect()

                    FocusRing {}
                }
            }
        }

        FormSection {
            objectName: "statusSection"
            Layout.fillWidth: true
            //: About the backend, not the VPN.
            title: qsTr("Backend status")

            FormRow {
                objectName: "connectionRow"
                //: Whether the backend answered, not the VPN.
                label: qsTr("Backend")
                value: view.viewModel.isOffline ? qsTr("Offline (demo)") : qsTr("Connected")
            }
            FormRow {
                objectName: "detailRow"
                visible: form.showsDetail
                label: qsTr("Detail")
                value: form.detail
            }
        }

        FormSection {
            objectName: "startupSection"
            Layout.fillWidth: true
            title: qsTr("Startup")

            Switch {
                objectName: "startAtLoginSwitch"
                Layout.fillWidth: true
                text: qsTr("Start at login")
                checked: form.startsAtLogin
                Accessible.name: text
                onToggled: {
                    form.startsAtLogin = checked
                    // Whatever happened, the switch shows what the file says.
                    checked = Qt.binding(() => form.startsAtLogin)
                }

                FocusRing {}
            }
            Label {
                objectName: "startAtLoginError"
                Layout.fillWidth: true
                visible: text.length > 0
                text: form.startAtLoginError
                textFormat: Text.PlainText
                color: Theme.dimText
                wrapMode: Text.Wrap
                Accessible.name: text
            }
        }

        FormSection {
            objectName: "aboutSection"
            Layout.fillWidth: true
            title: qsTr("About")

            FormRow {
                objectName: "appRow"
                label: qsTr("App")
                value: Theme.appName
            }
            FormRow {
                objectName: "versionRow"
                label: qsTr("Version")
                value: "1.0.0"
            }
        }

        Item {
            Layout.preferredHeight: 4
        }
    }
}
