/*
 * Turns a PasswordReference into JSON bytes and back through one table of keys, and builds the
 * reference to a connection's own password item.
 */
#include "password_reference.h"

#include "json_decoding.h"
#include "json_writer.h"
#include "nm_connection_secrets.h"

namespace kelvra {

// These keys are the stored format: connections already carry references written with them, so
// renaming one would cut those off.
template <>
struct JsonFields<PasswordReference>
{
    static constexpr std::tuple fields{
        JsonField{"schema", &PasswordReference::schema},
        JsonField{"connection-uuid", &PasswordReference::connectionUuid},
        JsonField{"setting-name", &PasswordReference::settingName},
        JsonField{"setting-key", &PasswordReference::settingKey},
        JsonField{"account", &PasswordReference::account},
        JsonField{"path", &PasswordReference::path},
        JsonField{"item", &PasswordReference::item},
    };
};

PasswordReference PasswordReference::toConnection(const QString& uuid, const QString& account)
{
    PasswordReference reference;
    // Setting the schema is what makes isOlder() false. The path and item stay unset, since only
    // references to older items use them.
    reference.schema = QString::fromLatin1(NMConnectionSecrets::schema);
    reference.connectionUuid = uuid;
    reference.settingName = QStringLiteral("vpn");
    reference.settingKey = QStringLiteral("password");
    reference.account = account;
    return reference;
}

QByteArray PasswordReference::toBytes() const
{
    return JsonWriter().value(*this).bytes();
}

JsonResult<PasswordReference> PasswordReference::fromBytes(QByteArrayView bytes)
{
    return JsonReader::read<PasswordReference>(bytes, JsonReader::Keys::AsWritten);
}

} // namespace kelvra
