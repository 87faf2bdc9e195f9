import QtQuick
import QtQuick.Controls.impl
import Kelvra

// An icon by its freedesktop name ("web-browser-symbolic", "network-vpn-symbolic", ...): the
// icon theme's, or our own. Drawn in one colour, the text colour unless told otherwise.
IconImage {
    required property string iconName
    property real size: 16

    name: Icons.themeName(iconName)
    source: Icons.source(iconName)
    sourceSize: Qt.size(size, size)
    width: size
    height: size
    color: palette.windowText
    Accessible.ignored: true
}
