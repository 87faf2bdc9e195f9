#pragma once

#include <QLoggingCategory>

namespace kelvra {

// NetworkManager's side of the VPN: the connection, its activations, states and reasons.
Q_DECLARE_LOGGING_CATEGORY(lcVpnNm)
// The secret agent: NetworkManager's requests for the password, and what it answered.
Q_DECLARE_LOGGING_CATEGORY(lcVpnAgent)

} // namespace kelvra
