#include "glib_event_loop.h"

#include <QAbstractEventDispatcher>

#include <cstdio>

namespace kelvra::GLibEventLoop {

bool isRunning()
{
    // Qt's GLib dispatchers, also the one of the GUI platforms, derive from this class.
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

bool check(const char* program)
{
    if (isRunning())
        return true;
    std::fprintf(stderr,
                 "%s: Qt is not running on GLib's event loop (is QT_NO_GLIB set?), which the "
                 "keyring and NetworkManager need.\n",
                 program);
    return false;
}

} // namespace kelvra::GLibEventLoop
