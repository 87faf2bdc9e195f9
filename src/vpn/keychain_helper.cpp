/*
 * Stores VPN passwords in the keyring by account and stands a byte reference in for each.
 * setPassword writes the item, passwordReference then looks it up and packs its path, account and
 * identifier, and password turns those bytes back into the text. A failing store comes back as an
 * error, nothing found as an empty optional, so callers must tell the two apart.
 */
#include "keychain_helper.h"

#include "password_reference.h"

#include <QCoreApplication>

#include <algorithm>

namespace kelvra::KeychainHelper {

QCoro::Task<SecretResult<Done>> setPassword(QString password, QString account, SecretStore& store)
{
    const QString label =
        QCoreApplication::translate("KeychainHelper", "Kelvra VPN password for %1").arg(account);
    const SecretResult<StoredSecret> saved =
        co_await store.save(QString::fromLatin1(service), account, label, password.toUtf8());
    if (!saved)
        co_return saved.error();
    // The saved item's address is not passed on; passwordReference looks it up again.
    co_return Done();
}

QCoro::Task<SecretResult<std::optional<QByteArray>>> passwordReference(QString account,
                                                                       SecretStore& store)
{
    const SecretResult<QList<StoredSecret>> found =
        co_await store.find(QString::fromLatin1(service), account);
    if (!found)
        co_return found.error();
    if (found.value().isEmpty())
        co_return std::optional<QByteArray>();
    const StoredSecret& item = found.value().first();
    PasswordReference reference{item.path, account, std::nullopt};
    // An item without an identifier leaves the field unset, and password then searches by service
    // and account alone.
    if (!item.item.isEmpty())
        reference.item = item.item;
    co_return std::optional<QByteArray>(reference.toBytes());
}

QCoro::Task<SecretResult<std::optional<QString>>> password(QByteArray reference, SecretStore& store)
{
    const JsonResult<PasswordReference> read = PasswordReference::fromBytes(reference);
    // Bytes that do not parse count as no password, not as an error.
    if (!read)
        co_return std::optional<QString>();
    const PasswordReference& wanted = read.value();
    // Found by what the item says it is, so a renumbered item is still found and an item that
    // took over the address of ours is not.
    const SecretResult<QList<StoredSecret>> found =
        co_await store.find(QString::fromLatin1(service), wanted.account,
                            wanted.item.value_or(QString()), SecretStore::Secrets::load);
    if (!found)
        co_return found.error();
    const QList<StoredSecret>& items = found.value();
    if (items.isEmpty())
        co_return std::optional<QString>();
    // Of several, the one at the address the reference names.
    auto chosen = std::find_if(items.begin(), items.end(),
                               [&](const StoredSecret& item) { return item.path == wanted.path; });
    // The path only breaks ties: with matches at /a and /b and a reference to /c, /a is used.
    if (chosen == items.end())
        chosen = items.begin();
    co_return std::optional<QString>(QString::fromUtf8(chosen->secret));
}

} // namespace kelvra::KeychainHelper
