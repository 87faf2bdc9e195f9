#pragma once

#include "secret_store.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

// The VPN password of a NetworkManager connection where the desktop's own network agents
// (nm-applet, GNOME Shell, plasma-nm) keep it: a keyring item under NetworkManager's secret
// schema, addressed by the connection's UUID. Those agents answer from it without asking.
// Each call works through store, with its unlocking, prompts and time-out; when the store goes
// meanwhile, the call ends with the store's error.
namespace kelvra::NMConnectionSecrets {

// Stores the VPN password of connection uuid, in place of the one there.
QCoro::Task<SecretResult<Done>> setVPNPassword(QString uuid, QString label, QByteArray password,
                                               const SecretStore& store);
// Deletes the VPN password of connection uuid; none is not an error.
QCoro::Task<SecretResult<Done>> removeVPNPassword(QString uuid, const SecretStore& store);

} // namespace kelvra::NMConnectionSecrets
