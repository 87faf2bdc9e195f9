#pragma once

// Bytes that end right before a page the process may not read. A reader that looks even one
// byte past the end crashes at once, although the library doing the reading may be one the
// sanitizers do not instrument.

#include <QByteArrayView>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace kelvra {

class GuardedBytes
{
public:
    GuardedBytes(const void* data, std::size_t size)
        : m_size(size)
    {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        const std::size_t readable = (size + page - 1) / page * page;
        m_length = readable + page;
        void* mapped =
            mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            std::abort();
        m_mapping = static_cast<char*>(mapped);
        if (mprotect(m_mapping + readable, page, PROT_NONE) != 0)
            std::abort();
        m_data = m_mapping + readable - size;
        if (size > 0)
            std::memcpy(m_data, data, size);
    }
    explicit GuardedBytes(QByteArrayView bytes)
        : GuardedBytes(bytes.data(), std::size_t(bytes.size()))
    {}
    ~GuardedBytes() { munmap(m_mapping, m_length); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    QByteArrayView view() const { return QByteArrayView(m_data, qsizetype(m_size)); }

private:
    char* m_mapping = nullptr;
    std::size_t m_length = 0;
    char* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace kelvra
