/*
 * Parses a snapshot document and joins the result with the block that holds its items' texts. The
 * reader fills a separate TextArena during the parse, and withTexts() moves it into the snapshot
 * once that has succeeded.
 */
#include "app_snapshot.h"

#include "json_decoding.h"

namespace kelvra {

AppSnapshot AppSnapshot::empty()
{
    return AppSnapshot{{}, "Private, encrypted access anywhere.", {}, {}, {}};
}

namespace {

JsonResult<AppSnapshot> withTexts(JsonResult<AppSnapshot> read, TextArena texts)
{
    // After a failed parse there is no snapshot to put the texts in, so they are freed with the
    // parameter.
    if (!read)
        return read;
    // Growth leaves up to half the block unused: give it back, in place.
    texts.shrinkToFit();
    // Items refer to their texts by offset and size, so moving the block leaves these references
    // valid.
    read.value().texts = std::move(texts);
    return read;
}

// A buffer that may be read in place.
template <typename Buffer>
JsonResult<AppSnapshot> fromBuffer(const Buffer& document)
{
    TextArena texts;
    JsonResult<AppSnapshot> read =
        JsonReader::readBuffer<AppSnapshot>(document, JsonReader::Keys::FromSnakeCase, texts);
    return withTexts(std::move(read), std::move(texts));
}

} // namespace

JsonResult<AppSnapshot> AppSnapshot::fromJson(QByteArrayView document)
{
    TextArena texts;
    JsonResult<AppSnapshot> read =
        JsonReader::read<AppSnapshot>(document, JsonReader::Keys::FromSnakeCase, texts);
    return withTexts(std::move(read), std::move(texts));
}

JsonResult<AppSnapshot> AppSnapshot::fromJsonBuffer(const QByteArray& document)
{
    return fromBuffer(document);
}

JsonResult<AppSnapshot> AppSnapshot::fromJsonBuffer(const PaddedBuffer& document)
{
    return fromBuffer(document);
}

} // namespace kelvra
