#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvra::RouteTable {

// The table the strongSwan plugin puts a tunnel's routes into.
constexpr unsigned strongSwanTable = 220;

// The destinations ("198.51.100.0/24") of the IPv4 and IPv6 routes in table, read from the
// kernel over rtnetlink as any user may; nothing when the kernel could not be asked.
std::optional<QStringList> destinations(unsigned table);

} // namespace kelvra::RouteTable
