// Version comparison: the input is two versions, separated by the first line feed.

#include "update_service.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\n');
    const QString a = QString::fromUtf8(split < 0 ? input : input.first(split));
    const QString b = split < 0 ? QString() : QString::fromUtf8(input.sliced(split + 1));
    using kelvra::UpdateService::isNewer;
    // A strict order: nothing is newer than itself, and never both ways.
    if (isNewer(a, a) || isNewer(b, b) || (isNewer(a, b) && isNewer(b, a)))
        __builtin_trap();
    return 0;
}
