#pragma once

#include "display_text.h"
#include "feed_item.h"
#include "json_fields.h"
#include "json_reader.h"
#include "metric.h"
#include "padded_buffer.h"
#include "text_arena.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra {

// One snapshot of the user's account as the backend reports it. Plain value; texts are UTF-8.
// The items' texts are all in one block, texts, freed with the snapshot at once.
struct AppSnapshot
{
    std::string ownerName;
    std::string headline;
    std::vector<Metric> metrics;
    std::vector<FeedItem> items;
    TextArena texts;

    // An item's text, valid while this snapshot lives unchanged.
    std::string_view text(TextRef ref) const { return texts.view(ref); }
    std::optional<std::string_view> text(std::optional<TextRef> ref) const
    {
        return ref ? std::optional(text(*ref)) : std::nullopt;
    }
    // The same as a QString, for what is shown.
    QString displayed(TextRef ref) const
    {
        const std::string_view utf8 = text(ref);
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }

    // The placeholder shown until the first load finishes.
    static AppSnapshot empty();

    // Reads a snapshot document: one JSON object with snake_case keys.
    static JsonResult<AppSnapshot> fromJson(QByteArrayView document);
    // The same for a document that fills a buffer; one with JsonReader::padding bytes of spare
    // capacity is read in place, without a copy.
    static JsonResult<AppSnapshot> fromJsonBuffer(const QByteArray& document);
    static JsonResult<AppSnapshot> fromJsonBuffer(const PaddedBuffer& document);
};

// Read with snake_case keys, written with the member names.
template <>
struct JsonFields<AppSnapshot>
{
    static constexpr std::tuple fields{
        JsonField{"ownerName", &AppSnapshot::ownerName, DisplayText::lineLimit},
        JsonField{"headline", &AppSnapshot::headline, DisplayText::paragraphLimit},
        JsonField{"metrics", &AppSnapshot::metrics},
        JsonField{"items", &AppSnapshot::items},
    };
};

} // namespace kelvra
