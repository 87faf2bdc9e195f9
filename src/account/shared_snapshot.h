#pragma once

#include "app_section.h"
#include "app_snapshot.h"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace kelvra {

// A published snapshot: immutable, shared by everything that shows it and never copied, with
// its items grouped by section once. Copying a SharedSnapshot copies a pointer; it may be built
// on one thread and handed to another. When the last copy of a large one goes, the snapshot is
// freed on a worker thread, so that letting go of it costs the UI thread nothing.
class SharedSnapshot
{
public:
    // AppSnapshot::empty(), the same one every time.
    SharedSnapshot();
    // Takes the snapshot over and groups its items by section. That is work in proportion to
    // the number of items: do it where the snapshot is decoded, not on the UI thread.
    explicit SharedSnapshot(AppSnapshot snapshot);

    const AppSnapshot& value() const { return m_data->snapshot; }
    const AppSnapshot& operator*() const { return value(); }
    const AppSnapshot* operator->() const { return &value(); }

    // Where the section's items are in value().items, in order: the items of
    // AppSection::items(), without copying them.
    std::span<const std::size_t> sectionItems(AppSection section) const;

    // Whether both hold the same published snapshot (not merely equal ones).
    bool isSameAs(const SharedSnapshot& other) const { return m_data == other.m_data; }

private:
    struct Data
    {
        AppSnapshot snapshot;
        std::array<std::vector<std::size_t>, 4> sections; // by AppSection::Case
    };
    struct Release
    {
        void operator()(const Data* data) const;
    };
    std::shared_ptr<const Data> m_data;
};

} // namespace kelvra
