#pragma once

#include "app_snapshot.h"

#include <QString>

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace kelvra {

// The four sections of the account feed.
class AppSection
{
public:
    enum Case { Status, Locations, Devices, Activity };

    constexpr AppSection(Case value)
        : m_case(value)
    {}

    // The four sections in the order every list of sections uses.
    static const std::array<AppSection, 4>& allCases();

    Case value() const { return m_case; }

    // The wire value of FeedItem::section, also the section's identity.
    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    // The display title.
    QString title() const;
    // The freedesktop name of its icon, shown next to the title wherever a section is labelled.
    std::string_view icon() const;

    // The snapshot's items whose section is exactly this section's raw value, in order.
    std::vector<FeedItem> items(const AppSnapshot& from) const;
    // The first limit of those, found without walking further than needed.
    std::vector<FeedItem> items(const AppSnapshot& from, std::size_t limit) const;

    friend bool operator==(AppSection, AppSection) = default;

private:
    Case m_case;
};

} // namespace kelvra
