import QtQuick
import QtQuick.Controls
import Kelvra
import Kelvra.Account
import Kelvra.Vpn

// One window of the application. The window group creates every window with the objects that
// all windows share as its initial properties.
ApplicationWindow {
    id: window

    // The shared objects, created once by the application.
    required property AppViewModel viewModel
    required property VPNController vpn
    required property WindowGroup windowGroup

    width: 1000
    height: 680
    // Every screen keeps its controls whole down to this size.
    minimumWidth: 640
    minimumHeight: 420
    visible: true
    // The screen first, then the app's name: Qt adds the application's display name to a title
    // that does not already end with it, so the title bar names the app once.
    //: The window title: the screen shown, then the app's name.
    title: qsTr("%1 — %2").arg(root.screenTitle).arg(Theme.appName)

    // The application's tint: selections, focus frames, highlighted buttons and links, each
    // made readable on the window's colour.
    palette.highlight: Theme.highlight
    palette.highlightedText: Theme.highlightedText
    palette.link: Theme.accentText

    RootView {
        id: root
        objectName: "rootView"
        anchors.fill: parent
        viewModel: window.viewModel
        vpn: window.vpn
        onNewWindowRequested: window.windowGroup.openWindow()
        onCloseWindowRequested: window.close()
        onQuitRequested: Qt.quit()
    }

    Shortcut {
        sequences: [StandardKey.New]
        onActivated: window.windowGroup.openWindow()
    }
    Shortcut {
        sequences: [StandardKey.Close]
        onActivated: window.close()
    }
    Shortcut {
        sequences: [StandardKey.Quit]
        onActivated: Qt.quit()
    }
}
