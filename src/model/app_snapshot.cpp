/*
 * Reads the backend's account document into plain values through one table of key and member pairs
 * for each type. The tables for metrics and feed items serve the lists inside a snapshot, so a
 * single read call fills the whole tree.
 */
#include "app_snapshot.h"

#include "platform/json_decoding.h"

namespace kelvra {

template <>
struct JsonFields<Metric>
{
    static constexpr std::tuple fields{
        JsonField{"id", &Metric::id},
        JsonField{"label", &Metric::label},
        JsonField{"value", &Metric::value},
        JsonField{"detail", &Metric::detail},
    };
};

template <>
struct JsonFields<FeedItem>
{
    static constexpr std::tuple fields{
        JsonField{"id", &FeedItem::id},         JsonField{"section", &FeedItem::section},
        JsonField{"title", &FeedItem::title},   JsonField{"subtitle", &FeedItem::subtitle},
        JsonField{"meta", &FeedItem::meta},     JsonField{"badge", &FeedItem::badge},
        JsonField{"unread", &FeedItem::unread},
    };
};

template <>
struct JsonFields<AppSnapshot>
{
    // Table names are in camel case while the document's are in snake_case: "owner_name" there
    // fills ownerName.
    static constexpr std::tuple fields{
        JsonField{"ownerName", &AppSnapshot::ownerName},
        JsonField{"headline", &AppSnapshot::headline},
        JsonField{"metrics", &AppSnapshot::metrics},
        JsonField{"items", &AppSnapshot::items},
    };
};

AppSnapshot AppSnapshot::empty()
{
    // The values go by position, so this line depends on the order in which the struct declares
    // its members.
    return AppSnapshot{{}, "Private, encrypted access anywhere.", {}, {}};
}

JsonResult<AppSnapshot> AppSnapshot::fromJson(QByteArrayView document)
{
    return JsonReader::read<AppSnapshot>(document, JsonReader::Keys::FromSnakeCase);
}

} // namespace kelvra
