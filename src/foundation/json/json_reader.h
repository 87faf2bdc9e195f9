#pragma once

#include "result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string>
#include <string_view>

namespace kelvra {

class PaddedBuffer;
class TextArena;

// Why a document could not be read, in words a person can act on.
struct JsonError
{
    QString message;
};

template <typename T>
using JsonResult = Result<T, JsonError>;

// Strict, all-or-nothing reader from JSON bytes into plain records.
//
// A record type describes its members with a JsonFields<Record> specialisation (see
// json_decoding.h). Members of type std::optional<...> are optional: missing or null both give
// an absent value. Every other member is required and must be present and not null. A value of
// the wrong JSON type fails the whole document, keys that match no member are skipped at every
// level, and nothing is returned unless everything could be read.
class JsonReader
{
public:
    enum class Keys {
        FromSnakeCase, // keys are converted with convertFromSnakeCase() before matching
        AsWritten,     // keys must equal the member names
    };

    // owner_name, OWNER_NAME and Owner_Name become ownerName; a key without an inner
    // underscore stays exactly as written; leading and trailing underscores are kept.
    static std::string convertFromSnakeCase(std::string_view key);

    // How many bytes past the end of a document the parser may read. A buffer with at least
    // this much spare capacity after its bytes is read in place; any other input is copied.
    static constexpr qsizetype padding = 64;

    // Defined in json_decoding.h, which the unit that reads a record type includes.
    template <typename Record>
    static JsonResult<Record> read(QByteArrayView bytes, Keys keys);
    // The same, without a copy of the bytes when the buffer has `padding` bytes of spare
    // capacity. The buffer is never changed.
    template <typename Record>
    static JsonResult<Record> readBuffer(const QByteArray& buffer, Keys keys);
    // The same for a record with TextRef members: their texts are appended to texts. What was
    // appended is of no use unless the document could be read.
    template <typename Record>
    static JsonResult<Record> read(QByteArrayView bytes, Keys keys, TextArena& texts);
    template <typename Record>
    static JsonResult<Record> readBuffer(const QByteArray& buffer, Keys keys, TextArena& texts);
    // The same for a buffer made to be read in place: never copied.
    template <typename Record>
    static JsonResult<Record> readBuffer(const PaddedBuffer& buffer, Keys keys, TextArena& texts);
};

} // namespace kelvra
