#include "termination_signals.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>

namespace kelvra {

namespace {

struct Watch
{
    TerminationSignals* owner;
    int signalNumber;
};

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        // GLib turns the signal into an event of the main context: the callback runs in the
        // event loop, not in the signal handler. The source goes before the object does.
        const guint source = g_unix_signal_add_full(
            G_PRIORITY_DEFAULT, signalNumber,
            [](gpointer data) -> gboolean {
                const auto* watch = static_cast<const Watch*>(data);
                qInfo("Session: signal %d received, quitting", watch->signalNumber);
                Q_EMIT watch->owner->received(watch->signalNumber);
                return G_SOURCE_CONTINUE;
            },
            new Watch{this, signalNumber}, [](gpointer data) { delete static_cast<Watch*>(data); });
        m_sources.push_back(source);
    }
}

TerminationSignals::~TerminationSignals()
{
    // GLib gives each signal its default action back once its last source is gone.
    for (const guint source : m_sources)
        g_source_remove(source);
}

} // namespace kelvra
