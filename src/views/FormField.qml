import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvra

// A labelled text field: the label at the leading side, the field filling the rest. Every
// keystroke is handed on through edited().
RowLayout {
    id: row

    property alias label: labelText.text
    property alias text: field.text
    property alias field: field
    property alias placeholderText: field.placeholderText
    property bool masked: false

    signal edited(string text)
    signal accepted()

    Layout.fillWidth: true
    spacing: 12

    Label {
        id: labelText
        objectName: "fieldLabel"
        Layout.preferredWidth: 150
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    TextField {
        id: field
        objectName: "field"
        Layout.fillWidth: true
        echoMode: row.masked ? TextInput.Password : TextInput.Normal
        inputMethodHints: row.masked ? Qt.ImhHiddenText | Qt.ImhSensitiveData
                                       | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                     : Qt.ImhNoAutoUppercase
        selectByMouse: true
        // Qt hides the name of a masked field; AccessibleControls reads this one instead.
        readonly property string accessibleName: labelText.text
        Accessible.name: labelText.text
        onTextEdited: row.edited(text)
        onAccepted: row.accepted()

        FocusRing {
            shown: field.activeFocus
        }
    }
}
