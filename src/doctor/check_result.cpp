/*
 * Maps a check's status to its fixed, untranslated name and tells whether a list holds a warn or a
 * fail; an empty or all-skipped list counts as nothing wrong.
 */
#include "check_result.h"

#include <algorithm>

namespace kelvra {

QString statusName(CheckResult::Status status)
{
    switch (status) {
    case CheckResult::Status::pass:
        return QStringLiteral("pass");
    case CheckResult::Status::warn:
        return QStringLiteral("warn");
    case CheckResult::Status::fail:
        return QStringLiteral("fail");
    // Leaves the switch for the final return, which also serves a value outside the enum.
    case CheckResult::Status::skipped:
        break;
    }
    return QStringLiteral("skipped");
}

bool anythingWrong(const CheckResults& results)
{
    return std::any_of(results.begin(), results.end(), [](const CheckResult& result) {
        return result.status == CheckResult::Status::fail ||
               result.status == CheckResult::Status::warn;
    });
}

} // namespace kelvra
