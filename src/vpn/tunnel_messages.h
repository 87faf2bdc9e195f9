#pragma once

#include "tunnel_service.h"

#include <QString>

namespace kelvra::TunnelMessages {

// Why a tunnel failed or dropped, in words a user can act on. NetworkManager's own reason wins
// over the plugin's failure, which counts when NetworkManager knows no more than "unknown".
QString reasonText(const TunnelReason& reason);
// The same for NetworkManager's reason alone (an NMActiveConnectionStateReason).
QString reasonText(unsigned networkManagerReason);

} // namespace kelvra::TunnelMessages
