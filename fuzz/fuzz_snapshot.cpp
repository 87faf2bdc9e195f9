// The snapshot document, as the backend sends it.

#include "app_snapshot.h"

#include "guarded_bytes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kelvra::GuardedBytes input(data, size);
    const kelvra::JsonResult<kelvra::AppSnapshot> read =
        kelvra::AppSnapshot::fromJson(input.view());
    if (!read && read.error().message.isEmpty())
        __builtin_trap(); // every failure says why
    return 0;
}
