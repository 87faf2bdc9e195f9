#pragma once

#include "platform/lifetime.h"
#include "platform/secret_service/secret_store.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <chrono>

namespace kelvra {

// The VPN password of a NetworkManager connection where the desktop's own network agents
// (nm-applet, GNOME Shell, plasma-nm) keep it: a keyring item under NetworkManager's secret
// schema, addressed by the connection's UUID. Those agents answer from it without asking. Like
// SecretStore, every call opens its own session, gives up after the time-out and ends with an
// error once the object is gone.
class NMConnectionSecrets
{
public:
    explicit NMConnectionSecrets(std::chrono::milliseconds timeout = SecretStore::defaultTimeout);
    NMConnectionSecrets(const NMConnectionSecrets&) = delete;
    NMConnectionSecrets& operator=(const NMConnectionSecrets&) = delete;

    // Stores the VPN password of connection uuid in the default collection, in place of the
    // one there.
    QCoro::Task<SecretResult<Done>> setVPNPassword(QString uuid, QString label,
                                                   QByteArray password) const;
    // Deletes the VPN password of connection uuid; none is not an error.
    QCoro::Task<SecretResult<Done>> removeVPNPassword(QString uuid) const;

private:
    std::chrono::milliseconds m_timeout;
    Lifetime m_lifetime;
};

} // namespace kelvra
