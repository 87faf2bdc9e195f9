#pragma once

namespace kelvra::GLibEventLoop {

// Whether Qt's event loop also runs GLib's main context, as Debian's Qt does unless QT_NO_GLIB
// is set. The keyring and NetworkManager calls finish only then: without it their callbacks,
// and with them their time-outs, never run. Ask once the application object exists.
bool isRunning();

// Says so in one line on standard error, as program, and returns false when it does not.
bool check(const char* program);

} // namespace kelvra::GLibEventLoop
