#pragma once

// Asynchronous work owns its lifetime, by one rule, so that an object may go at any moment,
// also while work of its own is suspended:
// - The object holds one Lifetime, as its last member, so that the Lifetime ends first.
// - A coroutine that touches the object after a co_await takes guard() before its first
//   co_await, and after every co_await returns at once when the guard says the object is gone.
//   (Awaiting a coroutine of the same object that fails once the object is gone, a success
//   says it is still there.) Whoever starts such a coroutine may drop its task.
// - What such a coroutine awaits ends when the object goes: every GLib call made for the
//   object runs under cancellable(), which the end of the Lifetime cancels (GIO then runs the
//   call's callback soon after), and waits for events of the object are Waiters, which resume
//   their coroutines when they end. GLib objects are held by GOwned (glib_async.h).

#include <memory>
#include <vector>
// Last: Qt's moc cannot read <coroutine> as the first standard header.
#include <coroutine>

typedef struct _GCancellable GCancellable;

namespace kelvra {

class Lifetime
{
public:
    // Whether the owner still exists. Cheap to copy and safe to keep after the owner is gone.
    class Guard
    {
    public:
        explicit operator bool() const { return !m_alive.expired(); }

    private:
        friend class Lifetime;
        explicit Guard(std::weak_ptr<const bool> alive)
            : m_alive(std::move(alive))
        {}

        std::weak_ptr<const bool> m_alive;
    };

    Lifetime();
    ~Lifetime();
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Guard guard() const { return Guard(m_alive); }
    // The owner's one cancellable, made on first use; cancelled when the Lifetime ends.
    GCancellable* cancellable() const;

private:
    std::shared_ptr<const bool> m_alive;
    mutable GCancellable* m_cancellable = nullptr;
};

// Coroutines of an object that wait for something to happen to it, such as its first answer
// from a service: `co_await waiters;`. wake() resumes all of them; so does the end of the
// Waiters, and then their guards tell them that the object is gone.
class Waiters
{
public:
    Waiters() = default;
    ~Waiters() { wake(); }
    Waiters(const Waiters&) = delete;
    Waiters& operator=(const Waiters&) = delete;

    void wake();

    auto operator co_await() noexcept
    {
        struct Awaiter
        {
            Waiters& waiters;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle)
            {
                waiters.m_waiting.push_back(handle);
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    std::vector<std::coroutine_handle<>> m_waiting;
};

} // namespace kelvra
