#include "padded_buffer.h"

#include "json_reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

namespace kelvra {

PaddedBuffer::PaddedBuffer(qsizetype capacity)
{
    if (capacity < 0)
        throw std::bad_alloc();
    const qsizetype page = qsizetype(sysconf(_SC_PAGESIZE));
    const qsizetype mapped = (capacity + JsonReader::padding + page - 1) / page * page;
    // Address space only: pages are backed when first written, and the padding, never
    // written, reads as zeros.
    void* const at = mmap(nullptr, std::size_t(mapped), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    // A large body would otherwise be backed a small page at a time, one fault each, and
    // every reload pays for those afresh. Only advice: without it, small pages serve.
    madvise(at, std::size_t(mapped), MADV_HUGEPAGE);
    m_data = static_cast<char*>(at);
    m_capacity = capacity;
    m_mapped = mapped;
}

PaddedBuffer::PaddedBuffer(PaddedBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0))
    , m_mapped(std::exchange(other.m_mapped, 0))
{}

PaddedBuffer& PaddedBuffer::operator=(PaddedBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

PaddedBuffer::~PaddedBuffer()
{
    release();
}

void PaddedBuffer::grow(qsizetype bytes)
{
    Q_ASSERT(bytes >= 0 && bytes <= room());
    m_size += bytes;
}

void PaddedBuffer::release() noexcept
{
    if (m_data)
        munmap(m_data, std::size_t(m_mapped));
    m_data = nullptr;
    m_size = m_capacity = m_mapped = 0;
}

} // namespace kelvra
