#pragma once

#include "display_text.h"
#include "json_fields.h"

#include <optional>
#include <string>

namespace kelvra {

// One metric tile of the account dashboard. Texts are UTF-8.
struct Metric
{
    std::string id;
    std::string label;
    std::string value; // already formatted for display, e.g. "1.4 GB"
    std::optional<std::string> detail;
};

template <>
struct JsonFields<Metric>
{
    static constexpr std::tuple fields{
        JsonField{"id", &Metric::id},
        JsonField{"label", &Metric::label, DisplayText::lineLimit},
        JsonField{"value", &Metric::value, DisplayText::lineLimit},
        JsonField{"detail", &Metric::detail, DisplayText::paragraphLimit},
    };
};

} // namespace kelvra
