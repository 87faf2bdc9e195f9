#include "keychain_helper.h"

#include "password_reference.h"

#include <QCoreApplication>

namespace kelvra::KeychainHelper {

QCoro::Task<SecretResult<Done>> setPassword(QString password, QString account, SecretStore& store)
{
    const Lifetime::Guard alive = store.guard();
    const QString serviceName = QString::fromLatin1(service);
    // Whatever the delete says, the add tells whether the new password is stored.
    SecretResult<Done> removed = co_await store.remove(serviceName, account);
    if (!alive)
        co_return removed;
    const QString label =
        QCoreApplication::translate("KeychainHelper", "Kelvra VPN password for %1").arg(account);
    co_return co_await store.add(serviceName, account, label, password.toUtf8());
}

QCoro::Task<SecretResult<std::optional<QByteArray>>> passwordReference(QString account,
                                                                       SecretStore& store)
{
    const SecretResult<QStringList> found =
        co_await store.find(QString::fromLatin1(service), account);
    if (!found)
        co_return found.error();
    if (found.value().isEmpty())
        co_return std::optional<QByteArray>();
    co_return std::optional<QByteArray>(
        PasswordReference{found.value().first(), account}.toBytes());
}

QCoro::Task<SecretResult<std::optional<QString>>> password(QByteArray reference, SecretStore& store)
{
    const JsonResult<PasswordReference> read = PasswordReference::fromBytes(reference);
    if (!read)
        co_return std::optional<QString>();
    const SecretResult<std::optional<StoredSecret>> item = co_await store.itemAt(read.value().path);
    if (!item)
        co_return item.error();
    const std::optional<StoredSecret>& found = item.value();
    if (!found || found->service != QLatin1String(service) ||
        found->account != read.value().account)
        co_return std::optional<QString>();
    co_return std::optional<QString>(QString::fromUtf8(found->secret));
}

} // namespace kelvra::KeychainHelper
