#include "nm_connection_secrets.h"

#include "keyring_logging.h"

namespace kelvra::NMConnectionSecrets {

namespace {

// NetworkManager's own schema and the attributes its agents look the VPN password up by.
ForeignSecret vpnPassword(const QString& uuid)
{
    return {
        "org.freedesktop.NetworkManager.Connection",
        {{"connection-uuid", uuid.toUtf8()}, {"setting-name", "vpn"}, {"setting-key", "password"}}};
}

} // namespace

QCoro::Task<SecretResult<Done>> setVPNPassword(QString uuid, QString label, QByteArray password,
                                               const SecretStore& store)
{
    qCInfo(lcKeyring, "Storing the desktop agents' copy of the VPN password of connection %s.",
           qUtf8Printable(uuid));
    return store.saveForeign(vpnPassword(uuid), std::move(label), std::move(password));
}

QCoro::Task<SecretResult<Done>> removeVPNPassword(QString uuid, const SecretStore& store)
{
    qCInfo(lcKeyring, "Removing the desktop agents' copy of the VPN password of connection %s.",
           qUtf8Printable(uuid));
    return store.removeForeign(vpnPassword(uuid));
}

} // namespace kelvra::NMConnectionSecrets
