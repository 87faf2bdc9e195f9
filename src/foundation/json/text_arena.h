#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvra {

// Where one text sits in a TextArena: its first byte and its length. Eight bytes, against a
// std::string's 32 and a heap block of its own for every text past 15 bytes.
struct TextRef
{
    std::uint32_t offset = 0;
    std::uint32_t size = 0;

    friend bool operator==(TextRef, TextRef) = default;
};

// All the texts of one record tree in one block: appended while a document is read, then only
// read, and freed whole with the tree. TextRefs stay valid when the arena grows or moves; the
// views view() returns are valid until the arena is changed or destroyed.
class TextArena
{
public:
    // The most an arena holds: what a TextRef can address.
    static constexpr std::size_t maxSize = UINT32_MAX;

    TextArena() = default;
    TextArena(const TextArena& other);
    TextArena(TextArena&& other) noexcept;
    TextArena& operator=(const TextArena& other);
    TextArena& operator=(TextArena&& other) noexcept;
    ~TextArena();

    // Appends text; false, and nothing appended, if the arena would grow past maxSize.
    bool append(std::string_view text, TextRef& out);
    // The same for a text the caller keeps: a shorthand for building records in code.
    TextRef add(std::string_view text);
    // Room for at least bytes more without growing.
    void reserve(std::size_t bytes);
    // Gives back the room reserve() or growth left unused.
    void shrinkToFit();

    std::string_view view(TextRef text) const { return {m_data + text.offset, text.size}; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }

private:
    void grow(std::size_t capacity);

    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace kelvra
