import QtQuick
import Kelvra

// A message about something that went wrong, in the error colour. An alert, so that screen
// readers announce it when it appears or changes. A reason from outside may be long: it keeps
// to a few lines and ends in an ellipsis.
Text {
    color: Theme.errorText
    font.pointSize: Theme.smaller
    wrapMode: Text.Wrap
    maximumLineCount: 8
    elide: Text.ElideRight
    textFormat: Text.PlainText
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
}
