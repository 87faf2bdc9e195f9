#pragma once

#include "feed_item.h"
#include "metric.h"
#include "platform/json_reader.h"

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
};

} // namespace kelvra
