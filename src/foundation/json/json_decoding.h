#pragma once

// The record-walking half of JsonReader. Only the units that read a record type include this
// header, so simdjson stays out of the rest of the program.

#include "display_text.h"
#include "json_fields.h"
#include "json_reader.h"
#include "padded_buffer.h"
#include "text_arena.h"

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvra {

namespace json_detail {

using Element = simdjson::dom::element;
using Keys = JsonReader::Keys;

// What every value of one document is read with.
struct Context
{
    Keys keys;
    TextArena* texts; // where TextRef members are kept; null when the record has none
};

// Where a value sits in the document. Lives on the stack while the document is walked and is
// only turned into text when a message needs it.
struct Path
{
    const Path* parent = nullptr;
    std::string_view key; // as written in the document; empty for the root and array elements
    std::size_t index = 0;
    bool isIndex = false;

    QString text() const;
};

// Thrown while walking, caught by JsonReader::read: reading is all or nothing.
struct Failure
{
    QString message;
};

[[noreturn]] void failType(const Path& path, Element value, const char* expected);
[[noreturn]] void failMissing(const Path& object, std::string_view member, Keys keys);
// This thread's parser, reused from one document to the next so that its buffers are not
// allocated again for every document. Valid until the next parse on this thread.
simdjson::dom::parser& threadParser();
// Parses bytes into root, or says why they are no JSON document. Unless the caller says the
// bytes are followed by JsonReader::padding readable bytes, the parser works on a padded copy
// of them.
std::optional<JsonError> parse(simdjson::dom::parser& parser, QByteArrayView bytes, bool inPlace,
                               Element& root);
[[noreturn]] void failTooLarge();
template <typename Record>
JsonResult<Record> read(QByteArrayView bytes, bool padded, Context context);

// Keys are short: a plain loop beats a call to memchr.
inline bool hasUnderscore(std::string_view key)
{
    for (char c : key) {
        if (c == '_')
            return true;
    }
    return false;
}

// Whether a snake_case key could convert to one of the member names. Conversion drops the
// inner underscores and keeps an ASCII key's length otherwise, and no member name starts or
// ends with an underscore, so most unknown keys are ruled out without converting them.
template <typename Fields, std::size_t... I>
bool mayMatch(std::string_view key, const Fields& fields, std::index_sequence<I...>)
{
    if (key.front() == '_' || key.back() == '_')
        return false;
    std::size_t length = 0;
    for (char c : key) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true; // case mapping may change the length
        length += c != '_';
    }
    return ((std::get<I>(fields).name.size() == length) || ...);
}

template <typename T>
struct IsOptional : std::false_type
{};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type
{};

template <typename T>
struct TypeName
{
    static constexpr const char* plain = QT_TRANSLATE_NOOP("kelvra::JsonReader", "an object");
    static constexpr const char* nullable =
        QT_TRANSLATE_NOOP("kelvra::JsonReader", "an object or null");
};
template <>
struct TypeName<std::string>
{
    static constexpr const char* plain = QT_TRANSLATE_NOOP("kelvra::JsonReader", "a string");
    static constexpr const char* nullable =
        QT_TRANSLATE_NOOP("kelvra::JsonReader", "a string or null");
};
template <>
struct TypeName<QString>
{
    static constexpr const char* plain = QT_TRANSLATE_NOOP("kelvra::JsonReader", "a string");
    static constexpr const char* nullable =
        QT_TRANSLATE_NOOP("kelvra::JsonReader", "a string or null");
};
template <>
struct TypeName<TextRef>
{
    static constexpr const char* plain = QT_TRANSLATE_NOOP("kelvra::JsonReader", "a string");
    static constexpr const char* nullable =
        QT_TRANSLATE_NOOP("kelvra::JsonReader", "a string or null");
};
template <>
struct TypeName<bool>
{
    static constexpr const char* plain = QT_TRANSLATE_NOOP("kelvra::JsonReader", "true or false");
    static constexpr const char* nullable =
        QT_TRANSLATE_NOOP("kelvra::JsonReader", "true, false or null");
};
template <typename T>
struct TypeName<std::vector<T>>
{
    static constexpr const char* plain = QT_TRANSLATE_NOOP("kelvra::JsonReader", "an array");
    static constexpr const char* nullable =
        QT_TRANSLATE_NOOP("kelvra::JsonReader", "an array or null");
};

template <typename T>
const char* expected(bool nullable)
{
    return nullable ? TypeName<T>::nullable : TypeName<T>::plain;
}

// How a member is read beyond its type: whether null is allowed, and for a text shown to
// people, its DisplayText limit (0: as sent).
struct Reading
{
    bool nullable = false;
    std::size_t displayLimit = 0;
};

template <typename T>
void readValue(Element value, T& out, const Path& path, const Context& context, Reading how);

inline void readValue(Element value, std::string& out, const Path& path, const Context&,
                      Reading how)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        failType(path, value, expected<std::string>(how.nullable));
    out = how.displayLimit ? DisplayText::clean(text, how.displayLimit) : std::string(text);
}

inline void readValue(Element value, QString& out, const Path& path, const Context&, Reading how)
{
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        failType(path, value, expected<QString>(how.nullable));
    if (how.displayLimit)
        out = QString::fromStdString(DisplayText::clean(text, how.displayLimit));
    else
        out = QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Kept in the document's arena: no allocation of its own.
inline void readValue(Element value, TextRef& out, const Path& path, const Context& context,
                      Reading how)
{
    Q_ASSERT(context.texts);
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS)
        failType(path, value, expected<TextRef>(how.nullable));
    const bool appended =
        how.displayLimit && !DisplayText::isClean(text, how.displayLimit)
            ? context.texts->append(DisplayText::clean(text, how.displayLimit), out)
            : context.texts->append(text, out);
    if (!appended)
        failTooLarge();
}

inline void readValue(Element value, bool& out, const Path& path, const Context&, Reading how)
{
    if (value.get_bool().get(out) != simdjson::SUCCESS)
        failType(path, value, expected<bool>(how.nullable));
}

template <typename T>
void readValue(Element value, std::optional<T>& out, const Path& path, const Context& context,
               Reading how)
{
    if (value.is_null()) {
        out.reset();
        return;
    }
    readValue(value, out.emplace(), path, context, Reading{true, how.displayLimit});
}

template <typename T>
void readValue(Element value, std::vector<T>& out, const Path& path, const Context& context,
               Reading how)
{
    simdjson::dom::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS)
        failType(path, value, expected<std::vector<T>>(how.nullable));
    out.clear();
    out.reserve(array.size());
    std::size_t index = 0;
    for (Element element : array) {
        const Path child{&path, {}, index++, true};
        readValue(element, out.emplace_back(), child, context, Reading{false, how.displayLimit});
    }
}

template <typename Record, typename Fields, std::size_t... I>
void readMember(std::string_view name, Element value, Record& out, std::uint64_t& seen,
                const Path& path, const Context& context, const Fields& fields,
                std::index_sequence<I...>)
{
    // Member names are unique, so at most one of these matches.
    (void)((name == std::get<I>(fields).name
                ? (readValue(value, out.*(std::get<I>(fields).member), path, context,
                             Reading{false, std::get<I>(fields).displayLimit}),
                   seen |= std::uint64_t{1} << I, true)
                : false) ||
           ...);
}

template <typename Fields, std::size_t... I>
void checkRequired(std::uint64_t seen, const Path& path, Keys keys, const Fields& fields,
                   std::index_sequence<I...>)
{
    (void)((IsOptional<typename std::tuple_element_t<I, Fields>::MemberType>::value ||
            (seen & (std::uint64_t{1} << I)) != 0 ||
            (failMissing(path, std::get<I>(fields).name, keys), false)) &&
           ...);
}

// Any type with a JsonFields specialisation: a JSON object.
template <typename Record>
void readValue(Element value, Record& out, const Path& path, const Context& context, Reading how)
{
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        failType(path, value, expected<Record>(how.nullable));

    constexpr const auto& fields = JsonFields<Record>::fields;
    using Fields = std::remove_cvref_t<decltype(fields)>;
    constexpr auto indices = std::make_index_sequence<std::tuple_size_v<Fields>>{};
    static_assert(std::tuple_size_v<Fields> <= 64);

    std::uint64_t seen = 0;
    std::string converted;
    for (const auto field : object) {
        std::string_view name = field.key;
        if (context.keys == Keys::FromSnakeCase && hasUnderscore(name)) {
            if (!mayMatch(name, fields, indices))
                continue; // an unknown key: skip it without converting
            converted = JsonReader::convertFromSnakeCase(name);
            name = converted;
        }
        const Path child{&path, field.key};
        readMember(name, field.value, out, seen, child, context, fields, indices);
    }
    checkRequired(seen, path, context.keys, fields, indices);
}

template <typename Record>
JsonResult<Record> read(QByteArrayView bytes, bool padded, Context context)
{
    simdjson::dom::element root;
    if (std::optional<JsonError> failure = parse(threadParser(), bytes, padded, root))
        return *std::move(failure);

    try {
        Record record{};
        readValue(root, record, Path{}, context, Reading{});
        return record;
    } catch (const Failure& failure) {
        return JsonError{failure.message};
    }
}

} // namespace json_detail

template <typename Record>
JsonResult<Record> JsonReader::read(QByteArrayView bytes, Keys keys)
{
    return json_detail::read<Record>(bytes, false, {keys, nullptr});
}

template <typename Record>
JsonResult<Record> JsonReader::read(QByteArrayView bytes, Keys keys, TextArena& texts)
{
    return json_detail::read<Record>(bytes, false, {keys, &texts});
}

template <typename Record>
JsonResult<Record> JsonReader::readBuffer(const QByteArray& buffer, Keys keys)
{
    // capacity() counts from data(): what lies past size() within it is ours to read.
    return json_detail::read<Record>(buffer, buffer.capacity() - buffer.size() >= padding,
                                     {keys, nullptr});
}

template <typename Record>
JsonResult<Record> JsonReader::readBuffer(const QByteArray& buffer, Keys keys, TextArena& texts)
{
    return json_detail::read<Record>(buffer, buffer.capacity() - buffer.size() >= padding,
                                     {keys, &texts});
}

template <typename Record>
JsonResult<Record> JsonReader::readBuffer(const PaddedBuffer& buffer, Keys keys, TextArena& texts)
{
    return json_detail::read<Record>(buffer.view(), true, {keys, &texts});
}

} // namespace kelvra
