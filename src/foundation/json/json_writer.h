#pragma once

#include "json_fields.h"
#include "text_arena.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

class QUrl;

namespace kelvra {

// Writes one JSON document, members in the order they are written (QJsonDocument sorts them).
// Compact by default; indented output is for people. A record is written as an object of the
// members its JsonFields table lists, in that order; absent values as null.
class JsonWriter
{
public:
    enum class Style { Compact, Indented };

    explicit JsonWriter(Style style = Style::Compact)
        : m_style(style)
    {}

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The name of the next member of the current object.
    JsonWriter& key(std::string_view name);

    // Where the TextRefs of the records written next are kept.
    JsonWriter& withTexts(const TextArena& texts)
    {
        m_texts = &texts;
        return *this;
    }

    JsonWriter& value(std::string_view text); // UTF-8
    JsonWriter& value(TextRef text) { return value(m_texts->view(text)); }
    JsonWriter& value(const QString& text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(bool flag);
    JsonWriter& value(const QUrl& url); // fully encoded
    JsonWriter& null();
    template <typename T>
    JsonWriter& value(const std::optional<T>& optional)
    {
        return optional ? value(*optional) : null();
    }
    template <typename T>
    JsonWriter& value(const std::vector<T>& values)
    {
        beginArray();
        for (const T& element : values)
            value(element);
        return endArray();
    }
    template <JsonRecord Record>
    JsonWriter& value(const Record& record)
    {
        beginObject();
        std::apply(
            [&](const auto&... field) { (key(field.name).value(record.*field.member), ...); },
            JsonFields<Record>::fields);
        return endObject();
    }

    const QByteArray& bytes() const { return m_out; }

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void newline();
    void appendString(std::string_view text);

    Style m_style;
    QByteArray m_out;
    // Per open container: has it got a member yet?
    std::vector<bool> m_hasMembers;
    bool m_afterKey = false;
    const TextArena* m_texts = nullptr;
};

} // namespace kelvra
