#pragma once

// The desktop session: the tray, notifications, the autostart entry, the single instance.

#include <QLoggingCategory>

namespace kelvra {

Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

} // namespace kelvra
