/*
 * Builds the sample snapshot shown when a load fails. A small table of families is expanded into
 * feed items, whose texts go into the sample's own block, and the result is kept for the life of
 * the program.
 */
#include "demo_data.h"

namespace kelvra::DemoData {

namespace {

AppSnapshot makeSnapshot()
{
    AppSnapshot sample;
    sample.ownerName = "Orlena";
    sample.headline = "Private, encrypted access anywhere.";
    sample.metrics = {
        {"m0", "Status", "Off", "tap to connect"},
        {"m1", "Locations", "18", "servers"},
        {"m2", "Devices", "2", "linked"},
        {"m3", "Data", "1.4 GB", "this month"},
    };

    struct Family
    {
        const char* key;
        const char* section;
        const char* title;
        const char* subtitle;
        const char* meta;
        const char* badge; // nullptr: no badge
    };
    // Each family appears three times, numbered from the second on. The separator in the
    // subtitles is U+00B7 MIDDLE DOT.
    static constexpr Family families[] = {
        {"status", "Status", "Disconnected", "Last: Mumbai \u00b7 2h ago", "", nullptr},
        {"locations", "Locations", "Mumbai 1", "Load 22% \u00b7 8 ms", "Fast", "Fast"},
        {"devices", "Devices", "iPhone 15 Pro", "Linked \u00b7 last used today", "", nullptr},
        {"activity", "Activity", "New sign-in", "Verified via authenticator", "1h ago", nullptr},
    };
    // The items of one family stay together, in table order: status-0, status-1, status-2, then
    // locations-0 and so on, twelve in all.
    for (const Family& family : families) {
        for (int n = 0; n < 3; ++n) {
            // The references returned by add() resolve only against this block, so the items and
            // the block have to stay in the same snapshot.
            TextArena& texts = sample.texts;
            FeedItem item;
            item.id = texts.add(std::string(family.key) + "-" + std::to_string(n));
            item.section = texts.add(family.section);
            // Ids count from 0 but titles from 2: n = 1 gives "status-1" with the title
            // "Disconnected (2)", while n = 0 keeps the plain title.
            item.title =
                texts.add(n == 0 ? std::string(family.title)
                                 : std::string(family.title) + " (" + std::to_string(n + 1) + ")");
            item.subtitle = texts.add(family.subtitle);
            item.meta = texts.add(family.meta);
            // Without a badge the optional stays unset.
            if (family.badge != nullptr)
                item.badge = texts.add(family.badge);
            item.unread = false;
            sample.items.push_back(std::move(item));
        }
    }
    return sample;
}

} // namespace

const AppSnapshot& snapshot()
{
    // Built on the first call, which C++ makes thread-safe for a local static. Later calls return
    // the same object, so callers may keep the reference.
    static const AppSnapshot sample = makeSnapshot();
    return sample;
}

} // namespace kelvra::DemoData
