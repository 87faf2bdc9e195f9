/*
 * Builds immutable snapshot data once, with an index from each section to the positions of its
 * items.
 */
#include "shared_snapshot.h"

namespace kelvra {

SharedSnapshot::SharedSnapshot()
{
    static const std::shared_ptr<const Data> empty =
        std::make_shared<const Data>(Data{AppSnapshot::empty(), {}});
    m_data = empty;
}

SharedSnapshot::SharedSnapshot(AppSnapshot snapshot)
{
    auto data = std::make_shared<Data>();
    data->snapshot = std::move(snapshot);
    const std::vector<FeedItem>& items = data->snapshot.items;
    // Positions are stored in ascending order, so a section keeps the document's order. An item
    // whose section matches no case stays in the snapshot but is in no list.
    for (std::size_t at = 0; at < items.size(); ++at) {
        for (AppSection section : AppSection::allCases()) {
            if (items[at].section == section.rawValue()) {
                data->sections[section.value()].push_back(at);
                break;
            }
        }
    }
    m_data = std::move(data);
}

std::span<const std::size_t> SharedSnapshot::sectionItems(AppSection section) const
{
    return m_data->sections[section.value()];
}

} // namespace kelvra
