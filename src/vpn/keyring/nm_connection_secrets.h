#pragma once

#include "secret_store.h"

#include <QString>

// Where the VPN password of a NetworkManager connection is kept for every agent: a keyring item
// under NetworkManager's secret schema, addressed by the connection's UUID. The desktop's own
// network agents (nm-applet, GNOME Shell, plasma-nm) answer from it without asking, and so does
// ours.
namespace kelvra::NMConnectionSecrets {

inline constexpr const char* schema = "org.freedesktop.NetworkManager.Connection";

// The item that holds the VPN password of connection uuid.
ForeignSecret vpnPassword(const QString& uuid);

} // namespace kelvra::NMConnectionSecrets
