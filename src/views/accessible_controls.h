#pragma once

#include <QString>

class QObject;

namespace kelvra {

// What screen readers and switch access see of the app's buttons and text fields. Qt Quick 6.4
// gets five things wrong for them over AT-SPI: a password field hands out its real text and
// drops its name, a button's Press action does nothing, a disabled control reports itself
// enabled, and typing into a field sends no text-change events. install() puts our own
// accessible interface in front of Qt Quick's for every button (rows and menu items included)
// and every text field, tells every change of a field's text, and keeps the text of a masked
// field out of those events. Everything else keeps Qt Quick's interface.
//
// Qt hides Accessible.name of a masked field, so a masked field names itself with its
// `accessibleName` property.
namespace AccessibleControls {

// Once per process, before the first window; any later call does nothing.
void install();

// The text that a masked field shows: its mask character once for every character typed.
QString maskOf(const QObject* field);

} // namespace AccessibleControls

} // namespace kelvra
