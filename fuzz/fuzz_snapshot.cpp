// The snapshot document, as the backend sends it.

#include "app_snapshot.h"

#include "guarded_bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kelvra::GuardedBytes input(data, size);
    const kelvra::JsonResult<kelvra::AppSnapshot> read =
        kelvra::AppSnapshot::fromJson(input.view());
    if (!read && read.error().message.isEmpty())
        __builtin_trap(); // every failure says why
    if (read) {
        // Every text of every item lies within the snapshot's texts.
        const kelvra::AppSnapshot& snapshot = read.value();
        for (const kelvra::FeedItem& item : snapshot.items) {
            for (const auto& text :
                 {std::optional(item.id), std::optional(item.section), std::optional(item.title),
                  std::optional(item.subtitle), item.meta, item.badge}) {
                if (text && std::size_t(text->offset) + text->size > snapshot.texts.size())
                    __builtin_trap();
            }
        }
    }
    return 0;
}
