/*
 * Defines the kelvra.vpn logging category, which drops debug messages by default.
 */
#include "vpn_logging.h"

namespace kelvra {

Q_LOGGING_CATEGORY(lcVpn, "kelvra.vpn", QtInfoMsg)

} // namespace kelvra
