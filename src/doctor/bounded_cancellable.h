#pragma once

#include <chrono>

typedef struct _GCancellable GCancellable;

namespace kelvra {

// A GCancellable for one call that ends by itself: it is cancelled when time runs out, when its
// parent (the owner's cancellable) is cancelled, and at the latest when this object goes. Lives
// on the thread that runs Qt's event loop.
class BoundedCancellable
{
public:
    BoundedCancellable(GCancellable* parent, std::chrono::milliseconds timeout);
    ~BoundedCancellable();
    BoundedCancellable(const BoundedCancellable&) = delete;
    BoundedCancellable& operator=(const BoundedCancellable&) = delete;

    GCancellable* get() const { return m_cancellable; }
    // Whether it was the time that ran out.
    bool timedOut() const { return m_timedOut; }

private:
    GCancellable* m_cancellable;
    GCancellable* m_parent;
    unsigned long m_parentHandler = 0;
    unsigned m_timer = 0;
    bool m_timedOut = false;
};

} // namespace kelvra
