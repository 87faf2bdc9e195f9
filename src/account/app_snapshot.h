#pragma once

#include "feed_item.h"
#include "json_fields.h"
#include "json_reader.h"
#include "metric.h"
#include "display_text.h"
#include "json_fields.h"
#include "json_reader.h"

#include <string>
#include <vector>

namespace kelvra {

// One snapshot of the user's account as the backend reports it. Plain value; texts are UTF-8.
struct AppSnapshot
{
    std::string ownerName;
    std::string headline;
    std::vector<Metric> metrics;
    std::vector<FeedItem> items;

    // The placeholder shown until the first load finishes.
    static AppSnapshot empty();

    // Reads a snapshot document: one JSON object with snake_case keys.
    static JsonResult<AppSnapshot> fromJson(QByteArrayView document);
    // The same for a document that fills a buffer; one with JsonReader::padding bytes of spare
    // capacity is read in place, without a copy.
    static JsonResult<AppSnapshot> fromJsonBuffer(const QByteArray& document);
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
