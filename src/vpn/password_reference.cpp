#include "password_reference.h"

#include "json_decoding.h"
#include "json_writer.h"

namespace kelvra {

template <>
struct JsonFields<PasswordReference>
{
    static constexpr std::tuple fields{
        JsonField{"path", &PasswordReference::path},
        JsonField{"account", &PasswordReference::account},
        JsonField{"item", &PasswordReference::item},
    };
};

QByteArray PasswordReference::toBytes() const
{
    return JsonWriter().value(*this).bytes();
}

JsonResult<PasswordReference> PasswordReference::fromBytes(QByteArrayView bytes)
{
    return JsonReader::read<PasswordReference>(bytes, JsonReader::Keys::AsWritten);
}

} // namespace kelvra
