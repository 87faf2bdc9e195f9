#pragma once

#include "check_result.h"

#include <QCoroTask>

#include <chrono>

typedef struct _GCancellable GCancellable;

namespace kelvra::KeyringCheck {

// The desktop keyring as the app needs it: a Secret Service provider on the session bus, its
// default collection unlocked, and the password item of the app's connection there: under
// NetworkManager's schema, keyed by connectionUuid, or an older version's item for account
// (attributes service and account) not moved yet. Nothing is unlocked and no secret is read.
// Ends within timeout, or when parent is cancelled.
QCoro::Task<CheckResult> run(GCancellable* parent, QString account, QString connectionUuid,
                             std::chrono::milliseconds timeout);

} // namespace kelvra::KeyringCheck
