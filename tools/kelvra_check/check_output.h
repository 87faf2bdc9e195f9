#pragma once

#include "app_snapshot.h"
#include "app_update.h"

#include <QByteArray>

#include <optional>

namespace kelvra::CheckOutput {

// The snapshot as one JSON object keyed by field names, absent values as null.
QByteArray snapshot(const AppSnapshot& snapshot);

// The update as one JSON object, absent links as null; null when there is no update.
QByteArray update(const std::optional<AppUpdate>& update);

} // namespace kelvra::CheckOutput
