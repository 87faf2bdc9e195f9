#include "settings_logging.h"

namespace kelvra {

// Info and above by default; QT_LOGGING_RULES="kelvra.settings.debug=true" adds the details.
Q_LOGGING_CATEGORY(lcSettings, "kelvra.settings", QtInfoMsg)

} // namespace kelvra
