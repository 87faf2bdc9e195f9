import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// A screen that is still being built: just its title.
Item {
    id: view

    property string title

    Label {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 20
        text: view.title
        font.pointSize: Theme.largeTitle
        font.weight: Font.Bold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
