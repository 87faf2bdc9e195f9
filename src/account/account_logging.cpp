#include "account_logging.h"

namespace kelvra {

// Info and above by default; QT_LOGGING_RULES="kelvra.account.debug=true" adds the details.
Q_LOGGING_CATEGORY(lcAccount, "kelvra.account", QtInfoMsg)

} // namespace kelvra
