/*
 * Links a private GCancellable to three triggers, namely the parent's cancellation, a one-shot
 * timer and the destructor, and records only the timer as a timeout.
 */
#include "bounded_cancellable.h"

#include <gio/gio.h>

namespace kelvra {

BoundedCancellable::BoundedCancellable(GCancellable* parent, std::chrono::milliseconds timeout)
    : m_cancellable(g_cancellable_new())
    , m_parent(parent ? G_CANCELLABLE(g_object_ref(parent)) : nullptr)
{
    if (m_parent) {
        // A parent that is already cancelled runs the callback at once and yields handler id 0,
        // which the disconnect ignores.
        m_parentHandler =
            g_cancellable_connect(m_parent, G_CALLBACK(+[](GCancellable*, gpointer child) {
                                      g_cancellable_cancel(G_CANCELLABLE(child));
                                  }),
                                  m_cancellable, nullptr);
    }
    // A GLib timer: it fires on the thread's default main context, which Qt's GLib event
    // dispatcher runs.
    m_timer = g_timeout_add(
        guint(timeout.count()),
        +[](gpointer data) -> gboolean {
            auto* self = static_cast<BoundedCancellable*>(data);
            // Returning G_SOURCE_REMOVE destroys the source, so the id is cleared to keep the
            // destructor from removing it again.
            self->m_timer = 0;
            self->m_timedOut = true;
            g_cancellable_cancel(self->m_cancellable);
            return G_SOURCE_REMOVE;
        },
        this);
}

BoundedCancellable::~BoundedCancellable()
{
    if (m_timer)
        g_source_remove(m_timer);
    if (m_parent) {
        // Must come before m_cancellable is released, because the handler holds a plain pointer to
        // it.
        g_cancellable_disconnect(m_parent, m_parentHandler);
        g_object_unref(m_parent);
    }
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
}

} // namespace kelvra
