// The update feed, as the feed server sends it.

#include "update_service.h"

#include "guarded_bytes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kelvra::GuardedBytes input(data, size);
    const auto offered = kelvra::UpdateService::offer(input.view(), QStringLiteral("1.0.0"));
    if (!offered || !offered.value())
        return 0;
    // Whatever the feed says, only a web link without credentials is ever offered.
    const kelvra::AppUpdate& update = *offered.value();
    for (const std::optional<QUrl>& link : {update.downloadURL, update.appStoreURL}) {
        if (link && !kelvra::isWebLink(*link))
            __builtin_trap();
    }
    if (!kelvra::UpdateService::isNewer(update.version, QStringLiteral("1.0.0")))
        __builtin_trap();
    return 0;
}
