import QtQuick
import Kelvra

// A message about something that went wrong, in the error colour. A notification, which
// screen readers announce when it appears or changes. A reason from outside may be long: it
// keeps to a few lines and ends in an ellipsis.
Text {
    id: message

    color: Theme.errorText
    font.pointSize: Theme.smaller
    wrapMode: Text.Wrap
    maximumLineCount: 8
    elide: Text.ElideRight
    textFormat: Text.PlainText
    Accessible.role: Accessible.Notification
    Accessible.name: text

    Announcer {
        target: message
        text: message.Accessible.name
    }
}
