#pragma once

#include "platform/lifetime.h"
#include "platform/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace kelvra {

// Why the keyring could not do what was asked, in words a person can act on.
struct SecretError
{
    QString message;
};

template <typename T>
using SecretResult = Result<T, SecretError>;

// An item of the keyring as found at its address.
struct StoredSecret
{
    QString service;
    QString account;
    QByteArray secret;
};

// Password items in the desktop keyring (the Secret Service: gnome-keyring, KWallet,
// KeePassXC), addressed by service and account. Every call is asynchronous, opens its own
// session with the provider, and gives up after the time-out: a provider that hangs never
// holds up the caller for long. Deleting the store cancels its calls; each then ends with an
// error at once.
class SecretStore
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{std::chrono::seconds{5}};

    explicit SecretStore(std::chrono::milliseconds timeout = defaultTimeout);
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // For work that makes several calls: whether the store is still there.
    Lifetime::Guard guard() const { return m_lifetime.guard(); }

    // Deletes every item of service and account; none is not an error.
    QCoro::Task<SecretResult<Done>> remove(QString service, QString account) const;
    // Adds an item to the default collection.
    QCoro::Task<SecretResult<Done>> add(QString service, QString account, QString label,
                                        QByteArray secret) const;
    // The object paths of the items of service and account.
    QCoro::Task<SecretResult<QStringList>> find(QString service, QString account) const;
    // The item at an object path with its attributes and secret, or nothing when no item is
    // there (any more).
    QCoro::Task<SecretResult<std::optional<StoredSecret>>> itemAt(QString path) const;

private:
    std::chrono::milliseconds m_timeout;
    Lifetime m_lifetime;
};

} // namespace kelvra
