#include "update_service.h"

namespace kelvra::UpdateService {

QCoro::Task<std::optional<AppUpdate>> check()
{
    // The feed is not wired up yet.
    co_return std::nullopt;
}

} // namespace kelvra::UpdateService
