/*
 * Turns the feed's JSON into an Appcast through a table pairing keys with members.
 */
#include "appcast.h"

#include "json_decoding.h"

namespace kelvra {

template <>
struct JsonFields<Appcast>
{
    static constexpr std::tuple fields{
        JsonField{"version", &Appcast::version, DisplayText::lineLimit},
        JsonField{"notes", &Appcast::notes, DisplayText::paragraphLimit},
        JsonField{"downloadUrl", &Appcast::downloadUrl},
        JsonField{"appStoreUrl", &Appcast::appStoreUrl},
    };
};

JsonResult<Appcast> Appcast::fromJson(QByteArrayView document)
{
    // The key option makes download_url in the document match downloadUrl in the table.
    return JsonReader::read<Appcast>(document, JsonReader::Keys::FromSnakeCase);
}

} // namespace kelvra
