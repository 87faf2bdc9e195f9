import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra
import Kelvra.Account

// The account at a glance: the headline, the update and offline notices, the metric tiles and
// the first items of every section that has any.
ScrollView {
    id: view

    required property AppViewModel viewModel
    required property VPNController vpn
    required property LoadAction loadAction
    // The metric grid's one adaptive column: as many as fit at this width with the spacing.
    property real minimumColumnWidth: 150
    property real columnSpacing: 12

    readonly property int margin: 20

    contentWidth: availableWidth
    contentHeight: content.implicitHeight + 2 * margin

    LinkOpener {
        id: links
    }
    // The focused control stays in sight.
    FocusFollower {
        flickable: view.contentItem
    }
    // The tunnel's state is read from the system each time the dashboard shows.
    Component.onCompleted: tunnel.appear()

    ColumnLayout {
        id: content
        x: view.margin
        y: view.margin
        width: view.availableWidth - 2 * view.margin
        spacing: 16

        ScreenHeader {
            objectName: "header"
            Layout.fillWidth: true
            loadAction: view.loadAction
            title: Theme.appName
            subtitle: view.viewModel.snapshot.headline
            hasSubtitle: true
        }

        // The tunnel as it is now, above the backend's account of it.
        FormSection {
            objectName: "tunnelSection"
            Layout.fillWidth: true
            title: qsTr("VPN")

            TunnelControls {
                id: tunnel
                objectName: "tunnelControls"
                Layout.fillWidth: true
                vpn: view.vpn
            }
        }

        Loader {
            objectName: "updateBannerLoader"
            Layout.fillWidth: true
            active: view.viewModel.update !== undefined
            visible: active
            sourceComponent: UpdateBanner {
                objectName: "updateBanner"
                update: view.viewModel.update
                failure: links.failure
                onDownloadRequested: links.open(update.link)
            }
        }

        OfflineBanner {
            objectName: "offlineBanner"
            Layout.fillWidth: true
            visible: view.viewModel.isOffline
        }

        GridLayout {
            id: grid
            objectName: "metricGrid"
            Layout.fillWidth: true
            visible: metrics.count > 0
            columns: gridColumns.count
            columnSpacing: view.columnSpacing
            rowSpacing: 12

            AdaptiveColumns {
                id: gridColumns
                availableWidth: content.width
                minimumWidth: view.minimumColumnWidth
                spacing: view.columnSpacing
            }

            Repeater {
                model: MetricListModel {
                    id: metrics
                    viewModel: view.viewModel
                }

                MetricCard {
                    objectName: "metricCard"
                    Layout.preferredWidth: gridColumns.cellWidth
                    Layout.maximumWidth: gridColumns.cellWidth
                    Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
                }
            }
        }

        Repeater {
            model: Sections.allCases

            SectionPreview {
                required property int modelData

                objectName: "sectionPreview"
                Layout.fillWidth: true
                viewModel: view.viewModel
                section: modelData
            }
        }
    }
}
