import QtQuick
import Kelvra

// A heading: bold text in the window's text colour that screen readers announce as a heading.
// A Text rather than a Label, because Qt Quick 6.4 reports every Label as plain text.
Text {
    color: palette.windowText
    font.weight: Font.Bold
    wrapMode: Text.WordWrap
    textFormat: Text.PlainText
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
