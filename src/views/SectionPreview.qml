import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra
import Kelvra.Account

// The dashboard's look at one section: its label and its first four items. A section without
// items shows nothing and takes no room.
ColumnLayout {
    id: preview

    required property AppViewModel viewModel
    required property int section
    readonly property int count: items.count

    visible: items.count > 0
    spacing: 8

    RowLayout {
        Layout.topMargin: 4
        spacing: 6

        NamedIcon {
            objectName: "sectionIcon"
            iconName: Sections.icon(preview.section)
            size: Math.round(Theme.heading * 1.5)
        }
        Heading {
            objectName: "sectionTitle"
            text: Sections.title(preview.section)
            font.pointSize: Theme.heading
            font.weight: Font.DemiBold
        }
    }

    Repeater {
        model: FeedItemListModel {
            id: items
            viewModel: preview.viewModel
            section: preview.section
            limit: 4
        }

        FeedRow {
            objectName: "feedRow"
            Layout.fillWidth: true
        }
    }
}
