#pragma once

#include "json_reader.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelvra {

// What a keyring password reference holds, as compact JSON: the account it was made for, our
// identifier of the item (absent for items stored without one) and the item's object path
// when the reference was made, which is only a hint: providers renumber their items.
struct PasswordReference
{
    QString path;
    QString account;
    std::optional<QString> item;

    QByteArray toBytes() const;
    static JsonResult<PasswordReference> fromBytes(QByteArrayView bytes);
};

} // namespace kelvra
