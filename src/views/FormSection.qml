import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// A group of a settings page: a header above a framed column of rows.
ColumnLayout {
    id: section

    property string title
    default property alias content: rows.data

    spacing: 6
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Heading {
        objectName: "sectionHeader"
        Layout.leftMargin: 4
        Layout.fillWidth: true
        visible: section.title.length > 0
        text: section.title
        font.pointSize: Theme.small
        font.weight: Font.DemiBold
        color: Theme.dimText
    }

    // Only drawn: screen readers take a frame for a window of its own, so the rows belong to
    // the group above.
    Frame {
        Layout.fillWidth: true
        padding: 12
        Accessible.ignored: true

        contentItem: ColumnLayout {
            id: rows
            spacing: 10
        }
    }
}
