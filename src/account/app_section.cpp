/*
 * Ties the feed's fixed sections to their wire values, titles and icons, and picks a snapshot's
 * items by section. The selection compares raw values with the snapshot's own texts, so translated
 * titles play no part in it.
 */
#include "app_section.h"

#include <QCoreApplication>

namespace kelvra {

const std::array<AppSection, 4>& AppSection::allCases()
{
    static constexpr std::array<AppSection, 4> cases{Status, Locations, Devices, Activity};
    return cases;
}

// Must match the backend's spelling exactly, case included, and stay untranslated, or items()
// finds nothing for the section.
std::string_view AppSection::rawValue() const
{
    switch (m_case) {
    case Status:
        return "Status";
    case Locations:
        return "Locations";
    case Devices:
        return "Devices";
    case Activity:
        return "Activity";
    }
    return {};
}

QString AppSection::title() const
{
    switch (m_case) {
    case Status:
        return QCoreApplication::translate("AppSection", "Status");
    case Locations:
        return QCoreApplication::translate("AppSection", "Locations");
    case Devices:
        return QCoreApplication::translate("AppSection", "Devices");
    case Activity:
        return QCoreApplication::translate("AppSection", "Activity");
    }
    return {};
}

std::string_view AppSection::icon() const
{
    switch (m_case) {
    case Status:
        return "security-high-symbolic";
    case Locations:
        return "web-browser-symbolic";
    case Devices:
        return "kelvra-devices-symbolic";
    case Activity:
        return "kelvra-activity-symbolic";
    }
    return {};
}

std::vector<FeedItem> AppSection::items(const AppSnapshot& from) const
{
    // A limit equal to the number of items can't cut anything off.
    return items(from, from.items.size());
}

std::vector<FeedItem> AppSection::items(const AppSnapshot& from, std::size_t limit) const
{
    std::vector<FeedItem> selected;
    const std::string_view raw = rawValue();
    for (const FeedItem& item : from.items) {
        // Tested before an item is added, so a limit of 0 gives an empty list.
        if (selected.size() >= limit)
            break;
        if (from.text(item.section) == raw)
            selected.push_back(item);
    }
    // The copies still refer to texts held by the snapshot, so they have to be resolved through
    // it.
    return selected;
}

} // namespace kelvra
