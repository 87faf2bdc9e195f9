#pragma once

#include "display_text.h"
#include "json_fields.h"
#include "text_arena.h"

#include <optional>

namespace kelvra {

// One entry of the account feed. Its texts are UTF-8 and kept in the texts of the snapshot
// it belongs to (AppSnapshot::text()), so that an item is small and owns no memory.
struct FeedItem
{
    TextRef id;
    TextRef section; // raw value of the AppSection it belongs to; anything else is kept as sent
    TextRef title;
    TextRef subtitle;
    std::optional<TextRef> meta;
    std::optional<TextRef> badge;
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
