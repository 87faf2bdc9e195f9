#pragma once

#include <QtConcurrent/QtConcurrentRun>
#include <QThreadPool>

#include <QCoroFuture>
#include <QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace kelvra {

// The one worker thread that reads documents. Documents are read one at a time there, so
// they share its parser and its memory, which a thread each would hold many times over; it
// lets both go after half a minute without work.
inline QThreadPool& readingThread()
{
    // Waits for its thread when the process ends.
    static QThreadPool pool;
    static const bool once = (pool.setMaxThreadCount(1), true);
    Q_UNUSED(once);
    return pool;
}

// Runs work on the reading thread and resumes the awaiting coroutine on its own thread once
// the work is done. The result is moved, never copied, to the awaiting thread, so handing
// over a large value costs nothing there.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> inBackground(Work work)
{
    using Value = std::invoke_result_t<Work>;
    // Shared with the worker, which may finish after the awaiting coroutine is gone.
    const auto result = std::make_shared<std::optional<Value>>();
    // Named, not a temporary: GCC 12 destroys some temporaries of a co_await expression twice.
    QFuture<void> done = QtConcurrent::run(
        &readingThread(), [work = std::move(work), result]() mutable { result->emplace(work()); });
    co_await done;
    co_return std::move(**result);
}

} // namespace kelvra
