#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace kelvra {

// Room for a document of up to a fixed size, with JsonReader::padding readable bytes past
// its end so that it is parsed in place. The room is a private mapping of its own: the
// system backs only the pages written, and takes them back when the buffer goes, whichever
// thread lets it go. So a body read on one thread and dropped on another never stays in a
// thread's heap, and a large one never needs to be moved as it grows.
class PaddedBuffer
{
public:
    PaddedBuffer() = default;
    // Room for capacity bytes; throws std::bad_alloc when the system has no room.
    explicit PaddedBuffer(qsizetype capacity);
    PaddedBuffer(PaddedBuffer&& other) noexcept;
    PaddedBuffer& operator=(PaddedBuffer&& other) noexcept;
    PaddedBuffer(const PaddedBuffer&) = delete;
    PaddedBuffer& operator=(const PaddedBuffer&) = delete;
    ~PaddedBuffer();

    // Where the next bytes go, and how many fit.
    char* end() { return m_data + m_size; }
    qsizetype room() const { return m_capacity - m_size; }
    // Counts bytes written at end(); at most room().
    void grow(qsizetype bytes);

    const char* data() const { return m_data; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArrayView view() const { return {m_data, m_size}; }
    QByteArray toByteArray() const { return QByteArray(m_data, m_size); }

private:
    void release() noexcept;

    char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    // The whole mapping, padding and all.
    qsizetype m_mapped = 0;
};

} // namespace kelvra
