/*
 * Keeps one NetworkManager VPN profile and its running activation in view through libnm, and turns
 * what happens to them into a status and failure signals. Changes flow one way: findConnection
 * picks the profile, watchActiveConnection picks its activation, and refreshStatus derives the
 * status and announces it when it differs. The coroutines that load, save and start first wait for
 * the client, which is created on demand. The manager holds its own reference on the client, the
 * profile and the activation, and libnm's callbacks carry a plain pointer to the manager, so
 * handlers are disconnected before those references are dropped.
 */
#include "nm_vpn_manager.h"

#include "libnm.h"
#include "nm_vpn_profile.h"
#include "nm_vpn_state.h"

#include <QCoroSignal>

namespace kelvra {

namespace {

// NetworkManager's message as it wrote it, without D-Bus's error name in front; frees the error.
VPNError errorFrom(GError* error)
{
    g_dbus_error_strip_remote_error(error);
    VPNError failure{QString::fromUtf8(error->message)};
    g_error_free(error);
    return failure;
}

// The profile and its activation are different objects, so they are matched by UUID. g_strcmp0
// accepts null, and a UUID missing on one side only counts as different.
bool sameConnection(NMActiveConnection* active, NMRemoteConnection* connection)
{
    return g_strcmp0(nm_active_connection_get_uuid(active),
                     nm_connection_get_uuid(NM_CONNECTION(connection))) == 0;
}

} // namespace

// GLib calls plain functions, so these pass each event on to the manager that was registered as
// the user data.
struct ManagerCallbacks
{
    static NMVPNManager* self(gpointer data) { return static_cast<NMVPNManager*>(data); }

    static void clientReady(GObject*, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        NMClient* client = nm_client_new_finish(result, &error);
        // This has to come before data is used: the destructor cancels the call, and data then
        // points to a destroyed manager.
        if (!client && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_error_free(error); // the manager is gone
            return;
        }
        NMVPNManager* manager = self(data);
        manager->m_initializing = false;
        if (client)
            manager->adoptClient(client);
        else
            manager->m_clientError = errorFrom(error);
        // Emitted last, because the coroutines waiting in ensureClient read m_client and
        // m_clientError as soon as they resume.
        Q_EMIT manager->clientInitialized();
    }

    static void connectionsChanged(NMClient*, GObject*, gpointer data)
    {
        self(data)->findConnection();
    }

    static void activeConnectionsChanged(NMClient*, NMActiveConnection*, gpointer data)
    {
        self(data)->watchActiveConnection();
    }

    static void propertyChanged(GObject*, GParamSpec*, gpointer data)
    {
        self(data)->refreshStatus();
    }

    static void vpnStateChanged(NMVpnConnection*, guint state, guint reason, gpointer data)
    {
        self(data)->vpnStateChanged(state, reason);
    }

    static void pluginFailed(GDBusConnection*, const char*, const char*, const char*, const char*,
                             GVariant* parameters, gpointer data)
    {
        // g_variant_get requires a value that matches its format string, so a signal with other
        // parameters is ignored.
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) {
            guint32 failure = 0;
            g_variant_get(parameters, "(u)", &failure);
            // Kept until vpnStateChanged reports the failure; startVPNTunnel clears it before the
            // next attempt.
            self(data)->m_pluginFailure = failure;
        }
    }
};

NMVPNManager::NMVPNManager(QObject* parent)
    : VPNManager(parent)
    , m_cancellable(g_cancellable_new())
{}

NMVPNManager::~NMVPNManager()
{
    // Cancelling makes a client creation still under way end in clientReady's cancelled branch,
    // which leaves this object alone.
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    if (m_active) {
        g_signal_handlers_disconnect_by_data(m_active, this);
        g_object_unref(m_active);
    }
    if (m_connection)
        g_object_unref(m_connection);
    if (m_client) {
        // Unsubscribing needs the client's bus connection, so it happens before the client is
        // released.
        if (m_pluginSignal)
            g_dbus_connection_signal_unsubscribe(nm_client_get_dbus_connection(m_client),
                                                 m_pluginSignal);
        g_signal_handlers_disconnect_by_data(m_client, this);
        g_object_unref(m_client);
    }
}

void NMVPNManager::adoptClient(NMClient* client)
{
    // Takes over the reference that nm_client_new_finish returned; the destructor releases it.
    m_client = client;
    g_signal_connect(client, NM_CLIENT_CONNECTION_ADDED,
                     G_CALLBACK(ManagerCallbacks::connectionsChanged), this);
    g_signal_connect(client, NM_CLIENT_CONNECTION_REMOVED,
                     G_CALLBACK(ManagerCallbacks::connectionsChanged), this);
    g_signal_connect(client, NM_CLIENT_ACTIVE_CONNECTION_ADDED,
                     G_CALLBACK(ManagerCallbacks::activeConnectionsChanged), this);
    g_signal_connect(client, NM_CLIENT_ACTIVE_CONNECTION_REMOVED,
                     G_CALLBACK(ManagerCallbacks::activeConnectionsChanged), this);
    // The plugin says why it gave up before NetworkManager reports the failure, often with
    // more detail than NetworkManager passes on.
    m_pluginSignal = g_dbus_connection_signal_subscribe(
        nm_client_get_dbus_connection(client), NMVpnProfile::serviceType,
        "org.freedesktop.NetworkManager.VPN.Plugin", "Failure",
        "/org/freedesktop/NetworkManager/VPN/Plugin", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        ManagerCallbacks::pluginFailed, this, nullptr);
    // The signals tell only of later changes, so a profile that already exists is looked up once
    // here.
    findConnection();
}

// Callers that arrive during an attempt share it: m_initializing keeps a second one from starting,
// and all of them wait for the same signal. After a failure m_client is still null, so the next
// call tries again.
QCoro::Task<VPNCompletion> NMVPNManager::ensureClient()
{
    if (m_client)
        co_return std::nullopt;
    // NetworkManager asks for the password as soon as a tunnel starts, so the agent is there
    // from the first call on.
    if (!m_agent)
        m_agent = std::make_unique<NMSecretAgent>();
    if (!m_initializing) {
        m_initializing = true;
        m_clientError.reset();
        nm_client_new_async(m_cancellable, ManagerCallbacks::clientReady, this);
    }
    // GIO delivers the result from the main loop, not from inside the call above, so the signal
    // cannot come before this wait begins.
    co_await qCoro(this, &NMVPNManager::clientInitialized);
    if (m_client)
        co_return std::nullopt;
    co_return m_clientError.value_or(VPNError{tr("NetworkManager could not be reached.")});
}

QCoro::Task<VPNCompletion> NMVPNManager::reachNetworkManager()
{
    if (auto failure = co_await ensureClient())
        co_return failure;
    if (auto failure = co_await checkRunning())
        co_return failure;
    findConnection();
    co_return std::nullopt;
}

QCoro::Task<VPNCompletion> NMVPNManager::checkRunning()
{
    // This is the client's own view of the daemon and costs no round trip.
    if (nm_client_get_nm_running(m_client))
        co_return std::nullopt;
    // Ask NetworkManager itself, so that the message is the system's own (on most systems the
    // call also starts it).
    GOwned<GDBusConnection> bus(
        G_DBUS_CONNECTION(g_object_ref(nm_client_get_dbus_connection(m_client))));
    const GOwned<GAsyncResult> done =
        co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
            g_dbus_connection_call(bus.get(), NM_DBUS_SERVICE, NM_DBUS_PATH,
                                   "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", NM_DBUS_INTERFACE, "Version"), nullptr,
                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, ready, data);
        });
    GError* error = nullptr;
    // Only whether the call succeeded matters; the version it returns is dropped.
    GVariant* reply = g_dbus_connection_call_finish(bus.get(), done.get(), &error);
    if (!reply)
        co_return errorFrom(error);
    g_variant_unref(reply);
    // The daemon may have been started by this very call and have answered before the client
    // noticed it, hence the request to try again.
    if (nm_client_get_nm_running(m_client))
        co_return std::nullopt;
    co_return VPNError{tr("NetworkManager is starting. Try again in a moment.")};
}

QCoro::Task<VPNCompletion> NMVPNManager::loadFromPreferences()
{
    if (auto failure = co_await reachNetworkManager())
        co_return failure;
    if (m_connection) {
        NMConnection* connection = NM_CONNECTION(m_connection);
        setProtocolConfiguration(NMVpnProfile::protocolOf(connection));
        setLocalizedDescription(QString::fromUtf8(nm_connection_get_id(connection)));
        setEnabled(NMVpnProfile::isEnabled(connection));
    } else {
        // A missing profile is not an error: the fields are cleared and the load succeeds.
        setProtocolConfiguration(std::nullopt);
        setLocalizedDescription(QString());
        setEnabled(false);
    }
    co_return std::nullopt;
}

// Updates the existing profile in place, or adds a new one when there is none. The fields set on
// the manager are the source, and NetworkManager is asked to write the result to disk in both
// cases.
QCoro::Task<VPNCompletion> NMVPNManager::saveToPreferences()
{
    if (auto failure = co_await ensureClient())
        co_return failure;
    const std::optional<VPNProtocolIKEv2> protocol = protocolConfiguration();
    if (!protocol)
        co_return VPNError{tr("There is no VPN configuration to save.")};
    // Looks again first, so that a profile already there is updated and not joined by a second
    // one.
    findConnection();
    const QString owner = QString::fromUtf8(g_get_user_name());
    GError* error = nullptr;

    if (m_connection) {
        // An own reference, because a signal may make findConnection replace m_connection while
        // this coroutine is suspended.
        const GOwned<NMRemoteConnection> target(NM_REMOTE_CONNECTION(g_object_ref(m_connection)));
        // The profile keeps its UUID, by which sameConnection recognises a tunnel that is already
        // running.
        const QString uuid = QString::fromUtf8(nm_connection_get_uuid(NM_CONNECTION(target.get())));
        const GOwned<NMConnection> settings = NMVpnProfile::connectionFor(
            *protocol, localizedDescription(), isEnabled(), uuid, owner);
        // nm_connection_to_dbus returns a floating reference; sinking it gives the owner a real
        // one to release.
        const GOwned<GVariant> wire(
            g_variant_ref_sink(nm_connection_to_dbus(settings.get(), NM_CONNECTION_SERIALIZE_ALL)));
        const GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready,
                                                                  gpointer data) {
            nm_remote_connection_update2(target.get(), wire.get(), NM_SETTINGS_UPDATE2_FLAG_TO_DISK,
                                         nullptr, nullptr, ready, data);
        });
        GVariant* result = nm_remote_connection_update2_finish(target.get(), done.get(), &error);
        if (!result)
            co_return errorFrom(error);
        g_variant_unref(result);
    } else {
        const GOwned<NMConnection> settings = NMVpnProfile::connectionFor(
            *protocol, localizedDescription(), isEnabled(), QString(), owner);
        const GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready,
                                                                  gpointer data) {
            nm_client_add_connection_async(m_client, settings.get(), TRUE, nullptr, ready, data);
        });
        NMRemoteConnection* added = nm_client_add_connection_finish(m_client, done.get(), &error);
        if (!added)
            co_return errorFrom(error);
        // setConnection takes a reference of its own, so the one returned by the finish call is
        // released right after. If the added signal already brought in the same object,
        // setConnection does nothing.
        setConnection(added);
        g_object_unref(added);
    }
    // Also refreshes the status: after a first save it goes from invalid to disconnected.
    watchActiveConnection();
    co_return std::nullopt;
}

// Success means that NetworkManager accepted the activation, not that the tunnel is up; the rest
// arrives through statusDidChange and tunnelDidFail. m_agent is set by the time it is awaited,
// since ensureClient makes it before asking for a client.
QCoro::Task<VPNCompletion> NMVPNManager::startVPNTunnel()
{
    if (auto failure = co_await reachNetworkManager())
        co_return failure;
    if (!m_connection)
        co_return VPNError{tr("The VPN configuration is not saved in NetworkManager.")};
    // NetworkManager asks for the password as soon as the tunnel starts.
    co_await m_agent->ready();

    const GOwned<NMRemoteConnection> target(NM_REMOTE_CONNECTION(g_object_ref(m_connection)));
    NMActiveConnection* base = baseConnection();
    // Copied, because the base connection is only borrowed from the client. An empty path is
    // passed on as null, which names no base connection.
    const QByteArray basePath =
        base ? QByteArray(nm_object_get_path(NM_OBJECT(base))) : QByteArray();
    // Without this, a failure of the new tunnel could be explained with the plugin's code from an
    // earlier one.
    m_pluginFailure.reset();
    const GOwned<GAsyncResult> done =
        co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
            nm_client_activate_connection_async(m_client, NM_CONNECTION(target.get()), nullptr,
                                                basePath.isEmpty() ? nullptr : basePath.constData(),
                                                nullptr, ready, data);
        });
    GError* error = nullptr;
    NMActiveConnection* active = nm_client_activate_connection_finish(m_client, done.get(), &error);
    if (!active)
        co_return errorFrom(error);
    // Not needed any longer: watchActiveConnection finds the activation in the client's list and
    // takes its own reference.
    g_object_unref(active);
    watchActiveConnection();
    co_return std::nullopt;
}

// Does not wait and gets no result back; the end of the tunnel shows through the watched
// activation's signals. Without an activation it does nothing.
void NMVPNManager::stopVPNTunnel()
{
    if (m_client && m_active)
        nm_client_deactivate_connection_async(m_client, m_active, nullptr, nullptr, nullptr);
}

// The first profile that isOurs accepts wins. When none is left, the null result drops the old
// profile and its activation, and the status becomes invalid.
void NMVPNManager::findConnection()
{
    NMRemoteConnection* found = nullptr;
    if (m_client) {
        const GPtrArray* connections = nm_client_get_connections(m_client);
        for (guint i = 0; i < connections->len && !found; ++i) {
            auto* connection = NM_REMOTE_CONNECTION(connections->pdata[i]);
            if (NMVpnProfile::isOurs(NM_CONNECTION(connection)))
                found = connection;
        }
    }
    setConnection(found);
    watchActiveConnection();
}

void NMVPNManager::setConnection(NMRemoteConnection* connection)
{
    if (connection == m_connection)
        return;
    // The new reference is taken before the old one is given up; null simply clears the profile.
    if (connection)
        g_object_ref(connection);
    if (m_connection)
        g_object_unref(m_connection);
    m_connection = connection;
}

void NMVPNManager::watchActiveConnection()
{
    NMActiveConnection* found = nullptr;
    if (m_client && m_connection) {
        const GPtrArray* actives = nm_client_get_active_connections(m_client);
        for (guint i = 0; i < actives->len; ++i) {
            auto* active = NM_ACTIVE_CONNECTION(actives->pdata[i]);
            if (!sameConnection(active, m_connection))
                continue;
            // While a new activation replaces an old one, the new one counts.
            found = active;
            // With an old activation deactivating (3) and a new one activating (1), the loop
            // passes the old one and stops at the new. If only the old one is listed, it stays the
            // result until it leaves the list.
            if (nm_active_connection_get_state(active) < NM_ACTIVE_CONNECTION_STATE_DEACTIVATING)
                break;
        }
    }
    // Handlers are connected only when the activation changes; connecting them again to the same
    // object would run each callback twice.
    if (found != m_active) {
        if (m_active) {
            g_signal_handlers_disconnect_by_data(m_active, this);
            g_object_unref(m_active);
        }
        m_active = found ? NM_ACTIVE_CONNECTION(g_object_ref(found)) : nullptr;
        if (m_active) {
            g_signal_connect(m_active, "notify::" NM_ACTIVE_CONNECTION_STATE,
                             G_CALLBACK(ManagerCallbacks::propertyChanged), this);
            // The VPN state and its signal exist only on libnm's VPN type, not on a plain active
            // connection.
            if (NM_IS_VPN_CONNECTION(m_active)) {
                g_signal_connect(m_active, "notify::" NM_VPN_CONNECTION_VPN_STATE,
                                 G_CALLBACK(ManagerCallbacks::propertyChanged), this);
                g_signal_connect(m_active, "vpn-state-changed",
                                 G_CALLBACK(ManagerCallbacks::vpnStateChanged), this);
            }
        }
    }
    // Runs even when the activation is the same, since the profile itself may have appeared or
    // gone.
    refreshStatus();
}

void NMVPNManager::refreshStatus()
{
    VPNStatus status = VPNStatus::invalid;
    if (m_connection && !m_active) {
        status = VPNStatus::disconnected;
    } else if (m_connection) {
        const unsigned vpnState = NM_IS_VPN_CONNECTION(m_active)
                                      ? nm_vpn_connection_get_vpn_state(NM_VPN_CONNECTION(m_active))
                                      : NM_VPN_CONNECTION_STATE_UNKNOWN;
        status = NMVpnState::statusOf(nm_active_connection_get_state(m_active), vpnState);
    }
    if (status == m_status)
        return;
    // Stored before the signal, so that a listener causing another refresh does not set off the
    // same announcement again.
    m_status = status;
    Q_EMIT statusDidChange();
}

void NMVPNManager::vpnStateChanged(unsigned state, unsigned reason)
{
    // A tunnel that ends for another reason than someone taking it down failed too: the
    // network under it went away, or its profile or the plugin did.
    const bool takenDown = reason == NM_VPN_CONNECTION_STATE_REASON_USER_DISCONNECTED ||
                           reason == NM_VPN_CONNECTION_STATE_REASON_NONE ||
                           reason == NM_VPN_CONNECTION_STATE_REASON_UNKNOWN;
    // FAILED counts whatever its reason. DISCONNECTED with USER_DISCONNECTED is a normal end,
    // while DISCONNECTED with DEVICE_DISCONNECTED is reported as a failure.
    if (state == NM_VPN_CONNECTION_STATE_FAILED ||
        (state == NM_VPN_CONNECTION_STATE_DISCONNECTED && !takenDown))
        Q_EMIT tunnelDidFail(NMVpnState::failureReason(reason, m_pluginFailure));
    // Stays silent when a property notification has already brought the status up to date.
    refreshStatus();
}

// Needs m_client to be set. The result is borrowed from the client, and may be null.
NMActiveConnection* NMVPNManager::baseConnection() const
{
    // NetworkManager runs a VPN over another active connection: the one with the default route,
    // else, on a machine without one, the first connection that is up.
    NMActiveConnection* primary = nm_client_get_primary_connection(m_client);
    // The default route may itself run through a VPN, which is no base for this one.
    if (primary && !nm_active_connection_get_vpn(primary))
        return primary;
    const GPtrArray* actives = nm_client_get_active_connections(m_client);
    for (guint i = 0; i < actives->len; ++i) {
        auto* active = NM_ACTIVE_CONNECTION(actives->pdata[i]);
        // Connections still coming up or going down are passed over.
        if (!nm_active_connection_get_vpn(active) &&
            nm_active_connection_get_state(active) == NM_ACTIVE_CONNECTION_STATE_ACTIVATED)
            return active;
    }
    return nullptr;
}

} // namespace kelvra
