/*
 * Builds JSON text by appending to one byte array, working out separators as each item arrives.
 * Keys, scalars and opening brackets pass through beforeValue(), which picks comma and line break
 * from a stack with one flag per open container. Calls must nest properly, with one value after
 * each key(), since nothing here checks the order.
 */
#include "json_writer.h"

#include <QUrl>

namespace kelvra {

JsonWriter& JsonWriter::beginObject()
{
    open('{');
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    close('}');
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    open('[');
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    beforeValue();
    appendString(name);
    m_out += m_style == Style::Indented ? ": " : ":";
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text)
{
    beforeValue();
    appendString(text);
    return *this;
}

JsonWriter& JsonWriter::value(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return value(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

JsonWriter& JsonWriter::value(bool flag)
{
    beforeValue();
    m_out += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::value(const QUrl& url)
{
    return value(url.toString(QUrl::FullyEncoded));
}

JsonWriter& JsonWriter::null()
{
    beforeValue();
    m_out += "null";
    return *this;
}

// In an object the comma goes before the key, so the value that follows only clears m_afterKey. In
// {"a":true,"b":null} the comma comes from the second key() call.
void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_hasMembers.empty())
        return;
    if (m_hasMembers.back())
        m_out += ',';
    m_hasMembers.back() = true;
    newline();
}

void JsonWriter::open(char bracket)
{
    // Runs before the push, so that the comma and the flag are the parent's.
    beforeValue();
    m_out += bracket;
    m_hasMembers.push_back(false);
}

void JsonWriter::close(char bracket)
{
    // Needs an open container. Popping before the line break indents the bracket at the parent's
    // depth; an empty container stays {} or [].
    const bool hadMembers = m_hasMembers.back();
    m_hasMembers.pop_back();
    if (hadMembers)
        newline();
    m_out += bracket;
}

void JsonWriter::newline()
{
    if (m_style != Style::Indented)
        return;
    m_out += '\n';
    m_out += QByteArray(qsizetype(2 * m_hasMembers.size()), ' ');
}

void JsonWriter::appendString(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    m_out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            m_out += "\\\"";
            break;
        case '\\':
            m_out += "\\\\";
            break;
        case '\n':
            m_out += "\\n";
            break;
        case '\r':
            m_out += "\\r";
            break;
        case '\t':
            m_out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                m_out += "\\u00";
                m_out += hex[byte >> 4];
                m_out += hex[byte & 0xf];
            } else {
                m_out += c;
            }
        }
    }
    m_out += '"';
}

} // namespace kelvra
