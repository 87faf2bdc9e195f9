#pragma once

#include "display_text.h"
#include "json_fields.h"

#include <optional>
#include <string>

namespace kelvra {

// One entry of the account feed. Texts are UTF-8.
struct FeedItem
{
    std::string id;
    std::string section; // raw value of the AppSection it belongs to; anything else is kept as sent
    std::string title;
    std::string subtitle;
    std::optional<std::string> meta;
    std::optional<std::string> badge;
    std::optional<bool> unread;
};

template <>
struct JsonFields<FeedItem>
{
    static constexpr std::tuple fields{
        // The id and the section are matched, never shown: they stay as sent.
        JsonField{"id", &FeedItem::id},
        JsonField{"section", &FeedItem::section},
        JsonField{"title", &FeedItem::title, DisplayText::lineLimit},
        JsonField{"subtitle", &FeedItem::subtitle, DisplayText::paragraphLimit},
        JsonField{"meta", &FeedItem::meta, DisplayText::lineLimit},
        JsonField{"badge", &FeedItem::badge, DisplayText::lineLimit},
        JsonField{"unread", &FeedItem::unread},
    };
};

} // namespace kelvra
