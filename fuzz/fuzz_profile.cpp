// The stored VPN profile, as it may be found in the settings file.

#include "vpn_config.h"

#include "guarded_bytes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kelvra::GuardedBytes input(data, size);
    const kelvra::JsonResult<kelvra::VPNConfig> read = kelvra::VPNConfig::fromJson(input.view());
    if (!read)
        return 0;
    // A profile that could be read is written back and read again unchanged.
    const QByteArray written = read.value().toJson();
    const kelvra::GuardedBytes again(written);
    const kelvra::JsonResult<kelvra::VPNConfig> reread = kelvra::VPNConfig::fromJson(again.view());
    if (!reread || !(reread.value() == read.value()))
        __builtin_trap();
    return 0;
}
