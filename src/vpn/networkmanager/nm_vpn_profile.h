#pragma once

#include "glib_async.h"
#include "tunnel_service.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

typedef struct _NMConnection NMConnection;

namespace kelvra::NMVPNProfile {

// NetworkManager's name for the strongSwan plugin.
inline constexpr const char* serviceType = "org.freedesktop.NetworkManager.strongswan";

// The application finds its connection by this entry of the connection's "user" data, never by
// the name, which the user may change in other tools.
inline constexpr const char* markerKey = "com.orvantis.vpn.profile";
inline constexpr const char* markerValue = "kelvra-vpn";
// The server's name, kept beside the address the plugin dials instead.
inline constexpr const char* serverNameKey = "com.orvantis.vpn.server";
// The keyring's reference to the password, for our secret agent.
inline constexpr const char* referenceKey = "com.orvantis.vpn.password-reference";

// NetworkManager's DNS settings of the connection: a negative priority makes the tunnel's DNS
// servers the only ones while it is up; the routing domain "~." is every name's.
inline constexpr int exclusiveDnsPriority = -50;
inline constexpr const char* allNamesDomain = "~.";

// The strongSwan plugin's data keys and values the application writes for profile, and no
// others.
using Data = std::map<QString, QString>;
Data dataFor(const TunnelProfile& profile);

// A new connection that holds the profile: the strongSwan plugin's keys, private to owner (a
// local user name), never started automatically, the password left to a secret agent. A
// non-empty uuid keeps an existing connection's identity. When libnm refuses a value (a user
// data entry over its length limit, an owner it cannot name), refused gets its reason: such a
// connection lacks it and must not be saved.
GOwned<NMConnection> connectionFor(const TunnelProfile& profile, const QString& uuid,
                                   const QString& owner, QString* refused = nullptr);

// Whether the application made this connection.
bool isOurs(NMConnection* connection);

// The profile stored in one of our connections.
TunnelProfile profileOf(NMConnection* connection);
std::optional<QByteArray> passwordReferenceOf(NMConnection* connection);

} // namespace kelvra::NMVPNProfile
