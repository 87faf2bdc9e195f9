#pragma once

namespace kelvra {

// The application ID: its name on the session bus, the name of its desktop file, autostart
// entry and icon, and its Wayland app ID.
inline constexpr char applicationId[] = "com.orvantis.KelvraVPN";

} // namespace kelvra
