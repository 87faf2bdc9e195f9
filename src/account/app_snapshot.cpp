#include "app_snapshot.h"

#include "json_decoding.h"

namespace kelvra {

AppSnapshot AppSnapshot::empty()
{
    return AppSnapshot{{}, "Private, encrypted access anywhere.", {}, {}};
}

JsonResult<AppSnapshot> AppSnapshot::fromJson(QByteArrayView document)
{
    return JsonReader::read<AppSnapshot>(document, JsonReader::Keys::FromSnakeCase);
}

JsonResult<AppSnapshot> AppSnapshot::fromJsonBuffer(const QByteArray& document)
{
    return JsonReader::readBuffer<AppSnapshot>(document, JsonReader::Keys::FromSnakeCase);
}

} // namespace kelvra
