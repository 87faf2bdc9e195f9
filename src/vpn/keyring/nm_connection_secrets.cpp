/*
 * Builds the schema and attributes that address a connection's VPN password, without contacting
 * the keyring.
 */
#include "nm_connection_secrets.h"

namespace kelvra::NMConnectionSecrets {

ForeignSecret vpnPassword(const QString& uuid)
{
    return {
        schema,
        {{"connection-uuid", uuid.toUtf8()}, {"setting-name", "vpn"}, {"setting-key", "password"}}};
}

} // namespace kelvra::NMConnectionSecrets
