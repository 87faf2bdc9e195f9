#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>

#include <utility>

namespace kelvra {

// Sends a D-Bus call without waiting for it: done(const QDBusPendingCall&) runs with the answer
// (or the error, at the latest after timeoutMs) on context's thread, and not at all once
// context is gone.
template <typename Done>
void callDBus(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs, QObject* context,
              Done done)
{
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(call, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         done(*watcher);
                     });
}

} // namespace kelvra
