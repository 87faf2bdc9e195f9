#pragma once

#include "secret_store.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

// The VPN password in the desktop keyring: one item per user name, found again through a
// reference that NetworkManager's connection carries.
namespace kelvra::PasswordStore {

// The service every password item of the application carries.
inline constexpr const char* service = "com.orvantis.vpn";

// Each call works through store, which must be there when the call starts; when the store
// goes meanwhile, the call ends with the store's error.

// Stores the password of account: an item already there gets it in place.
QCoro::Task<SecretResult<Done>> setPassword(QString password, QString account, SecretStore& store);

// An opaque, persistent reference to the password item of account, or nothing when account
// has no item. It holds no secret.
QCoro::Task<SecretResult<std::optional<QByteArray>>> passwordReference(QString account,
                                                                       SecretStore& store);

// The password a reference points to, or nothing when that item is gone. The item is found by
// its attributes: it must belong to this application, to the account the reference was made
// for and carry the reference's item identifier. Its address is only a hint, since providers
// renumber their items and reuse the addresses of deleted ones.
QCoro::Task<SecretResult<std::optional<QString>>> password(QByteArray reference,
                                                           SecretStore& store);

} // namespace kelvra::PasswordStore
