#include "json_decoding.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace kelvra {

namespace {

// The texts of this file, under the one context that lupdate also records for them.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::JsonReader)
};

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

void appendLower(std::string& out, std::string_view word)
{
    if (isAscii(word)) {
        for (char c : word)
            out += asciiLower(c);
        return;
    }
    out += QString::fromUtf8(word.data(), qsizetype(word.size())).toLower().toStdString();
}

// First letter upper-cased, the others lower-cased.
void appendCapitalized(std::string& out, std::string_view word)
{
    if (isAscii(word)) {
        out += asciiUpper(word.front());
        for (char c : word.substr(1))
            out += asciiLower(c);
        return;
    }
    const QString text = QString::fromUtf8(word.data(), qsizetype(word.size()));
    const qsizetype first = text.front().isHighSurrogate() && text.size() > 1 ? 2 : 1;
    out += (text.first(first).toUpper() + text.sliced(first).toLower()).toStdString();
}

// How a snake_case key names a member in messages: ownerName is sent as owner_name.
std::string wireName(std::string_view member, JsonReader::Keys keys)
{
    if (keys == JsonReader::Keys::AsWritten)
        return std::string(member);
    std::string name;
    for (char c : member) {
        if (c >= 'A' && c <= 'Z') {
            name += '_';
            name += asciiLower(c);
        } else {
            name += c;
        }
    }
    return name;
}

QString describe(json_detail::Element value)
{
    using simdjson::dom::element_type;
    switch (value.type()) {
    case element_type::ARRAY:
        return Texts::tr("an array");
    case element_type::OBJECT:
        return Texts::tr("an object");
    case element_type::STRING:
        return Texts::tr("a string");
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return Texts::tr("a number");
    case element_type::BOOL:
        return bool(value) ? Texts::tr("true") : Texts::tr("false");
    case element_type::NULL_VALUE:
        return Texts::tr("null");
    }
    return Texts::tr("a value");
}

} // namespace

std::string JsonReader::convertFromSnakeCase(std::string_view key)
{
    const std::size_t first = key.find_first_not_of('_');
    if (first == std::string_view::npos)
        return std::string(key); // empty, or nothing but underscores
    const std::size_t last = key.find_last_not_of('_');
    const std::string_view core = key.substr(first, last - first + 1);
    if (core.find('_') == std::string_view::npos)
        return std::string(key); // a single word stays exactly as written

    std::string converted(key.substr(0, first));
    converted.reserve(key.size());
    bool firstWord = true;
    for (std::size_t start = 0; start < core.size();) {
        const std::size_t end = std::min(core.find('_', start), core.size());
        if (end > start) { // a run of underscores is one separator
            const std::string_view word = core.substr(start, end - start);
            if (firstWord)
                appendLower(converted, word);
            else
                appendCapitalized(converted, word);
            firstWord = false;
        }
        start = end + 1;
    }
    converted += key.substr(last + 1);
    return converted;
}

namespace json_detail {

QString Path::text() const
{
    std::vector<const Path*> chain;
    for (const Path* p = this; p != nullptr && (p->isIndex || !p->key.empty() || p->parent);
         p = p->parent)
        chain.push_back(p);
    QString text;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Path& part = **it;
        if (part.isIndex) {
            text += QLatin1Char('[') + QString::number(part.index) + QLatin1Char(']');
        } else if (part.parent != nullptr) {
            if (!text.isEmpty())
                text += QLatin1Char('.');
            // A key as written: a document may pad one with a megabyte of underscores.
            text += QString::fromStdString(DisplayText::clean(part.key, DisplayText::lineLimit));
        }
    }
    return text;
}

void failType(const Path& path, Element value, const char* expected)
{
    const QString where = path.text();
    if (where.isEmpty())
        throw Failure{Texts::tr("The document must be %1 at the top level, but it is %2.")
                          .arg(Texts::tr(expected), describe(value))};
    throw Failure{Texts::tr("\"%1\" must be %2, but it is %3.")
                      .arg(where, Texts::tr(expected), describe(value))};
}

void failMissing(const Path& object, std::string_view member, Keys keys)
{
    const std::string name = wireName(member, keys);
    const Path missing{&object, name};
    throw Failure{Texts::tr("The required key \"%1\" is missing.").arg(missing.text())};
}

void failTooLarge()
{
    throw Failure{Texts::tr("The document is too large.")};
}

namespace {

JsonError parseFailure(simdjson::error_code code, const simdjson::padded_string& padded)
{
    switch (code) {
    case simdjson::EMPTY:
        return {Texts::tr("The document is empty.")};
    case simdjson::UTF8_ERROR:
        return {Texts::tr("The document is not valid UTF-8.")};
    case simdjson::DEPTH_ERROR:
        return {Texts::tr("The document nests arrays and objects too deeply.")};
    case simdjson::CAPACITY:
        return {Texts::tr("The document is too large.")};
    case simdjson::TAPE_ERROR: {
        // Tell "a valid value followed by more bytes" apart from a broken structure. The
        // stream reads the padded copy in place.
        simdjson::dom::parser parser;
        simdjson::dom::document_stream stream;
        if (parser.parse_many(padded, padded.size() + simdjson::SIMDJSON_PADDING).get(stream) ==
            simdjson::SUCCESS) {
            auto it = stream.begin();
            if (it != stream.end() && (*it).error() == simdjson::SUCCESS) {
                ++it;
                if (it != stream.end())
                    return {Texts::tr("The document has more content after its top-level value, at "
                                      "byte %1.")
                                .arg(it.current_index())};
            }
        }
        break;
    }
    default:
        break;
    }
    QString detail = QString::fromUtf8(simdjson::error_message(code));
    if (detail.endsWith(QLatin1Char('.')))
        detail.chop(1);
    return {Texts::tr("The document is not valid JSON: %1.").arg(detail)};
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view text)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i > start;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}

// A well-formed number that the parser cannot hold: an integer beyond 64 bits, or a value
// beyond the range of a double.
bool isOutOfRange(std::string_view number)
{
    const char* const begin = number.data();
    const char* const end = begin + number.size();
    if (number.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t signedValue = 0;
        std::uint64_t unsignedValue = 0;
        return std::from_chars(begin, end, signedValue).ec != std::errc() &&
               std::from_chars(begin, end, unsignedValue).ec != std::errc();
    }
    double value = 0;
    return std::from_chars(begin, end, value).ec != std::errc();
}

// The parser refuses a whole document for one number it cannot hold, even where the reader
// would skip it. Such numbers are overwritten with a 0 of the same length, which reads alike
// wherever a record expects another type, so the document reads as if it held an ordinary
// number there. Whether anything changed.
bool replaceOutOfRangeNumbers(char* data, std::size_t size)
{
    const auto isNumberChar = [](char c) {
        return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    bool changed = false;
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && !isDigit(c))
            continue;
        std::size_t end = i;
        while (end < size && isNumberChar(data[end]))
            ++end;
        const std::string_view token(data + i, end - i);
        if (isJsonNumber(token) && isOutOfRange(token)) {
            data[i] = '0';
            std::fill(data + i + 1, data + end, ' ');
            changed = true;
        }
        i = end - 1;
    }
    return changed;
}

} // namespace

static_assert(JsonReader::padding >= simdjson::SIMDJSON_PADDING);

simdjson::dom::parser& threadParser()
{
    thread_local simdjson::dom::parser parser;
    return parser;
}

std::optional<JsonError> parse(simdjson::dom::parser& parser, QByteArrayView bytes, bool inPlace,
                               Element& root)
{
    if (bytes.isEmpty())
        return JsonError{Texts::tr("The document is empty.")};
    if (inPlace) {
        // Read in place. A number out of range needs the bytes rewritten, and those are not
        // ours to change: that case, and any failure, goes the copying way below.
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (parser.parse(data, std::size_t(bytes.size()), false).get(root) == simdjson::SUCCESS)
            return std::nullopt;
    }
    // The parser reads up to SIMDJSON_PADDING bytes past the end of its input; only a copy of
    // our own is sure to have them.
    simdjson::padded_string padded(bytes.data(), std::size_t(bytes.size()));
    simdjson::error_code code = parser.parse(padded).get(root);
    if (code == simdjson::NUMBER_ERROR && replaceOutOfRangeNumbers(padded.data(), padded.size()))
        code = parser.parse(padded).get(root);
    if (code != simdjson::SUCCESS)
        return parseFailure(code, padded);
    return std::nullopt;
}

} // namespace json_detail

} // namespace kelvra
