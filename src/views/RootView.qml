import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra
import Kelvra.Account
import Kelvra.Vpn

// The content of a window: the sidebar of screens and, beside it, the screen picked there.
Item {
    id: root

    required property AppViewModel viewModel
    required property VPNController vpn

    // The picked screen: "connection", "dashboard" (at start, its row current), "settings" or
    // "section" with `section`.
    property string page: "dashboard"
    property int section: Sections.Status
    // The name of the screen shown, for the window title.
    readonly property string screenTitle: {
        switch (root.page) {
        case "connection":
            return qsTr("Connection")
        case "section":
            return Sections.title(root.section)
        case "settings":
            return qsTr("Settings")
        default:
            return qsTr("Dashboard")
        }
    }

    // Right-to-left languages read the window from the right: the sidebar, forms and rows
    // mirror, as the application's layout direction (set from the translation) says.
    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    signal newWindowRequested()
    signal closeWindowRequested()
    signal quitRequested()

    function pick(page, section) {
        root.page = page
        if (section !== undefined)
            root.section = section
    }

    // Up and Down in the sidebar: the focus moves to the row above or below.
    function focusRow(from, step) {
        const all = Array.from(rows.children).filter(item => item.objectName === "sidebarRow")
        const next = all[all.indexOf(from) + step]
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason)
    }

    // This window's loads: its start task now, and the refresh of its screens.
    LoadAction {
        id: windowLoad
        objectName: "loadAction"
        viewModel: root.viewModel
    }
    Component.onCompleted: windowLoad.trigger()

    // Reload, wherever the focus is in the window.
    Shortcut {
        sequences: ["Ctrl+R", "F5"]
        onActivated: windowLoad.trigger()
    }

    // SplitView lays its items out from the left whatever the mirroring: mirrored, it is
    // flipped as a whole and each item flipped back, so that the items stay readable, in their
    // order for the keyboard, at mirrored places.
    component Unflipped: Scale {
        required property Item item
        xScale: root.LayoutMirroring.enabled ? -1 : 1
        origin.x: item.width / 2
    }

    SplitView {
        id: split
        anchors.fill: parent
        transform: Unflipped { item: split }

        Rectangle {
            id: sidebar
            objectName: "sidebar"
            transform: Unflipped { item: sidebar }
            SplitView.preferredWidth: 220
            SplitView.minimumWidth: 170
            SplitView.maximumWidth: 360
            color: Qt.darker(palette.window, 1.04)

            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: 12
                spacing: 6

                RowLayout {
                    Layout.leftMargin: 16
                    Layout.rightMargin: 8
                    spacing: 4

                    Heading {
                        objectName: "sidebarTitle"
                        Layout.fillWidth: true
                        text: Theme.appName
                        font.pointSize: Theme.heading3
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                    }

                    ToolButton {
                        id: menuButton
                        objectName: "menuButton"
                        icon.name: Icons.themeName("open-menu-symbolic")
                        icon.source: Icons.source("open-menu-symbolic")
                        icon.color: palette.windowText
                        Accessible.name: qsTr("Main Menu")
                        // Not over the menu it opened.
                        ToolTip.visible: hovered && !menu.visible
                        ToolTip.text: qsTr("Main Menu")
                        onClicked: {
                            menu.fromKeyboard = menuButton.visualFocus
                            menu.open()
                        }

                        Menu {
                            id: menu
                            // Opened from the keyboard: Escape hands the focus back, framed.
                            property bool fromKeyboard: false
                            y: menuButton.height
                            // After the popup has handed the focus back its own way.
                            onClosed: {
                                if (fromKeyboard)
                                    Qt.callLater(() => {
                                        menuButton.forceActiveFocus()
                                        menuButton.focusReason = Qt.TabFocusReason
                                    })
                            }

                            MenuItem {
                                text: qsTr("New Window")
                                onTriggered: root.newWindowRequested()
                            }
                            MenuItem {
                                text: qsTr("Close Window")
                                onTriggered: root.closeWindowRequested()
                            }
                            MenuSeparator {}
                            MenuItem {
                                text: qsTr("Quit")
                                onTriggered: root.quitRequested()
                            }
                        }

                        FocusRing {}
                    }
                }

                ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: availableWidth

                    Column {
                        id: rows
                        objectName: "sidebarRows"
                        width: parent.width
                        topPadding: 4
                        leftPadding: 8
                        rightPadding: 8
                        Accessible.role: Accessible.List
                        Accessible.name: qsTr("Screens")

                        SidebarRow {
                            objectName: "sidebarRow"
                            width: rows.width - rows.leftPadding - rows.rightPadding
                            text: qsTr("Connection")
                            iconName: "network-vpn-symbolic"
                            highlighted: root.page === "connection"
                            onClicked: root.pick("connection")
                            onStepped: step => root.focusRow(this, step)
                        }
                        SidebarRow {
                            objectName: "sidebarRow"
                            width: rows.width - rows.leftPadding - rows.rightPadding
                            text: qsTr("Dashboard")
                            iconName: "view-grid-symbolic"
                            highlighted: root.page === "dashboard"
                            onClicked: root.pick("dashboard")
                            onStepped: step => root.focusRow(this, step)
                        }
                        Repeater {
                            model: Sections.allCases

                            SidebarRow {
                                required property int modelData

                                objectName: "sidebarRow"
                                width: rows.width - rows.leftPadding - rows.rightPadding
                                text: Sections.title(modelData)
                                iconName: Sections.icon(modelData)
                                highlighted: root.page === "section" && root.section === modelData
                                onClicked: root.pick("section", modelData)
                                onStepped: step => root.focusRow(this, step)
                            }
                        }
                        SidebarRow {
                            objectName: "sidebarRow"
                            width: rows.width - rows.leftPadding - rows.rightPadding
                            text: qsTr("Settings")
                            iconName: "emblem-system-symbolic"
                            highlighted: root.page === "settings"
                            onClicked: root.pick("settings")
                            onStepped: step => root.focusRow(this, step)
                        }
                    }
                }
            }
        }

        Loader {
            id: detail
            objectName: "detail"
            transform: Unflipped { item: detail }
            SplitView.fillWidth: true
            // With the sidebar at its usual width, within the window's minimum width.
            SplitView.minimumWidth: 400
            sourceComponent: {
                switch (root.page) {
                case "connection":
                    return connectionPage
                case "section":
                    return sectionPage
                case "settings":
                    return settingsPage
                default:
                    return dashboardPage
                }
            }
        }
    }

    Component {
        id: dashboardPage
        DashboardView {
            objectName: "dashboardView"
            viewModel: root.viewModel
            vpn: root.vpn
            loadAction: windowLoad
        }
    }
    Component {
        id: sectionPage
        SectionView {
            objectName: "sectionView"
            viewModel: root.viewModel
            loadAction: windowLoad
            section: root.section
        }
    }
    Component {
        id: connectionPage
        VPNConnectView {
            objectName: "connectionView"
            vpn: root.vpn
            viewModel: root.viewModel
        }
    }
    Component {
        id: settingsPage
        SettingsView {
            objectName: "settingsView"
            viewModel: root.viewModel
        }
    }
}
