#pragma once

#include "platform/json_reader.h"

#include <QByteArray>
#include <QString>

namespace kelvra {

// What a keyring password reference holds: the item's object path and the account it was
// made for, as compact JSON.
struct PasswordReference
{
    QString path;
    QString account;

    QByteArray toBytes() const;
    static JsonResult<PasswordReference> fromBytes(QByteArrayView bytes);
};

} // namespace kelvra
