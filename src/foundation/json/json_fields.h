#pragma once

// The one table of a record's JSON members, for reading (JsonReader, json_decoding.h) and
// writing (JsonWriter) alike, so that each member is declared once.

#include <cstddef>
#include <string_view>
#include <tuple>

namespace kelvra {

// One member of a record as it appears in a document.
template <typename Record, typename Member>
struct JsonField
{
    using MemberType = Member;
    std::string_view name;
    Member Record::*member;
    // For a text shown to people: read through DisplayText::clean() with this limit. 0 keeps
    // the text exactly as sent (identities, versions, links).
    std::size_t displayLimit = 0;
};

template <typename Record, typename Member>
JsonField(std::string_view, Member Record::*) -> JsonField<Record, Member>;
template <typename Record, typename Member>
JsonField(std::string_view, Member Record::*, std::size_t) -> JsonField<Record, Member>;

// Specialise for every record type that is read from or written to JSON, members in the order
// they are written:
//   template <> struct JsonFields<Metric> {
//       static constexpr std::tuple fields{JsonField{"id", &Metric::id}, ...};
//   };
template <typename Record>
struct JsonFields;

template <typename T>
concept JsonRecord = requires
{
    JsonFields<T>::fields;
};

} // namespace kelvra
