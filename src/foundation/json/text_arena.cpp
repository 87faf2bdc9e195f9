/*
 * Keeps many texts end to end in one growing block and hands out offset and length pairs instead
 * of pointers. Appending checks the size limit, makes room through grow() if needed, then copies
 * the bytes in. All changes of capacity go through grow(), which leaves m_size to its callers.
 */
#include "text_arena.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace kelvra {

// The block is the C allocator's, not new[]'s: realloc() can grow a large block by remapping
// its pages and shrink any in place, where new[] would copy every byte each time.

TextArena::TextArena(const TextArena& other)
{
    grow(other.m_size);
    if (other.m_size)
        std::memcpy(m_data, other.m_data, other.m_size);
    m_size = other.m_size;
}

TextArena::TextArena(TextArena&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
{}

TextArena& TextArena::operator=(const TextArena& other)
{
    // The copy is complete before the swap, so a failed allocation leaves this arena as it was;
    // the temporary then frees the old block.
    if (this != &other)
        *this = TextArena(other);
    return *this;
}

TextArena& TextArena::operator=(TextArena&& other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    return *this;
}

TextArena::~TextArena()
{
    std::free(m_data);
}

void TextArena::grow(std::size_t capacity)
{
    // Handled apart because realloc() with size zero does not behave the same everywhere.
    if (capacity == 0) {
        std::free(m_data);
        m_data = nullptr;
        m_capacity = 0;
        return;
    }
    // Kept in a separate pointer: on failure the old block is still valid and owned by m_data.
    void* moved = std::realloc(m_data, capacity);
    if (!moved)
        throw std::bad_alloc();
    m_data = static_cast<char*>(moved);
    m_capacity = capacity;
}

void TextArena::reserve(std::size_t bytes)
{
    if (m_capacity - m_size < bytes)
        grow(m_size + bytes);
}

void TextArena::shrinkToFit()
{
    if (m_capacity != m_size)
        grow(m_size);
}

bool TextArena::append(std::string_view text, TextRef& out)
{
    // Subtracting from maxSize avoids the overflow that adding the sizes could cause.
    if (text.size() > maxSize - m_size)
        return false;
    // Doubling keeps repeated copying rare: short texts take the capacity from 0 to 4096, then
    // 12288.
    if (m_capacity - m_size < text.size())
        grow(std::min(maxSize, std::max(m_size + text.size(), 2 * m_capacity + 4096)));
    if (!text.empty())
        std::memcpy(m_data + m_size, text.data(), text.size());
    out = {std::uint32_t(m_size), std::uint32_t(text.size())};
    m_size += text.size();
    return true;
}

TextRef TextArena::add(std::string_view text)
{
    TextRef ref;
    if (!append(text, ref))
        throw std::bad_alloc();
    return ref;
}

} // namespace kelvra
