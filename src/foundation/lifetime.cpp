#include "lifetime.h"

#include <gio/gio.h>

#include <utility>

namespace kelvra {

Lifetime::Lifetime()
    : m_alive(std::make_shared<const bool>(true))
{}

Lifetime::~Lifetime()
{
    // Guards turn false before any callback can run.
    m_alive.reset();
    if (m_cancellable) {
        g_cancellable_cancel(m_cancellable);
        g_object_unref(m_cancellable);
    }
}

GCancellable* Lifetime::cancellable() const
{
    if (!m_cancellable)
        m_cancellable = g_cancellable_new();
    return m_cancellable;
}

void Waiters::wake()
{
    // A resumed coroutine may wait again, or end the owner and with it these Waiters.
    const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_waiting, {});
    for (const std::coroutine_handle<> handle : waiting)
        handle.resume();
}

} // namespace kelvra
