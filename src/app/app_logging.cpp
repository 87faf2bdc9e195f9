#include "app_logging.h"

namespace kelvra {

// Info and above by default; QT_LOGGING_RULES="kelvra.app.debug=true" adds the details.
Q_LOGGING_CATEGORY(lcApp, "kelvra.app", QtInfoMsg)

} // namespace kelvra
