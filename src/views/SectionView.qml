import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra
import Kelvra.Account

// Every item of one section, or a notice that it has none yet.
Item {
    id: view

    required property AppViewModel viewModel
    required property LoadAction loadAction
    required property int section

    FeedItemListModel {
        id: items
        viewModel: view.viewModel
        section: view.section
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 20
        spacing: 12

        ScreenHeader {
            objectName: "header"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            loadAction: view.loadAction
            title: Sections.title(view.section)
        }

        ListView {
            id: list
            objectName: "feedList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: items.count > 0
            clip: true
            reuseItems: true
            model: items
            leftMargin: 20
            rightMargin: 20
            bottomMargin: 20
            spacing: 6
            boundsBehavior: Flickable.StopAtBounds
            activeFocusOnTab: true
            keyNavigationEnabled: true
            // The keyboard starts at the first row.
            onActiveFocusChanged: {
                if (activeFocus && currentIndex < 0 && count > 0)
                    currentIndex = 0
            }
            Accessible.role: Accessible.List
            Accessible.name: Sections.title(view.section)
            ScrollBar.vertical: ScrollBar {}

            // Up and Down move by one row (the list's own keys), Page Up and Page Down by a
            // screenful, Home and End to either end.
            function moveTo(index) {
                list.currentIndex = Math.max(0, Math.min(list.count - 1, index))
                list.positionViewAtIndex(list.currentIndex, ListView.Contain)
            }
            function page(step) {
                const rows = Math.max(1, Math.floor(list.height / Math.max(1, list.currentItem
                                                    ? list.currentItem.height + list.spacing : 1)))
                list.moveTo(list.currentIndex + step * rows)
            }
            Keys.onPressed: event => {
                switch (event.key) {
                case Qt.Key_PageDown:
                    list.page(1)
                    break
                case Qt.Key_PageUp:
                    list.page(-1)
                    break
                case Qt.Key_Home:
                    list.moveTo(0)
                    break
                case Qt.Key_End:
                    list.moveTo(list.count - 1)
                    break
                default:
                    return
                }
                event.accepted = true
            }

            delegate: FeedRow {
                id: row
                objectName: "feedRow"
                width: list.width - list.leftMargin - list.rightMargin
                // A row kept for reuse is not drawn but still an item: it leaves the screen
                // and the accessibility tree until it shows an item again.
                property bool pooled: false
                visible: !pooled
                Accessible.ignored: pooled
                ListView.onPooled: row.pooled = true
                ListView.onReused: row.pooled = false
            }
        }

        ColumnLayout {
            objectName: "emptyState"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 20
            visible: items.count === 0
            spacing: 8

            Item {
                Layout.fillHeight: true
            }
            NamedIcon {
                objectName: "emptyIcon"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 4
                iconName: Sections.icon(view.section)
                size: 48
                color: Theme.dimText
            }
            Heading {
                objectName: "emptyTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Sections.emptyTitle(view.section)
                font.pointSize: Theme.heading3
            }
            Label {
                objectName: "emptyDescription"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Sections.emptyDescription(view.section)
                font.pointSize: Theme.body
                color: Theme.dimText
                wrapMode: Text.Wrap
                Accessible.name: text
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }
}
