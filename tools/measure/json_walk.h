#pragma once

// The least any reader built on simdjson's DOM must do with a parsed document: walk the
// structure and touch every key and every value. The load measurement and the decode
// benchmark use it as their floor.

#include <simdjson.h>

#include <cstddef>
#include <string_view>

namespace kelvra::measure {

// Returns a count that depends on every value, so that the compiler cannot skip the walk.
inline std::size_t walk(simdjson::dom::element element)
{
    using simdjson::dom::element_type;
    std::size_t touched = 0;
    switch (element.type()) {
    case element_type::OBJECT:
        for (const auto field : simdjson::dom::object(element))
            touched += field.key.size() + walk(field.value);
        break;
    case element_type::ARRAY:
        for (const auto value : simdjson::dom::array(element))
            touched += walk(value);
        break;
    case element_type::STRING:
        touched += std::string_view(element).size();
        break;
    case element_type::BOOL:
        touched += bool(element);
        break;
    default:
        touched += 1;
    }
    return touched;
}

} // namespace kelvra::measure
