#pragma once

#include "glib_async.h"
#include "tunnel_service.h"

#include <QCoroTask>

class QLoggingCategory;

typedef struct _NMClient NMClient;
typedef struct _NMConnection NMConnection;
typedef struct _NMRemoteConnection NMRemoteConnection;

namespace kelvra::NMConnectionUpdate {

// NetworkManager's message as it wrote it, without D-Bus's error name in front, logged under
// category; frees the error.
TunnelError errorFrom(GError* error, const QLoggingCategory& category);

// Whether NetworkManager's copy differs from settings (normalized here), or is not on disk: an
// unchanged connection is not written again.
bool needed(NMConnection* settings, NMRemoteConnection* current);

// Writes settings over target, to disk, under cancellable; NetworkManager's error when it
// refused (or the call was cancelled), else nothing. The caller keeps target alive.
QCoro::Task<GOwned<GError>> write(NMRemoteConnection* target, NMConnection* settings,
                                  GCancellable* cancellable);

// Adds settings as a new connection saved to disk, under cancellable: the connection, or
// nothing with NetworkManager's error in error (which the caller frees).
QCoro::Task<GOwned<NMRemoteConnection>> add(NMClient* client, NMConnection* settings,
                                            GCancellable* cancellable, GError** error);

} // namespace kelvra::NMConnectionUpdate
