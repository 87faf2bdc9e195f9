/*
 * Compares, writes and adds NetworkManager connections through libnm and turns its errors into the
 * program's own. The two coroutines start an asynchronous call, suspend until its callback brings
 * the result, and take the outcome from the matching finish function.
 */
#include "nm_connection_update.h"

#include "libnm.h"

#include <QLoggingCategory>

namespace kelvra::NMConnectionUpdate {

TunnelError errorFrom(GError* error, const QLoggingCategory& category)
{
    g_dbus_error_strip_remote_error(error);
    qCWarning(category, "NetworkManager: %s (%s, code %d)", error->message,
              g_quark_to_string(error->domain), error->code);
    // The text is copied here, before the error that owns it is freed.
    TunnelError failure{QString::fromUtf8(error->message)};
    g_error_free(error);
    return failure;
}

bool needed(NMConnection* settings, NMRemoteConnection* current)
{
    if (nm_remote_connection_get_unsaved(current))
        return true;
    // Fills in what a complete connection needs, in the caller's own object, so that such defaults
    // do not count as differences below.
    nm_connection_normalize(settings, nullptr, nullptr, nullptr);
    // A connection that differs only in its secrets or timestamp therefore counts as unchanged.
    const auto flags = NMSettingCompareFlags(NM_SETTING_COMPARE_FLAG_IGNORE_TIMESTAMP |
                                             NM_SETTING_COMPARE_FLAG_IGNORE_SECRETS);
    return !nm_connection_compare(settings, NM_CONNECTION(current), flags);
}

QCoro::Task<GOwned<GError>> write(NMRemoteConnection* target, NMConnection* settings,
                                  GCancellable* cancellable)
{
    // The new variant starts with a floating reference; sinking it makes wire the owner, which
    // keeps it alive across the suspension.
    const GOwned<GVariant> wire(
        g_variant_ref_sink(nm_connection_to_dbus(settings, NM_CONNECTION_SERIALIZE_ALL)));
    const GOwned<GAsyncResult> done =
        co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
            nm_remote_connection_update2(target, wire.get(), NM_SETTINGS_UPDATE2_FLAG_TO_DISK,
                                         nullptr, cancellable, ready, data);
        });
    GError* error = nullptr;
    const GOwned<GVariant> result(nm_remote_connection_update2_finish(target, done.get(), &error));
    co_return GOwned<GError>(result ? nullptr : error);
}

QCoro::Task<GOwned<NMRemoteConnection>> add(NMClient* client, NMConnection* settings,
                                            GCancellable* cancellable, GError** error)
{
    const GOwned<GAsyncResult> done =
        co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
            nm_client_add_connection_async(client, settings, TRUE, cancellable, ready, data);
        });
    co_return GOwned<NMRemoteConnection>(
        nm_client_add_connection_finish(client, done.get(), error));
}

} // namespace kelvra::NMConnectionUpdate
