import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// One metric tile: the label in capitals, the value, and the detail when the metric has one.
Control {
    id: card

    required property string metricId
    required property string label
    required property string value
    required property string detail
    required property bool hasDetail

    padding: 14
    Accessible.role: Accessible.Grouping
    Accessible.name: label

    background: Rectangle {
        radius: 14
        color: Qt.rgba(Theme.quaternaryFill.r, Theme.quaternaryFill.g, Theme.quaternaryFill.b,
                       Theme.quaternaryFill.a * 0.4)
    }

    contentItem: ColumnLayout {
        spacing: 6

        Label {
            objectName: "metricLabel"
            Layout.fillWidth: true
            text: card.label.toUpperCase()
            textFormat: Text.PlainText
            font.pointSize: Theme.caption2
            color: Theme.secondary
            wrapMode: Text.Wrap
            Accessible.name: text
        }
        Label {
            objectName: "metricValue"
            Layout.fillWidth: true
            text: card.value
            textFormat: Text.PlainText
            font.pointSize: Theme.title2
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.name: text
        }
        Label {
            objectName: "metricDetail"
            Layout.fillWidth: true
            visible: card.hasDetail
            text: card.detail
            textFormat: Text.PlainText
            font.pointSize: Theme.caption
            color: Theme.secondary
            wrapMode: Text.Wrap
            Accessible.name: text
        }
    }
}
