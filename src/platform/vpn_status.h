#pragma once

namespace kelvra {

// The state of the system VPN connection. The values are fixed: a status outside this list can
// still reach the application and is shown as unknown.
enum class VPNStatus : int {
    invalid = 0, // no configuration of this application
    disconnected = 1,
    connecting = 2,
    connected = 3,
    reasserting = 4,
    disconnecting = 5,
};

} // namespace kelvra
