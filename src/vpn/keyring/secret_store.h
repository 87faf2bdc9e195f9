#pragma once

#include "lifetime.h"
#include "result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <utility>

namespace kelvra {

// Why the keyring could not do what was asked, in words a person can act on.
struct SecretError
{
    enum class Kind {
        failed,    // the provider reported a problem, or is not there
        locked,    // the keyring stays locked, or access to the item is not allowed
        dismissed, // the person dismissed the provider's prompt
        timedOut,  // the provider did not answer at all
        cancelled, // the store went away
    };

    Kind kind = Kind::failed;
    QString message;
};

template <typename T>
using SecretResult = Result<T, SecretError>;

// A password item of the keyring.
struct StoredSecret
{
    QString path; // its object path: an address the provider may change when it restarts
    QString service;
    QString account;
    QString item;      // our own identifier of the item; empty for items stored without one
    QByteArray secret; // only when asked for
};

// Items that another program keeps under a schema of its own and searches for by all of
// attributes and the schema's name.
struct ForeignSecret
{
    QByteArray schema;
    QList<std::pair<QByteArray, QByteArray>> attributes;
};

// Password items in the desktop keyring (the Secret Service: gnome-keyring, KWallet,
// KeePassXC), addressed by service and account. Every call is asynchronous, goes through the one
// session the process keeps with the provider (opened on the first call, opened anew when the
// provider restarts or forgets it and when a secret did not get across it, closed when the
// application ends) and asks the provider to unlock what it needs, which may show the
// provider's prompt. A prompt waits for the
// person as long as it takes (waiting() says so meanwhile); the time-out guards only against a
// provider that does not answer at all. Deleting the store cancels its calls; each then ends with
// an error.
class SecretStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)

public:
    static constexpr std::chrono::milliseconds defaultTimeout{std::chrono::seconds{5}};
    enum class Secrets { skip, load };

    explicit SecretStore(std::chrono::milliseconds timeout = defaultTimeout,
                         QObject* parent = nullptr);

    // For work that makes several calls: whether the store is still there.
    Lifetime::Guard guard() const { return m_lifetime.guard(); }
    // Whether a provider's prompt for one of our calls is open.
    bool waiting() const { return m_prompts > 0; }

    // Deletes every item of service and account, and of the identifier item unless it is
    // empty; none is not an error.
    QCoro::Task<SecretResult<Done>> remove(QString service, QString account,
                                           QString item = {}) const;
    // Stores secret as the item of service and account: the first item there gets the new
    // secret in place and any others there are deleted, so no copy of the old one is left;
    // without one a new item is added to the default collection under an identifier of its
    // own. Gives the item as stored.
    QCoro::Task<SecretResult<StoredSecret>> save(QString service, QString account, QString label,
                                                 QByteArray secret) const;
    // The items of service and account, and of the identifier item unless it is empty.
    QCoro::Task<SecretResult<QList<StoredSecret>>> find(QString service, QString account,
                                                        QString item = {},
                                                        Secrets secrets = Secrets::skip) const;

    // Stores secret as another program's item, in place of the one there (as save() does).
    QCoro::Task<SecretResult<Done>> saveForeign(ForeignSecret item, QString label,
                                                QByteArray secret) const;
    // Another program's items (their service, account and identifier are empty).
    QCoro::Task<SecretResult<QList<StoredSecret>>> findForeign(ForeignSecret item,
                                                               Secrets secrets) const;
    // Deletes another program's items; none is not an error.
    QCoro::Task<SecretResult<Done>> removeForeign(ForeignSecret item) const;

Q_SIGNALS:
    void waitingChanged();

private:
    void promptsChanged(int delta) const;
    std::function<void(int)> promptCounter() const;

    std::chrono::milliseconds m_timeout;
    mutable int m_prompts = 0;
    Lifetime m_lifetime;
};

} // namespace kelvra
