#pragma once

// The update check.

#include <QLoggingCategory>

namespace kelvra {

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

} // namespace kelvra
