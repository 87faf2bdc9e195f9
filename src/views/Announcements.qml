import QtQuick
import Kelvra

// Messages for screen readers, each said once by a notification of its own. Orca reads a
// notification's name only when it gets to the event, which may be after the next message: an
// object whose name never changes keeps every message as it was when said. Nothing shows on
// screen; the last few stay in the tree until newer ones take their place.
Item {
    id: announcements

    // Says the message unless it is the one said last.
    function say(message) {
        if (message.length === 0 || message === announcements.lastSaid)
            return
        announcements.lastSaid = message
        messages.append({"message": message})
        if (messages.count > 4)
            messages.remove(0)
    }

    property string lastSaid

    ListModel {
        id: messages
    }

    Repeater {
        model: messages

        Item {
            required property string message

            objectName: "announcement"
            // Coming into the tree, it shows to screen readers, and they speak it.
            Accessible.role: Accessible.Notification
            Accessible.name: message
        }
    }
}
