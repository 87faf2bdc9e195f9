#include "check_output.h"

#include "platform/json_writer.h"

namespace kelvra::CheckOutput {

QByteArray snapshot(const AppSnapshot& snapshot)
{
    JsonWriter json(JsonWriter::Style::Indented);
    json.beginObject();
    json.key("ownerName").value(snapshot.ownerName);
    json.key("headline").value(snapshot.headline);
    json.key("metrics").beginArray();
    for (const Metric& metric : snapshot.metrics) {
        json.beginObject();
        json.key("id").value(metric.id);
        json.key("label").value(metric.label);
        json.key("value").value(metric.value);
        json.key("detail").value(metric.detail);
        json.endObject();
    }
    json.endArray();
    json.key("items").beginArray();
    for (const FeedItem& item : snapshot.items) {
        json.beginObject();
        json.key("id").value(item.id);
        json.key("section").value(item.section);
        json.key("title").value(item.title);
        json.key("subtitle").value(item.subtitle);
        json.key("meta").value(item.meta);
        json.key("badge").value(item.badge);
        json.key("unread").value(item.unread);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.bytes() + '\n';
}

QByteArray update(const std::optional<AppUpdate>& update)
{
    JsonWriter json(JsonWriter::Style::Indented);
    if (!update) {
        json.null();
        return json.bytes() + '\n';
    }
    const auto link = [](const std::optional<QUrl>& url) {
        return url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt;
    };
    json.beginObject();
    json.key("version").value(update->version);
    json.key("notes").value(update->notes);
    json.key("downloadURL").value(link(update->downloadURL));
    json.key("appStoreURL").value(link(update->appStoreURL));
    json.endObject();
    return json.bytes() + '\n';
}

} // namespace kelvra::CheckOutput
