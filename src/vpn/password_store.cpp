#include "password_store.h"

#include "password_reference.h"
#include "vpn_logging.h"

#include <QCoreApplication>

#include <algorithm>

namespace kelvra::PasswordStore {

QCoro::Task<SecretResult<Done>> setPassword(QString password, QString account, SecretStore& store)
{
    const QString label =
        QCoreApplication::translate("kelvra::PasswordStore", "Kelvra VPN password for %1")
            .arg(account);
    const SecretResult<StoredSecret> saved =
        co_await store.save(QString::fromLatin1(service), account, label, password.toUtf8());
    if (!saved) {
        qCWarning(lcVpn, "The password of %s could not be stored: %s", qUtf8Printable(account),
                  qUtf8Printable(saved.error().message));
        co_return saved.error();
    }
    qCInfo(lcVpn, "Stored the password of %s in keyring item %s.", qUtf8Printable(account),
           qUtf8Printable(saved.value().path));
    co_return Done();
}

QCoro::Task<SecretResult<std::optional<QByteArray>>> passwordReference(QString account,
                                                                       SecretStore& store)
{
    const SecretResult<QList<StoredSecret>> found =
        co_await store.find(QString::fromLatin1(service), account);
    if (!found) {
        qCWarning(lcVpn, "The keyring could not be searched for the password of %s: %s",
                  qUtf8Printable(account), qUtf8Printable(found.error().message));
        co_return found.error();
    }
    if (found.value().isEmpty()) {
        qCInfo(lcVpn, "The keyring holds no password of %s.", qUtf8Printable(account));
        co_return std::optional<QByteArray>();
    }
    const StoredSecret& item = found.value().first();
    PasswordReference reference{item.path, account, std::nullopt};
    if (!item.item.isEmpty())
        reference.item = item.item;
    co_return std::optional<QByteArray>(reference.toBytes());
}

QCoro::Task<SecretResult<std::optional<QString>>> password(QByteArray reference, SecretStore& store)
{
    const JsonResult<PasswordReference> read = PasswordReference::fromBytes(reference);
    if (!read) {
        qCWarning(lcVpn, "The connection's password reference cannot be read: %s",
                  qUtf8Printable(read.error().message));
        co_return std::optional<QString>();
    }
    const PasswordReference& wanted = read.value();
    // Found by what the item says it is, so a renumbered item is still found and an item that
    // took over the address of ours is not.
    const SecretResult<QList<StoredSecret>> found =
        co_await store.find(QString::fromLatin1(service), wanted.account,
                            wanted.item.value_or(QString()), SecretStore::Secrets::load);
    if (!found) {
        qCWarning(lcVpn, "The password of %s could not be read: %s", qUtf8Printable(wanted.account),
                  qUtf8Printable(found.error().message));
        co_return found.error();
    }
    const QList<StoredSecret>& items = found.value();
    if (items.isEmpty()) {
        qCInfo(lcVpn, "The keyring item the reference names for %s is gone.",
               qUtf8Printable(wanted.account));
        co_return std::optional<QString>();
    }
    // Of several, the one at the address the reference names.
    auto chosen = std::find_if(items.begin(), items.end(),
                               [&](const StoredSecret& item) { return item.path == wanted.path; });
    if (chosen == items.end())
        chosen = items.begin();
    qCInfo(lcVpn, "Read the password of %s from keyring item %s.", qUtf8Printable(wanted.account),
           qUtf8Printable(chosen->path));
    co_return std::optional<QString>(QString::fromUtf8(chosen->secret));
}

} // namespace kelvra::PasswordStore
