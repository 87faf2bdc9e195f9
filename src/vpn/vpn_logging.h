#pragma once

#include <QLoggingCategory>

namespace kelvra {

// The VPN controller, the profile and the password in the keyring.
Q_DECLARE_LOGGING_CATEGORY(lcVpn)

} // namespace kelvra
