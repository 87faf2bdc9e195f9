#pragma once

// The account dashboard's loads from the backend.

#include <QLoggingCategory>

namespace kelvra {

Q_DECLARE_LOGGING_CATEGORY(lcAccount)

} // namespace kelvra
