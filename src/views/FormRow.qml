import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// A labelled value: the label at the leading side, the value at the trailing side.
RowLayout {
    id: row

    property alias label: labelText.text
    property alias value: valueText.text

    Layout.fillWidth: true
    spacing: 12

    Label {
        id: labelText
        objectName: "rowLabel"
        Accessible.name: text
    }
    Label {
        id: valueText
        objectName: "rowValue"
        textFormat: Text.PlainText
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignRight
        color: Theme.dimText
        wrapMode: Text.Wrap
        //: What a screen reader says for a labelled value: the label, then the value.
        Accessible.name: qsTr("%1: %2").arg(labelText.text).arg(text)
    }
}
