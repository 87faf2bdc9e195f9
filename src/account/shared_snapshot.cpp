/*
 * Publishes a decoded snapshot as shared, immutable data together with an index of item positions
 * for each section. The index is filled while the data still has a single owner and is only read
 * afterwards, so copies on other threads need no lock. The deleter handed to the shared pointer
 * picks the thread that frees it.
 */
#include "shared_snapshot.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace kelvra {

namespace {

// Freeing a snapshot is work in proportion to its items; below this many it is not worth a
// thread.
constexpr std::size_t freeOnAWorkerFrom = 1000;

} // namespace

void SharedSnapshot::Release::operator()(const Data* data) const
{
    // With 999 items the last owner frees in place, with 1000 the pool does; without an
    // application object it is always in place.
    if (data->snapshot.items.size() < freeOnAWorkerFrom || !QCoreApplication::instance()) {
        delete data;
        return;
    }
    QThreadPool::globalInstance()->start([data] { delete data; });
}

SharedSnapshot::SharedSnapshot()
{
    static const std::shared_ptr<const Data> empty =
        std::make_shared<const Data>(Data{AppSnapshot::empty(), {}});
    m_data = empty;
}

SharedSnapshot::SharedSnapshot(AppSnapshot snapshot)
{
    auto data = std::make_unique<Data>();
    data->snapshot = std::move(snapshot);
    const std::vector<FeedItem>& items = data->snapshot.items;
    // An item whose section matches no case enters no list, yet stays in the snapshot.
    for (std::size_t at = 0; at < items.size(); ++at) {
        for (AppSection section : AppSection::allCases()) {
            if (data->snapshot.text(items[at].section) == section.rawValue()) {
                data->sections[section.value()].push_back(at);
                break;
            }
        }
    }
    m_data = std::shared_ptr<const Data>(data.release(), Release());
}

std::span<const std::size_t> SharedSnapshot::sectionItems(AppSection section) const
{
    return m_data->sections[section.value()];
}

} // namespace kelvra
