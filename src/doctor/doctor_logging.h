#pragma once

#include <QLoggingCategory>

namespace kelvra {

// The doctor's checks: what each one asked and saw.
Q_DECLARE_LOGGING_CATEGORY(lcDoctor)

} // namespace kelvra
