import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// One metric tile: the label in capitals, the value, and the detail when the metric has one.
// Texts wrap between words only and keep to a few lines, ending in an ellipsis when the backend
// sent more; a screen reader reads the tile as one group.
Rectangle {
    id: card

    required property string metricId
    required property string label
    required property string value
    required property string detail
    required property bool hasDetail

    implicitWidth: content.implicitWidth + 28
    implicitHeight: content.implicitHeight + 28
    radius: 14
    clip: true
    color: Qt.rgba(Theme.tileFill.r, Theme.tileFill.g, Theme.tileFill.b,
                   Theme.tileFill.a * 0.4)
    Accessible.role: Accessible.Grouping
    Accessible.name: [card.label, card.value, card.hasDetail ? card.detail : ""]
                     .filter(text => text.length > 0).join(", ")

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 14
        spacing: 6

        Label {
            objectName: "metricLabel"
            Layout.fillWidth: true
            text: card.label.toUpperCase()
            textFormat: Text.PlainText
            font.pointSize: Theme.smallest
            color: Theme.dimText
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Label {
            objectName: "metricValue"
            Layout.fillWidth: true
            text: card.value
            textFormat: Text.PlainText
            font.pointSize: Theme.heading2
            font.weight: Font.DemiBold
            // A word too long for the tile shrinks (down to the body size) rather than break.
            // Fitting tries size after size, each a layout of the whole text: a value longer
            // than a tile could ever hold is not fitted but cut.
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            fontSizeMode: card.value.length <= 64 ? Text.HorizontalFit : Text.FixedSize
            minimumPointSize: Theme.body
            Accessible.ignored: true
        }
        Label {
            objectName: "metricDetail"
            Layout.fillWidth: true
            visible: card.hasDetail
            text: card.detail
            textFormat: Text.PlainText
            font.pointSize: Theme.smaller
            color: Theme.dimText
            wrapMode: Text.WordWrap
            maximumLineCount: 3
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
