#pragma once

#include "app_snapshot.h"

namespace kelvra::DemoData {

// The built-in sample shown while the backend cannot be used.
const AppSnapshot& snapshot();

} // namespace kelvra::DemoData
