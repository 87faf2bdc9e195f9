/*
 * Stores, finds and reads a connection's VPN password through a SecretStore, and moves items of
 * the older layout to the connection's item on the way. The reference a connection carries decides
 * the path: an older one leads through moveOlder() first, a newer one goes straight to a search by
 * the connection's UUID. The functions are coroutines that hold the store by reference, so they
 * take a guard at the start and test it after a wait before they use the store again. Failures of
 * the store come back as errors, whereas a missing password is a success without a value.
 */
#include "password_store.h"

#include "keyring_logging.h"
#include "nm_connection_secrets.h"
#include "password_reference.h"

#include <QCoreApplication>

#include <algorithm>

namespace kelvra::PasswordStore {

namespace {

QString labelFor(const QString& account)
{
    return QCoreApplication::translate("kelvra::PasswordStore", "Kelvra VPN password for %1")
        .arg(account);
}

// Absent, empty, unreadable and newer references all give nothing, so a value here means that
// there is an older item to look for.
std::optional<PasswordReference> olderReference(const std::optional<QByteArray>& bytes)
{
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    JsonResult<PasswordReference> read = PasswordReference::fromBytes(*bytes);
    if (!read || !read.value().isOlder())
        return std::nullopt;
    return std::move(read).value();
}

// An older version's item after the attempt to move it.
struct Older
{
    std::optional<QString> password; // nothing: there was no such item
    bool moved = false;              // the connection's item holds it now
};

// Moves the older item that reference names to the connection's item: read, write, delete, in
// that order. When the write fails the older item stays and still gives the password; when the
// delete fails the password is in both, and a later use deletes the older one.
QCoro::Task<SecretResult<Older>> moveOlder(QString uuid, PasswordReference reference,
                                           SecretStore& store)
{
    // The store may be destroyed while a call is awaited. The other parameters are taken by value,
    // because the coroutine can outlive the caller's variables.
    const Lifetime::Guard alive = store.guard();
    const SecretResult<QList<StoredSecret>> found =
        co_await store.find(QString::fromLatin1(service), reference.account,
                            reference.item.value_or(QString()), SecretStore::Secrets::load);
    if (!found) {
        qCWarning(lcKeyring, "The older password item could not be read: %s",
                  qUtf8Printable(found.error().message));
        co_return found.error();
    }
    const QList<StoredSecret>& items = found.value();
    // A result without a password tells the callers to go on to the connection's own item, where
    // an earlier use may have moved it already.
    if (items.isEmpty())
        co_return Older();
    // Of several, the one at the address the reference names.
    auto chosen = std::find_if(items.begin(), items.end(), [&](const StoredSecret& item) {
        return reference.path && item.path == *reference.path;
    });
    // The path is only a hint, so a reference without one, or with one that matches no item, falls
    // back to the first item found.
    if (chosen == items.end())
        chosen = items.begin();
    Older older{QString::fromUtf8(chosen->secret), false};
    if (!alive)
        co_return SecretError{SecretError::Kind::cancelled, QString()};

    const SecretResult<Done> written = co_await store.saveForeign(
        NMConnectionSecrets::vpnPassword(uuid), labelFor(reference.account), chosen->secret);
    if (!written) {
        qCWarning(lcKeyring,
                  "Kept the older password item of %s, which still gives the password: the "
                  "connection's item could not be written: %s",
                  qUtf8Printable(reference.account), qUtf8Printable(written.error().message));
        // Still a success, but with moved false: password() hands out this value, and
        // passwordReference() keeps the old reference so that the next use tries again.
        co_return older;
    }
    // Set before the deletion, because the new item is complete from here on. Neither a store that
    // has gone nor a failed deletion changes that.
    older.moved = true;
    if (!alive)
        co_return older;
    const SecretResult<Done> removed = co_await store.remove(
        QString::fromLatin1(service), reference.account, reference.item.value_or(QString()));
    if (!removed)
        qCWarning(lcKeyring,
                  "Moved the password of %s to the connection's item; the older item stays "
                  "until a later use, as it could not be deleted: %s",
                  qUtf8Printable(reference.account), qUtf8Printable(removed.error().message));
    else
        qCInfo(lcKeyring, "Moved the password of %s from the older item to the connection's item.",
               qUtf8Printable(reference.account));
    co_return older;
}

} // namespace

// Writes the new password first and only then removes the item that older names. If the write
// fails, the function returns before touching the older item, so the previous password is not
// lost. Once the write has succeeded the result is success, and trouble with the deletion is only
// logged.
QCoro::Task<SecretResult<Done>> setPassword(QString password, QString uuid, QString account,
                                            std::optional<QByteArray> older, SecretStore& store)
{
    const Lifetime::Guard alive = store.guard();
    QByteArray secret = password.toUtf8();
    const SecretResult<Done> saved = co_await store.saveForeign(
        NMConnectionSecrets::vpnPassword(uuid), labelFor(account), secret);
    secret.fill('\0');
    if (!saved) {
        qCWarning(lcKeyring, "The password of %s could not be stored: %s", qUtf8Printable(account),
                  qUtf8Printable(saved.error().message));
        co_return saved.error();
    }
    qCInfo(lcKeyring, "Stored the password of %s in the connection's item.",
           qUtf8Printable(account));
    const std::optional<PasswordReference> before = olderReference(older);
    // With the store gone the older item simply stays: the new password is already written, so
    // this is no error.
    if (!before || !alive)
        co_return Done();
    // The new password is stored whatever becomes of the older item.
    const SecretResult<Done> removed = co_await store.remove(
        QString::fromLatin1(service), before->account, before->item.value_or(QString()));
    if (removed)
        qCInfo(lcKeyring, "Deleted the older password item of %s.",
               qUtf8Printable(before->account));
    else
        qCWarning(lcKeyring, "The older password item of %s could not be deleted: %s",
                  qUtf8Printable(before->account), qUtf8Printable(removed.error().message));
    co_return Done();
}

// Settles what the current reference means before searching. An older one for the same account has
// its item moved first; an older one for another account is left alone and the search decides.
// Unreadable or absent references also end in the search, and a find gives a freshly built
// reference.
QCoro::Task<SecretResult<std::optional<QByteArray>>>
passwordReference(QString uuid, QString account, std::optional<QByteArray> current,
                  SecretStore& store)
{
    const Lifetime::Guard alive = store.guard();
    if (const std::optional<PasswordReference> older = olderReference(current);
        older && older->account == account) {
        const SecretResult<Older> moved = co_await moveOlder(uuid, *older, store);
        if (!moved)
            co_return moved.error();
        // Not moved: the older item still holds the password, and the reference to it stays.
        if (moved.value().password && !moved.value().moved)
            co_return current;
        if (!alive)
            co_return SecretError{SecretError::Kind::cancelled, QString()};
    } else if (current && !current->isEmpty() && !older) {
        // The search below goes by UUID alone and cannot tell accounts apart. If the reference was
        // made for user "a" and the caller asks for "b", it would find a's password, so the
        // account is compared here.
        const JsonResult<PasswordReference> read = PasswordReference::fromBytes(*current);
        if (read && read.value().account != account) {
            qCInfo(lcKeyring, "The connection's item holds the password of another user name.");
            co_return std::optional<QByteArray>();
        }
    }
    // Only the item's existence matters here, so the secret itself is not loaded.
    const SecretResult<QList<StoredSecret>> found = co_await store.findForeign(
        NMConnectionSecrets::vpnPassword(uuid), SecretStore::Secrets::skip);
    if (!found) {
        qCWarning(lcKeyring, "The keyring could not be searched for the password of %s: %s",
                  qUtf8Printable(account), qUtf8Printable(found.error().message));
        co_return found.error();
    }
    if (found.value().isEmpty()) {
        qCInfo(lcKeyring, "The keyring holds no password of %s.", qUtf8Printable(account));
        co_return std::optional<QByteArray>();
    }
    co_return std::optional<QByteArray>(PasswordReference::toConnection(uuid, account).toBytes());
}

QCoro::Task<SecretResult<std::optional<QString>>> password(QString uuid, QByteArray reference,
                                                           SecretStore& store)
{
    const Lifetime::Guard alive = store.guard();
    const JsonResult<PasswordReference> read = PasswordReference::fromBytes(reference);
    // A reference that cannot be read counts as no password rather than as an error; errors are
    // kept for a keyring that fails.
    if (!read) {
        qCWarning(lcKeyring, "The connection's password reference cannot be read: %s",
                  qUtf8Printable(read.error().message));
        co_return std::optional<QString>();
    }
    if (read.value().isOlder()) {
        const SecretResult<Older> moved = co_await moveOlder(uuid, read.value(), store);
        if (!moved)
            co_return moved.error();
        // Whether the move succeeded makes no difference here, as the password was read before
        // anything was written. Without one, the connection's item is tried next.
        if (moved.value().password)
            co_return moved.value().password;
        if (!alive)
            co_return SecretError{SecretError::Kind::cancelled, QString()};
    }
    // By the UUID of the connection we saved: never by what the reference says.
    const SecretResult<QList<StoredSecret>> found = co_await store.findForeign(
        NMConnectionSecrets::vpnPassword(uuid), SecretStore::Secrets::load);
    if (!found) {
        qCWarning(lcKeyring, "The password could not be read: %s",
                  qUtf8Printable(found.error().message));
        co_return found.error();
    }
    if (found.value().isEmpty()) {
        qCInfo(lcKeyring, "The keyring holds no password for the connection.");
        co_return std::optional<QString>();
    }
    qCInfo(lcKeyring, "Read the password from the connection's item.");
    co_return std::optional<QString>(QString::fromUtf8(found.value().first().secret));
}

} // namespace kelvra::PasswordStore
