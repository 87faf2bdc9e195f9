#pragma once

#include <QString>

#include <optional>

namespace kelvra {

// A failure of the system VPN service, with the service's own message.
struct VPNError
{
    QString localizedDescription;
};

// How a VPN service call ended: nothing on success, else its error.
using VPNCompletion = std::optional<VPNError>;

} // namespace kelvra
