#pragma once

// Helpers for GLib-based libraries (libsecret, libnm) driven from Qt's event loop. Debian's Qt
// runs on the GLib event dispatcher, so their asynchronous callbacks arrive on the UI thread.

#include <gio/gio.h>

#include <functional>
#include <memory>
// Last: Qt's moc cannot read <coroutine> as the first standard header.
#include <coroutine>

namespace kelvra {

// Releases what GLib hands over with a reference.
struct GDeleter
{
    void operator()(gpointer object) const { g_object_unref(object); }
    void operator()(GError* error) const { g_error_free(error); }
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

template <typename T, typename Deleter = GDeleter>
using GOwned = std::unique_ptr<T, Deleter>;

// Awaits one GIO-style asynchronous call: start() is given the callback and its data, and the
// coroutine resumes with the call's result once the callback has run. GIO never runs the
// callback before start() has returned.
class GAsyncCall
{
public:
    using Start = std::function<void(GAsyncReadyCallback, gpointer)>;

    explicit GAsyncCall(Start start)
        : m_start(std::move(start))
    {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_start(&GAsyncCall::ready, this);
    }
    GOwned<GAsyncResult> await_resume() noexcept { return std::move(m_result); }

private:
    static void ready(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* call = static_cast<GAsyncCall*>(data);
        call->m_result.reset(G_ASYNC_RESULT(g_object_ref(result)));
        call->m_handle.resume();
    }

    Start m_start;
    std::coroutine_handle<> m_handle;
    GOwned<GAsyncResult> m_result;
};

} // namespace kelvra
