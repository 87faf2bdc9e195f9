#include "desktop_logging.h"

namespace kelvra {

// Info and above by default; QT_LOGGING_RULES="kelvra.desktop.debug=true" adds the details.
Q_LOGGING_CATEGORY(lcDesktop, "kelvra.desktop", QtInfoMsg)

} // namespace kelvra
