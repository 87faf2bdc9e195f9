#pragma once

// libnm for C++ code. libnm 1.42's nm-errors.h declares its error quarks outside
// G_BEGIN_DECLS; declaring this one with C linkage first makes the header's declarations
// inherit it. Build with QT_NO_KEYWORDS: Qt's "signals" macro breaks GLib's headers.
#include <glib.h>

extern "C" GQuark nm_secret_agent_error_quark(void);

#include <NetworkManager.h>
#include <nm-secret-agent-old.h> // not pulled in by NetworkManager.h
