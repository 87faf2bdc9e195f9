#pragma once

#include <QList>
#include <QString>

namespace kelvra {

// The result of one of the doctor's checks.
struct CheckResult
{
    enum class Status { pass, warn, fail, skipped };

    // Stable, for tools: "network-manager", "ike-500"…
    QString id;
    Status status = Status::skipped;
    // What the check saw, as one or more sentences.
    QString seen;
    // One sentence of what to do; empty when there is nothing to do.
    QString advice;

    friend bool operator==(const CheckResult&, const CheckResult&) = default;
};

using CheckResults = QList<CheckResult>;

// "pass", "warn", "fail", "skipped".
QString statusName(CheckResult::Status status);

// Whether something is wrong: a check that failed or warns.
bool anythingWrong(const CheckResults& results);

} // namespace kelvra
