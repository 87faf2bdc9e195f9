#include "update_logging.h"

namespace kelvra {

// Info and above by default; QT_LOGGING_RULES="kelvra.update.debug=true" adds the details.
Q_LOGGING_CATEGORY(lcUpdate, "kelvra.update", QtInfoMsg)

} // namespace kelvra
