#pragma once

// The settings file: where it is, writes that failed, values that cannot be read.

#include <QLoggingCategory>

namespace kelvra {

Q_DECLARE_LOGGING_CATEGORY(lcSettings)

} // namespace kelvra
