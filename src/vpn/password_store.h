#pragma once

#include "secret_store.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

// The VPN password in the desktop keyring: one item per connection, under NetworkManager's own
// schema and keyed by the connection's UUID, which both our secret agent and the desktop's own
// network agents read. The connection carries a reference to it. Items that older versions
// stored under our own service (one per user name, found through a reference that names it)
// move to that item the first time they are used: read, written anew, then deleted, so that a
// failed step loses nothing.
namespace kelvra::PasswordStore {

// The service of the items older versions stored.
inline constexpr const char* service = "com.orvantis.vpn";

// Each call works through store, which must be there when the call starts; when the store
// goes meanwhile, the call ends with the store's error.

// Stores the password of connection uuid for account, in place of the one there. An item that
// the reference older named (an older version's) goes afterwards: its password is out of date.
QCoro::Task<SecretResult<Done>> setPassword(QString password, QString uuid, QString account,
                                            std::optional<QByteArray> older, SecretStore& store);

// The reference to the password of connection uuid for account, or nothing when the keyring
// holds none. The reference current is what the connection carries so far: an older version's
// item it names, or else an older version's item of account, moves first.
QCoro::Task<SecretResult<std::optional<QByteArray>>>
passwordReference(QString uuid, QString account, std::optional<QByteArray> current,
                  SecretStore& store);

// The password of connection uuid, or nothing when there is none. The item is found by uuid
// alone, never by what reference says; a reference of an older version moves its item first,
// and while that cannot be done, its item still gives the password.
QCoro::Task<SecretResult<std::optional<QString>>> password(QString uuid, QByteArray reference,
                                                           SecretStore& store);

} // namespace kelvra::PasswordStore
