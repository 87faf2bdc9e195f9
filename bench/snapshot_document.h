#pragma once

#include <string>

namespace kelvra::bench {

// The benchmark document: about 10 MB, 200 metrics and 45,000 items, with non-ASCII text,
// escapes, nulls, missing optionals, unknown keys and a few items outside the four sections.
const std::string& document();

} // namespace kelvra::bench
