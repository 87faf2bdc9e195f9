/*
 * Turns a snapshot or an optional update into indented JSON bytes ending in a newline, with the
 * snapshot's own texts handed to the writer first.
 */
#include "check_output.h"

#include "json_writer.h"

namespace kelvra::CheckOutput {

QByteArray snapshot(const AppSnapshot& snapshot)
{
    return JsonWriter(JsonWriter::Style::Indented)
               .withTexts(snapshot.texts)
               .value(snapshot)
               .bytes() +
           '\n';
}

QByteArray update(const std::optional<AppUpdate>& update)
{
    return JsonWriter(JsonWriter::Style::Indented).value(update).bytes() + '\n';
}

} // namespace kelvra::CheckOutput
