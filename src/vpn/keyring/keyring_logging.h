#pragma once

#include <QLoggingCategory>

namespace kelvra {

// The desktop keyring over the Secret Service: our password items and the desktop agents' copy.
Q_DECLARE_LOGGING_CATEGORY(lcKeyring)

} // namespace kelvra
