#pragma once

#include <cstddef>
#include <string>

namespace kelvra::bench {

// The benchmark document: about 10 MB, 200 metrics and 45,000 items, with non-ASCII text,
// escapes, nulls, missing optionals, unknown keys and a few items outside the four sections.
const std::string& document();

// Documents of words with no break in them, `bytes` long in all: one item whose title is one
// word of nearly all of it, or items whose titles are words of `wordBytes` each, with a few
// metrics of the same.
std::string unbrokenWordDocument(std::size_t bytes);
std::string longWordsDocument(std::size_t bytes, std::size_t wordBytes);

} // namespace kelvra::bench
