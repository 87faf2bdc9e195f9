#pragma once

// The application's start, its command line and its end.

#include <QLoggingCategory>

namespace kelvra {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

} // namespace kelvra
