#include "nm_connection_secrets.h"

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
    return store.saveForeign(vpnPassword(uuid), std::move(label), std::move(password));
}

QCoro::Task<SecretResult<Done>> removeVPNPassword(QString uuid, const SecretStore& store)
{
    return store.removeForeign(vpnPassword(uuid));
}

} // namespace kelvra::NMConnectionSecrets
