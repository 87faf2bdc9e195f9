#pragma once

#include "app_update.h"

#include <QCoroTask>

#include <optional>

namespace kelvra::UpdateService {

// Asks the update feed whether a newer version exists. Never fails: every problem reads as
// "no update".
QCoro::Task<std::optional<AppUpdate>> check();

} // namespace kelvra::UpdateService
