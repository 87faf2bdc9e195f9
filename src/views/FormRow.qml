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
        // Values may come from outside (a version, a reason from the backend).
        wrapMode: Text.Wrap
        maximumLineCount: 6
        elide: Text.ElideRight
        //: What a screen reader says for a labelled value: the label, then the value.
        Accessible.name: qsTr("%1: %2").arg(labelText.text).arg(text)
    }
}
