import QtQuick
import Kelvra

// A message about something that went wrong, in the error colour. A notification, which
// screen readers announce when it appears or changes.
Text {
    id: message

    color: Theme.errorText
    font.pointSize: Theme.caption
    wrapMode: Text.Wrap
    textFormat: Text.PlainText
    Accessible.role: Accessible.Notification
    Accessible.name: text

    Announcer {
        target: message
        text: message.Accessible.name
    }
}
