#pragma once

#include "model/app_snapshot.h"

#include <QByteArray>

namespace kelvra::CheckOutput {

// The snapshot as one JSON object keyed by field names, absent values as null.
QByteArray snapshot(const AppSnapshot& snapshot);

} // namespace kelvra::CheckOutput
