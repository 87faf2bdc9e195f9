#pragma once

#include "vpn_error.h"
#include "vpn_status.h"

#include <QCoroTask>

namespace kelvra {

// The tunnel of the application's VPN configuration.
class VPNConnection
{
public:
    virtual ~VPNConnection() = default;

    virtual VPNStatus status() const = 0;
    // Asks the system to bring the tunnel up. Ends with an error when the system refuses at
    // once; what happens afterwards arrives as status changes.
    virtual QCoro::Task<VPNCompletion> startVPNTunnel() = 0;
    // Asks the system to take the tunnel down. Has no result.
    virtual void stopVPNTunnel() = 0;
};

} // namespace kelvra
