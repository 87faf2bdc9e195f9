/*
 * Defines the two logging categories, both silent below info level by default.
 */
#include "nm_logging.h"

namespace kelvra {

Q_LOGGING_CATEGORY(lcVpnNm, "kelvra.vpn.nm", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVpnAgent, "kelvra.vpn.agent", QtInfoMsg)

} // namespace kelvra
