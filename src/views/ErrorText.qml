import QtQuick
import Kelvra

// A message about something that went wrong, in the error colour. An alert, so that screen
// readers announce it when it appears or changes.
Text {
    color: Theme.errorText
    font.pointSize: Theme.smaller
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
}
