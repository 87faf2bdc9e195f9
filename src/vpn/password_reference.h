#pragma once

#include "json_reader.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelvra {

// What a keyring password reference holds, as compact JSON; never a secret. Now the attributes
// of the one password item, under NetworkManager's schema ("schema", "connection-uuid",
// "setting-name", "setting-key") and the account it was stored for. References of older
// versions name an item of our own service instead: the account it was made for, our
// identifier of the item (absent for items stored without one) and the item's object path
// when the reference was made, which is only a hint: providers renumber their items.
struct PasswordReference
{
    std::optional<QString> schema;
    std::optional<QString> connectionUuid;
    std::optional<QString> settingName;
    std::optional<QString> settingKey;
    QString account;
    std::optional<QString> path;
    std::optional<QString> item;

    // The reference to the password item of connection uuid, stored for account.
    static PasswordReference toConnection(const QString& uuid, const QString& account);
    // Whether it names an item of our own service, as older versions stored it.
    bool isOlder() const { return !schema; }

    QByteArray toBytes() const;
    static JsonResult<PasswordReference> fromBytes(QByteArrayView bytes);
};

} // namespace kelvra
