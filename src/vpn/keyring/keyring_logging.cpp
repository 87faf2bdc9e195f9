/*
 * Defines the keyring's log category, which drops debug messages by default.
 */
#include "keyring_logging.h"

namespace kelvra {

Q_LOGGING_CATEGORY(lcKeyring, "kelvra.keyring", QtInfoMsg)

} // namespace kelvra
