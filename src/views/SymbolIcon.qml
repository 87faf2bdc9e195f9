import QtQuick
import QtQuick.Controls.impl
import Kelvra

// An icon named by its identifier ("globe", "lock.shield", ...): the icon theme's icon of the
// same meaning, or our own. Drawn in one colour, the text colour unless told otherwise.
IconImage {
    required property string symbol
    property real size: 16

    name: Icons.themeName(symbol)
    source: Icons.source(symbol)
    sourceSize: Qt.size(size, size)
    width: size
    height: size
    color: palette.windowText
    Accessible.ignored: true
}
