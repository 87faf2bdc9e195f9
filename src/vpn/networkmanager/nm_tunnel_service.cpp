/*
 * Keeps one marked VPN connection in NetworkManager through libnm, starts and stops it, and turns
 * what NetworkManager and the strongSwan plugin report into tunnel states and end reasons.
 * Requests first make the client; its signals then pass through ServiceCallbacks to
 * findConnection, watchActiveConnection, setActive and refreshState, which settle the connection,
 * its activation and the state in that order. m_activation holds what is known of the current
 * activation, and its ended flag keeps a second end from being reported. A coroutine that resumes
 * checks its lifetime guard, or the failure a guarded callee returned, before it touches members,
 * because the service may be gone by then. An empty TunnelCompletion means success.
 */
#include "nm_tunnel_service.h"

#include "libnm.h"
#include "nm_connection_update.h"
#include "nm_logging.h"
#include "nm_traffic_block.h"
#include "nm_vpn_profile.h"
#include "nm_vpn_state.h"
#include "route_table.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <QCoroFuture>
#include <QCoroTimer>

#include <chrono>

namespace kelvra {

namespace {

// Callers do not use or free error after this call; an error held in a GOwned is released into it
// first.
TunnelError errorFrom(GError* error)
{
    return NMConnectionUpdate::errorFrom(error, lcVpnNm());
}

// Compares UUIDs, because an activation and a saved connection are different libnm objects.
// g_strcmp0 accepts null, so an activation without a UUID simply does not match a connection that
// has one.
bool sameConnection(NMActiveConnection* active, NMRemoteConnection* connection)
{
    return g_strcmp0(nm_active_connection_get_uuid(active),
                     nm_connection_get_uuid(NM_CONNECTION(connection))) == 0;
}

// A readable first sentence before the system's own words.
TunnelError explained(const QString& sentence, GError* error)
{
    const TunnelError detail = errorFrom(error);
    return TunnelError{sentence + u' ' + detail.message};
}

// Reasons with which NetworkManager ends a tunnel that someone took down.
bool takenDown(unsigned reason)
{
    // Asked for the disconnected state alone. There, a missing or unknown reason counts as an
    // ordinary end; with the failed state the same two values mean that the plugin's reason is
    // still wanted, see activationFailed.
    return reason == NM_VPN_CONNECTION_STATE_REASON_USER_DISCONNECTED ||
           reason == NM_VPN_CONNECTION_STATE_REASON_NONE ||
           reason == NM_VPN_CONNECTION_STATE_REASON_UNKNOWN;
}

// How much a plugin failure says about why a connect failed: the plugin reports a generic
// failure of the connect too, before or after the one that explains it.
int weight(unsigned pluginFailure)
{
    // pluginFailed keeps the heavier report. With a generic connect failure (1) and a login
    // failure (3), the login failure remains whichever comes first. A code not listed weighs 0 and
    // gives way to a listed one.
    switch (pluginFailure) {
    case NM_VPN_PLUGIN_FAILURE_LOGIN_FAILED:
        return 3;
    case NM_VPN_PLUGIN_FAILURE_BAD_IP_CONFIG:
        return 2;
    case NM_VPN_PLUGIN_FAILURE_CONNECT_FAILED:
        return 1;
    default:
        return 0;
    }
}

// How long a failure that NetworkManager does not explain waits for the plugin's reason.
constexpr std::chrono::milliseconds pluginReasonWait{500};

// A plugin that NetworkManager finds in the wrong state right after a restart of either is
// ready again a moment later.
constexpr std::chrono::milliseconds pluginRetryPause{150};
// Measured from the moment start() asks for the activation: a failure after 1999 ms may still be
// retried, one after 2000 ms is not.
constexpr std::chrono::seconds pluginRetryWindow{2};

// Where to ask whether the tunnel's far side still answers: the first DNS server the server
// pushed, else the first host of the first route into the tunnel.
std::optional<QHostAddress> probeTarget(NMActiveConnection* active)
{
    // The probe works with IPv4 alone, so a tunnel without an IPv4 configuration has no target.
    NMIPConfig* config = nm_active_connection_get_ip4_config(active);
    if (!config)
        return std::nullopt;
    if (const char* const* servers = nm_ip_config_get_nameservers(config); servers) {
        for (; *servers; ++servers) {
            const QHostAddress server(QString::fromUtf8(*servers));
            // Skips IPv6 servers, and also text that does not parse, since QHostAddress then has
            // no IPv4 protocol either.
            if (server.protocol() == QAbstractSocket::IPv4Protocol)
                return server;
        }
    }
    const GPtrArray* routes = nm_ip_config_get_routes(config);
    for (guint i = 0; routes && i < routes->len; ++i) {
        auto* route = static_cast<NMIPRoute*>(routes->pdata[i]);
        const QHostAddress network(QString::fromUtf8(nm_ip_route_get_dest(route)));
        const guint prefix = nm_ip_route_get_prefix(route);
        if (network.protocol() == QAbstractSocket::IPv4Protocol && prefix > 0 && prefix < 31)
            return QHostAddress(network.toIPv4Address() + 1);
    }
    return std::nullopt;
}

// The service's calls end this way once it is gone.
TunnelError gone()
{
    // A free function has no tr() of its own, so the translation context is spelled out to match
    // that of the class.
    return TunnelError{QCoreApplication::translate("kelvra::NMTunnelService",
                                                   "The request to NetworkManager was cancelled.")};
}

} // namespace

// Plain functions with the signatures that GLib expects. The user data is the service itself,
// which holds because the destructor takes back these registrations before the object goes.
struct ServiceCallbacks
{
    static NMTunnelService* self(gpointer data) { return static_cast<NMTunnelService*>(data); }

    static void connectionsChanged(NMClient*, GObject*, gpointer data)
    {
        self(data)->findConnection();
    }

    static void connectionRemoved(NMClient* client, NMRemoteConnection* removed, gpointer data)
    {
        NMTunnelService* service = self(data);
        // Removed by someone else while NetworkManager runs on: not a restart of NetworkManager.
        if (removed == service->m_connection.get() && nm_client_get_nm_running(client))
            service->connectionRemovedElsewhere();
        // Comes after the report above, which still needs m_connection and m_active: this call
        // replaces the first and, through setActive, drops the second.
        service->findConnection();
    }

    // Serves both the added and the removed signal; the list of activations is searched afresh, so
    // it does not matter which one changed.
    static void activeConnectionsChanged(NMClient*, NMActiveConnection*, gpointer data)
    {
        self(data)->watchActiveConnection();
    }

    static void propertyChanged(GObject*, GParamSpec*, gpointer data)
    {
        self(data)->refreshState();
    }

    static void runningChanged(GObject*, GParamSpec*, gpointer data)
    {
        self(data)->runningChanged();
    }

    static void networkStateChanged(GObject*, GParamSpec*, gpointer data)
    {
        self(data)->networkStateChanged();
    }

    // Unlike the property notifications, this signal brings the reason along, so the ends of a
    // tunnel are judged here and not in refreshState.
    static void vpnStateChanged(NMVpnConnection*, guint state, guint reason, gpointer data)
    {
        self(data)->vpnStateChanged(state, reason);
    }

    static void pluginFailed(GDBusConnection*, const char*, const char*, const char*, const char*,
                             GVariant* parameters, gpointer data)
    {
        // g_variant_get needs a value of exactly the type its format string names, so a signal
        // with other arguments is ignored.
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) {
            guint32 failure = 0;
            g_variant_get(parameters, "(u)", &failure);
            qCInfo(lcVpnNm, "The strongSwan plugin reports failure %s.",
                   qUtf8Printable(NMVPNState::pluginFailureName(failure)));
            self(data)->pluginFailed(failure);
        }
    }
};

// Does not contact NetworkManager yet. The lookup is kept until ensureClient hands it to the
// secret agent, and the record of the saved connection is read so that findConnection can look for
// its UUID first.
NMTunnelService::NMTunnelService(NMSecretAgent::PasswordLookup lookup, QObject* parent)
    : TunnelService(parent)
    , m_lookup(std::move(lookup))
    , m_saved(NMSavedConnection::load())
{}

NMTunnelService::~NMTunnelService()
{
    // Deletes the probe at once. stopWatchingLiveness, which setActive would reach, leaves the
    // deletion to the event loop.
    m_probe.reset();
    // libnm's objects may outlive the service: nothing of theirs may call it any more.
    setActive(nullptr);
    // The bus subscription is undone by its id and the client's handlers by their user data; those
    // of the activation went with setActive above.
    if (m_client) {
        if (m_pluginSignal)
            g_dbus_connection_signal_unsubscribe(nm_client_get_dbus_connection(m_client.get()),
                                                 m_pluginSignal);
        g_signal_handlers_disconnect_by_data(m_client.get(), this);
    }
}

// Called once, with the client ensureClient has just made. The handlers are connected before the
// first search, so later changes are reported by signal.
void NMTunnelService::adoptClient(GOwned<NMClient> client)
{
    m_client = std::move(client);
    NMClient* adopted = m_client.get();
    qCInfo(lcVpnNm, "Reached NetworkManager %s on the system bus (%s).",
           nm_client_get_version(adopted) ? nm_client_get_version(adopted) : "(version unknown)",
           nm_client_get_nm_running(adopted) ? "running" : "not running");
    g_signal_connect(adopted, NM_CLIENT_CONNECTION_ADDED,
                     G_CALLBACK(ServiceCallbacks::connectionsChanged), this);
    g_signal_connect(adopted, NM_CLIENT_CONNECTION_REMOVED,
                     G_CALLBACK(ServiceCallbacks::connectionRemoved), this);
    g_signal_connect(adopted, NM_CLIENT_ACTIVE_CONNECTION_ADDED,
                     G_CALLBACK(ServiceCallbacks::activeConnectionsChanged), this);
    g_signal_connect(adopted, NM_CLIENT_ACTIVE_CONNECTION_REMOVED,
                     G_CALLBACK(ServiceCallbacks::activeConnectionsChanged), this);
    g_signal_connect(adopted, "notify::" NM_CLIENT_NM_RUNNING,
                     G_CALLBACK(ServiceCallbacks::runningChanged), this);
    g_signal_connect(adopted, "notify::" NM_CLIENT_STATE,
                     G_CALLBACK(ServiceCallbacks::networkStateChanged), this);
    // Taken as the starting point without a signal: a network that is up from the beginning has
    // not returned.
    m_networkUp = nm_client_get_state(adopted) >= NM_STATE_CONNECTED_LOCAL;
    setServiceRunning(nm_client_get_nm_running(adopted));
    // The plugin says why it gave up before NetworkManager reports the failure, often with
    // more detail than NetworkManager passes on.
    m_pluginSignal = g_dbus_connection_signal_subscribe(
        nm_client_get_dbus_connection(adopted), NMVPNProfile::serviceType,
        "org.freedesktop.NetworkManager.VPN.Plugin", "Failure",
        "/org/freedesktop/NetworkManager/VPN/Plugin", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        ServiceCallbacks::pluginFailed, this, nullptr);
    // Connections that the client holds already bring no added signal to handlers connected just
    // now, so they are looked up here.
    findConnection();
}

void NMTunnelService::runningChanged()
{
    const bool running = nm_client_get_nm_running(m_client.get());
    if (running)
        qCInfo(lcVpnNm, "NetworkManager is running again.");
    else
        qCWarning(lcVpnNm, "NetworkManager is gone from the system bus; the strongSwan plugin "
                           "and its tunnel may live on without it.");
    setServiceRunning(running);
}

void NMTunnelService::networkStateChanged()
{
    const NMState state = nm_client_get_state(m_client.get());
    // The connected states are ordered, local 50, site 60 and global 70, and all three count as
    // up. A move from 70 to 60 therefore changes nothing here, while one from 40 to 50 emits
    // networkReturned.
    const bool up = state >= NM_STATE_CONNECTED_LOCAL;
    if (up == m_networkUp)
        return;
    m_networkUp = up;
    qCInfo(lcVpnNm, "The network is %s (NetworkManager state %u).", up ? "up" : "down",
           unsigned(state));
    if (up)
        Q_EMIT networkReturned();
}

// Makes the client once and shares the attempt: callers that arrive while it runs wait for its
// result. After a failed attempt m_client stays empty, so the next call tries again.
QCoro::Task<TunnelCompletion> NMTunnelService::ensureClient()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    if (m_client)
        co_return std::nullopt;
    // NetworkManager asks for the password as soon as a tunnel starts, so the agent is there
    // from the first call on.
    if (!m_agent) {
        // The lookup is moved away, which works because the agent, once made, stays and this
        // branch is not taken again.
        m_agent = std::make_unique<NMSecretAgent>(std::move(m_lookup));
        m_agent->setSavedConnection(m_saved);
    }
    if (m_initializing) {
        co_await m_clientWaiters;
        if (!alive)
            co_return gone();
    } else {
        m_initializing = true;
        // Forgets the error of an earlier attempt, so that waiters do not read an old one.
        m_clientError.reset();
        const GOwned<GAsyncResult> done =
            co_await GAsyncCall([this](GAsyncReadyCallback ready, gpointer data) {
                nm_client_new_async(m_lifetime.cancellable(), ready, data);
            });
        if (!alive)
            co_return gone();
        m_initializing = false;
        GError* error = nullptr;
        GOwned<NMClient> client(nm_client_new_finish(done.get(), &error));
        if (client)
            adoptClient(std::move(client));
        else
            m_clientError = explained(tr("The system bus cannot be reached."), error);
        // Woken after the outcome is stored, because the waiters read m_client and m_clientError
        // as soon as they go on.
        m_clientWaiters.wake();
    }
    if (m_client)
        co_return std::nullopt;
    co_return m_clientError.value_or(TunnelError{tr("NetworkManager could not be reached.")});
}

// The order matters: checkRunning uses m_client without a test, and the search for the connection
// is worth doing once NetworkManager is known to run. If the service goes during a wait, the
// callee returns a failure and no member is touched here.
QCoro::Task<TunnelCompletion> NMTunnelService::reachNetworkManager()
{
    if (auto failure = co_await ensureClient())
        co_return failure;
    if (auto failure = co_await checkRunning())
        co_return failure;
    findConnection();
    co_return std::nullopt;
}

QCoro::Task<TunnelCompletion> NMTunnelService::checkRunning()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    if (nm_client_get_nm_running(m_client.get()))
        co_return std::nullopt;
    // Ask NetworkManager itself, so that the message is the system's own (on most systems the
    // call also starts it).
    const GOwned<GDBusConnection> bus(
        G_DBUS_CONNECTION(g_object_ref(nm_client_get_dbus_connection(m_client.get()))));
    // bus holds its own reference, so the connection lives through the wait even if the client
    // goes. The lambda may capture by reference because the locals stay in the coroutine's frame.
    const GOwned<GAsyncResult> done =
        co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
            g_dbus_connection_call(
                bus.get(), NM_DBUS_SERVICE, NM_DBUS_PATH, "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", NM_DBUS_INTERFACE, "Version"), nullptr,
                G_DBUS_CALL_FLAGS_NONE, -1, m_lifetime.cancellable(), ready, data);
        });
    if (!alive)
        co_return gone();
    GError* error = nullptr;
    const GOwned<GVariant> reply(g_dbus_connection_call_finish(bus.get(), done.get(), &error));
    if (!reply)
        co_return explained(tr("NetworkManager is not running."), error);
    // NetworkManager has answered, but libnm may not have noticed it yet. The other calls rely on
    // libnm's view, so the caller is told to try again instead of going on.
    if (nm_client_get_nm_running(m_client.get()))
        co_return std::nullopt;
    qCInfo(lcVpnNm, "NetworkManager answers but is still starting.");
    co_return TunnelError{tr("NetworkManager is starting. Try again in a moment.")};
}

// Having no saved connection is no failure: the profile is then empty and the call succeeds.
// Callers tell the two apart by the profile.
QCoro::Task<TunnelCompletion> NMTunnelService::load()
{
    if (auto failure = co_await reachNetworkManager())
        co_return failure;
    if (m_connection)
        m_profile = NMVPNProfile::profileOf(NM_CONNECTION(m_connection.get()));
    else
        m_profile.reset();
    co_return std::nullopt;
}

// Takes the profile by value: the copy lives in this coroutine's frame, and write() refers to it
// across its own waits.
QCoro::Task<TunnelCompletion> NMTunnelService::save(TunnelProfile profile)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // One save at a time: a second one waits, then updates the connection the first one made.
    while (m_saving) {
        // Checked again after waking, as another waiter may have gone first. With saves A, B and
        // C, the end of A lets B set m_saving, and C then has to wait for B.
        co_await m_saveWaiters;
        if (!alive)
            co_return gone();
    }
    m_saving = true;
    const TunnelCompletion saved = co_await write(profile);
    if (!alive)
        co_return gone();
    // Reached after a failed write too, because the failure comes back as a value; otherwise one
    // failed save would hold up the later ones.
    m_saving = false;
    m_saveWaiters.wake();
    co_return saved;
}

// libnm would not take a value of the profile: such a connection lacks it and is not saved.
TunnelError NMTunnelService::refusedProfile(const QString& why)
{
    qCWarning(lcVpnNm, "libnm refused a value of the profile: %s", qUtf8Printable(why));
    return TunnelError{tr("NetworkManager refused a value of the VPN profile: %1").arg(why)};
}

// Updates the connection if there is one, else adds it, then reads the profile back and records
// the connection for the agent. To be called from save(), which admits one write at a time and
// keeps the profile alive.
QCoro::Task<TunnelCompletion> NMTunnelService::write(const TunnelProfile& profile)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    if (auto failure = co_await ensureClient())
        co_return failure;
    findConnection();
    const QString owner = QString::fromUtf8(g_get_user_name());
    GError* error = nullptr;

    if (m_connection) {
        // Our own reference: a signal may change m_connection during the wait, and the update must
        // stay with the object it began with.
        const GOwned<NMRemoteConnection> target(
            NM_REMOTE_CONNECTION(g_object_ref(m_connection.get())));
        const QString uuid = QString::fromUtf8(nm_connection_get_uuid(NM_CONNECTION(target.get())));
        QString refused;
        const GOwned<NMConnection> settings =
            NMVPNProfile::connectionFor(profile, uuid, owner, &refused);
        if (!refused.isEmpty())
            co_return refusedProfile(refused);
        // An unchanged profile is not written again, but the steps after this branch still run, so
        // a record that could not be stored earlier gets another try.
        if (NMConnectionUpdate::needed(settings.get(), target.get())) {
            GOwned<GError> failure = co_await NMConnectionUpdate::write(
                target.get(), settings.get(), m_lifetime.cancellable());
            if (!alive)
                co_return gone();
            if (failure)
                co_return errorFrom(failure.release());
            qCInfo(lcVpnNm, "Updated connection %s.", qUtf8Printable(uuid));
        }
    } else {
        QString refused;
        const GOwned<NMConnection> settings =
            NMVPNProfile::connectionFor(profile, connectionUuidToBe(), owner, &refused);
        if (!refused.isEmpty())
            co_return refusedProfile(refused);
        const GOwned<NMRemoteConnection> added = co_await NMConnectionUpdate::add(
            m_client.get(), settings.get(), m_lifetime.cancellable(), &error);
        if (!alive) {
            // The error may be set although the service is gone. It is freed here because this
            // path does not pass it to errorFrom; g_clear_error accepts one that is still null.
            g_clear_error(&error);
            co_return gone();
        }
        if (!added)
            co_return errorFrom(error);
        // Set directly, so that the steps below do not depend on whether libnm's added signal has
        // arrived yet.
        m_connection.reset(NM_REMOTE_CONNECTION(g_object_ref(added.get())));
        qCInfo(lcVpnNm, "Added connection %s.", nm_connection_get_uuid(NM_CONNECTION(added.get())));
    }
    m_profile = NMVPNProfile::profileOf(NM_CONNECTION(m_connection.get()));
    // The agent answers only for the connection recorded here.
    const NMSavedConnection saved = NMSavedConnection::of(
        QString::fromUtf8(nm_connection_get_uuid(NM_CONNECTION(m_connection.get()))), profile);
    if (saved != m_saved) {
        if (const std::optional<QString> failure = saved.save()) {
            qCWarning(lcVpnNm, "Connection %s could not be recorded: %s",
                      qUtf8Printable(saved.uuid), qUtf8Printable(*failure));
            co_return TunnelError{
                tr("The VPN connection could not be recorded in the settings: %1").arg(*failure)};
        }
        // Changed in memory after the record is stored. If storing fails, the two still differ and
        // the next save tries again.
        m_saved = saved;
        if (m_agent)
            m_agent->setSavedConnection(m_saved);
    }
    // The connection just written may be active already, for instance when a running tunnel's
    // profile was updated.
    watchActiveConnection();
    co_return std::nullopt;
}

QCoro::Task<TunnelCompletion> NMTunnelService::activate()
{
    return start(true);
}

// Success means that NetworkManager took the request, not that the tunnel is up; that is told
// later by connected() or failed(). mayRetry allows one more activation if the plugin turns out
// not to be ready.
QCoro::Task<TunnelCompletion> NMTunnelService::start(bool mayRetry)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    if (auto failure = co_await reachNetworkManager())
        co_return failure;
    if (!m_connection)
        co_return TunnelError{tr("The VPN configuration is not saved in NetworkManager.")};
    // Started already, by an earlier call or another program: NetworkManager would refuse.
    // One that we gave up on, while NetworkManager has yet to take it down, does not count.
    if (m_active && !m_activation.ended &&
        nm_active_connection_get_state(m_active.get()) < NM_ACTIVE_CONNECTION_STATE_DEACTIVATING) {
        // Counts as success. This covers a tunnel still coming up as well as one that is up, since
        // both states lie below deactivating.
        qCInfo(lcVpnNm, "Connection %s is active already.", qUtf8Printable(connectionUuid()));
        co_return std::nullopt;
    }
    // NetworkManager asks for the password as soon as the tunnel starts: the agent reads it
    // from the keyring meanwhile.
    const GOwned<NMRemoteConnection> target(NM_REMOTE_CONNECTION(g_object_ref(m_connection.get())));
    // Announced before the wait for the registration, so that the agent can use that time. The
    // exits below that give up take it back with an empty path.
    m_agent->expectOwnConnect(nm_object_get_path(NM_OBJECT(target.get())));
    const std::optional<QString> unregistered = co_await m_agent->ensureRegistered();
    if (!alive)
        co_return gone();
    // Waiting gave other programs time to delete or replace the connection, so it must still be
    // the one the agent was told about. If both went wrong, the agent's own reason is the one
    // returned.
    if (unregistered || m_connection != target) {
        m_agent->expectOwnConnect({});
        co_return TunnelError{
            unregistered.value_or(tr("The VPN configuration is not saved in NetworkManager."))};
    }

    NMActiveConnection* base = baseConnection();
    // The path is copied because it has to last over the wait below, while base is a borrowed
    // pointer. An empty path is passed on as null, which leaves the choice to NetworkManager.
    const QByteArray basePath =
        base ? QByteArray(nm_object_get_path(NM_OBJECT(base))) : QByteArray();
    // These values belong to the new attempt and are set before the request: the plugin may report
    // a failure before the answer arrives, and a reason left from the last attempt must not be
    // blamed for this one.
    m_pluginFailure.reset();
    // failureReason compares the counter with this value to tell whether a password was asked for
    // at all during this attempt.
    m_requestsAtStart = m_agent->requestsForOurs();
    m_started.start();
    m_mayRetry = mayRetry;
    qCInfo(lcVpnNm, "Activating connection %s over %s.",
           nm_connection_get_uuid(NM_CONNECTION(target.get())),
           base ? nm_active_connection_get_id(base) : "no other connection");
    const GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready,
                                                              gpointer data) {
        nm_client_activate_connection_async(m_client.get(), NM_CONNECTION(target.get()), nullptr,
                                            basePath.isEmpty() ? nullptr : basePath.constData(),
                                            m_lifetime.cancellable(), ready, data);
    });
    if (!alive)
        co_return gone();
    GError* error = nullptr;
    const GOwned<NMActiveConnection> active(
        nm_client_activate_connection_finish(m_client.get(), done.get(), &error));
    if (!active) {
        m_agent->expectOwnConnect({});
        co_return errorFrom(error);
    }
    // Looks for the new activation at once instead of waiting for its added signal; if that signal
    // comes later, setActive sees the same object and changes nothing.
    watchActiveConnection();
    co_return std::nullopt;
}

QString NMTunnelService::connectionUuid() const
{
    return m_connection
               ? QString::fromUtf8(nm_connection_get_uuid(NM_CONNECTION(m_connection.get())))
               : QString();
}

// The UUID for the connection that write() is about to add: the present connection's, else the
// recorded one, else a new random one. A connection deleted elsewhere and saved again thus gets
// its old UUID back.
QString NMTunnelService::connectionUuidToBe()
{
    if (m_connection)
        return connectionUuid();
    if (m_saved.uuid.isEmpty()) {
        // g_uuid_string_random allocates the text, hence the copy into a QString and the g_free.
        gchar* random = g_uuid_string_random();
        m_saved.uuid = QString::fromUtf8(random);
        g_free(random);
        // Recorded, so that a restart before the connection is added keeps the same one.
        if (const std::optional<QString> failure = m_saved.save())
            qCWarning(lcVpnNm, "The UUID %s of the connection to add could not be recorded: %s",
                      qUtf8Printable(m_saved.uuid), qUtf8Printable(*failure));
        else
            qCInfo(lcVpnNm, "The connection to add gets UUID %s.", qUtf8Printable(m_saved.uuid));
        if (m_agent)
            m_agent->setSavedConnection(m_saved);
    }
    return m_saved.uuid;
}

// Does nothing unless a tunnel is up and has an address to ask, because m_probe exists just then.
void NMTunnelService::checkAlive()
{
    if (m_probe)
        m_probe->probeNow();
}

// Before the first request there is no agent, and so nobody to tell.
void NMTunnelService::passwordWritten(const QString& uuid, const QString& password)
{
    if (m_agent)
        m_agent->keyringWritten(uuid, password);
}

QCoro::Task<bool> NMTunnelService::tunnelLeftOver()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // Reads the routes on a pool thread, to keep the event loop free. The lambda captures nothing
    // of the service, so it can finish after the service is gone.
    const std::optional<QStringList> routes = co_await QtConcurrent::run(
        [] { return RouteTable::destinations(RouteTable::strongSwanTable); });
    // A table that could not be read counts as no tunnel left over; it takes a route actually seen
    // to answer true.
    if (!alive || !routes)
        co_return false;
    if (routes->isEmpty()) {
        qCInfo(lcVpnNm, "Table %u holds no routes: no tunnel is left over.",
               RouteTable::strongSwanTable);
        co_return false;
    }
    qCInfo(lcVpnNm, "Table %u still routes %s: the plugin's tunnel is left over.",
           RouteTable::strongSwanTable, qUtf8Printable(routes->join(u", ")));
    co_return true;
}

// Returns at once and needs no callback: the end shows through the state signals, where
// vpnStateChanged reports it unless the activation has been marked as ended before.
void NMTunnelService::deactivate()
{
    if (m_client && m_active) {
        qCInfo(lcVpnNm, "Deactivating connection %s.",
               nm_active_connection_get_uuid(m_active.get()));
        nm_client_deactivate_connection_async(m_client.get(), m_active.get(),
                                              m_lifetime.cancellable(), nullptr, nullptr);
    }
}

// Sets m_connection to the connection that counts as ours, or to null. It can be called at any
// time, also without a client, and changes nothing when the answer is the same.
void NMTunnelService::findConnection()
{
    // The saved connection first; else the first one with our marker (made before its
    // identity was kept). Further copies with the marker are left alone.
    NMRemoteConnection* found = nullptr;
    if (m_client) {
        const QByteArray saved = m_saved.uuid.toUtf8();
        if (!saved.isEmpty())
            found = nm_client_get_connection_by_uuid(m_client.get(), saved.constData());
        if (found && !NMVPNProfile::isOurs(NM_CONNECTION(found)))
            found = nullptr;
        const GPtrArray* connections = nm_client_get_connections(m_client.get());
        // Runs when the UUID led nowhere or to a connection without our marker, and stops at the
        // first match.
        for (guint i = 0; i < connections->len && !found; ++i) {
            auto* connection = NM_REMOTE_CONNECTION(connections->pdata[i]);
            if (NMVPNProfile::isOurs(NM_CONNECTION(connection)))
                found = connection;
        }
    }
    if (found != m_connection.get()) {
        if (found)
            qCInfo(lcVpnNm, "Our connection is %s.", nm_connection_get_uuid(NM_CONNECTION(found)));
        else
            qCInfo(lcVpnNm, "NetworkManager holds no connection of ours.");
        m_connection.reset(found ? NM_REMOTE_CONNECTION(g_object_ref(found)) : nullptr);
    }
    // Done even when the connection is the same, since its activation may have changed meanwhile.
    watchActiveConnection();
}

void NMTunnelService::connectionRemovedElsewhere()
{
    // m_connection still holds the deleted connection here, which is why its UUID can be logged. A
    // running activation is reported as dropped or failed with the removal as its reason;
    // connectionRemoved() is for the case where no activation was left to end.
    qCWarning(lcVpnNm, "Connection %s was deleted by another program.",
              qUtf8Printable(connectionUuid()));
    // NetworkManager's last word on its activation would be "user disconnected", and the
    // activation is gone with the connection.
    if (m_active && !m_activation.ended)
        endActivation(TunnelReason{TunnelReason::Cause::networkManager,
                                   NM_ACTIVE_CONNECTION_STATE_REASON_CONNECTION_REMOVED,
                                   std::nullopt, QString()});
    else
        Q_EMIT connectionRemoved();
}

void NMTunnelService::watchActiveConnection()
{
    NMActiveConnection* found = nullptr;
    if (m_client && m_connection) {
        const GPtrArray* actives = nm_client_get_active_connections(m_client.get());
        // Goes on past an activation that is going down and stops at the first that is not. With
        // an old one deactivating and a new one activating, the new one is chosen in either order;
        // with none but old ones, the last stays.
        for (guint i = 0; i < actives->len; ++i) {
            auto* active = NM_ACTIVE_CONNECTION(actives->pdata[i]);
            if (!sameConnection(active, m_connection.get()))
                continue;
            // While a new activation replaces an old one, the new one counts.
            found = active;
            if (nm_active_connection_get_state(active) < NM_ACTIVE_CONNECTION_STATE_DEACTIVATING)
                break;
        }
    }
    // Before refreshState, which reads m_active. Without a match this sets null, and the state
    // becomes disconnected.
    setActive(found);
    refreshState();
}

void NMTunnelService::setActive(NMActiveConnection* active)
{
    // The same object is the same activation: its flags, handlers and probe have to stay as they
    // are.
    if (active == m_active.get())
        return;
    // Otherwise the late signals of the old activation would be taken for those of the new one.
    if (m_active)
        g_signal_handlers_disconnect_by_data(m_active.get(), this);
    stopWatchingLiveness();
    m_active.reset(active ? NM_ACTIVE_CONNECTION(g_object_ref(active)) : nullptr);
    // m_activation keeps its values when the activation disappears. A failure waiting for the
    // plugin's reason is matched by number, so it is still reported if NetworkManager drops the
    // activation within those 500 ms.
    if (!active)
        return;
    // One found up already came up before we saw it: that is not news. NetworkManager marks
    // a VPN connection activated a moment before its VPN part.
    const bool up =
        NM_IS_VPN_CONNECTION(active)
            ? nm_vpn_connection_get_vpn_state(NM_VPN_CONNECTION(active)) ==
                  NM_VPN_CONNECTION_STATE_ACTIVATED
            : nm_active_connection_get_state(active) == NM_ACTIVE_CONNECTION_STATE_ACTIVATED;
    // The higher number makes a timer left from the previous activation do nothing. One found
    // already deactivated starts out as ended, so that its end is not reported as news.
    m_activation = Activation{.cameUp = up,
                              .ended = nm_active_connection_get_state(active) >=
                                       NM_ACTIVE_CONNECTION_STATE_DEACTIVATED,
                              .number = m_activation.number + 1};
    qCInfo(lcVpnNm, "Watching activation %s of connection %s, state %s.",
           nm_object_get_path(NM_OBJECT(active)), nm_active_connection_get_uuid(active),
           qUtf8Printable(NMVPNState::activeStateName(nm_active_connection_get_state(active))));
    g_signal_connect(active, "notify::" NM_ACTIVE_CONNECTION_STATE,
                     G_CALLBACK(ServiceCallbacks::propertyChanged), this);
    if (NM_IS_VPN_CONNECTION(active)) {
        g_signal_connect(active, "notify::" NM_VPN_CONNECTION_VPN_STATE,
                         G_CALLBACK(ServiceCallbacks::propertyChanged), this);
        g_signal_connect(active, "vpn-state-changed", G_CALLBACK(ServiceCallbacks::vpnStateChanged),
                         this);
    }
    // No change to activated will follow for a tunnel that is up already, so vpnStateChanged would
    // not start the probe for it.
    if (up && !m_activation.ended)
        watchLiveness();
}

// Derives the state afresh from m_connection, m_active and m_activation, so it can be called after
// a change to one of them. Without a saved connection the state is notSaved, whatever m_active
// holds.
void NMTunnelService::refreshState()
{
    TunnelState state = TunnelState::notSaved;
    unsigned activeState = NM_ACTIVE_CONNECTION_STATE_UNKNOWN;
    unsigned vpnState = NM_VPN_CONNECTION_STATE_UNKNOWN;
    if (m_connection && !m_active) {
        state = TunnelState::disconnected;
    } else if (m_connection) {
        NMActiveConnection* active = m_active.get();
        activeState = nm_active_connection_get_state(active);
        vpnState = NM_IS_VPN_CONNECTION(active)
                       ? nm_vpn_connection_get_vpn_state(NM_VPN_CONNECTION(active))
                       : NM_VPN_CONNECTION_STATE_UNKNOWN;
        state = NMVPNState::stateOf(activeState, vpnState);
        // Given up on (its server went silent) while NetworkManager still calls it up.
        if (m_activation.ended && state == TunnelState::connected)
            state = TunnelState::disconnecting;
    }
    // One step of the tunnel can arrive as several signals; this lets through the first that
    // changes the result.
    if (state == m_state)
        return;
    qCInfo(lcVpnNm, "Tunnel %s (active connection %s, VPN %s).",
           qUtf8Printable(NMVPNState::stateName(state)),
           qUtf8Printable(NMVPNState::activeStateName(activeState)),
           qUtf8Printable(NMVPNState::vpnStateName(vpnState)));
    // Stored before the signal, so that a listener that asks for the state gets the new one.
    m_state = state;
    Q_EMIT stateChanged();
}

void NMTunnelService::vpnStateChanged(unsigned state, unsigned reason)
{
    qCInfo(lcVpnNm, "VPN %s, reason %s.", qUtf8Printable(NMVPNState::vpnStateName(state)),
           qUtf8Printable(NMVPNState::reasonName(reason)));
    // First, so that stateChanged() comes before the event signals sent below.
    refreshState();
    // cameUp keeps connected() from being sent for a tunnel that was up when it was found, and
    // from being sent twice for one activation.
    if (state == NM_VPN_CONNECTION_STATE_ACTIVATED && !m_activation.cameUp && !m_activation.ended) {
        m_activation.cameUp = true;
        watchLiveness();
        Q_EMIT connected();
    } else if (state == NM_VPN_CONNECTION_STATE_FAILED) {
        activationFailed(reason);
    } else if (state == NM_VPN_CONNECTION_STATE_DISCONNECTED) {
        // A tunnel that ends for another reason than someone taking it down failed too: the
        // network under it went away, or its profile or the plugin did.
        if (m_activation.failing)
            return;
        // Not reached while activationFailed waits for the plugin's reason: the end that follows
        // such a failure would otherwise be reported as a plain disconnect. byUser is true for the
        // explicit user reason alone; a missing or unknown reason gives false.
        if (takenDown(reason))
            endActivationTakenDown(reason == NM_VPN_CONNECTION_STATE_REASON_USER_DISCONNECTED);
        else
            endActivation(TunnelReason{TunnelReason::Cause::networkManager, reason, m_pluginFailure,
                                       QString()});
    }
}

// Chooses between three ways on: activate once more, wait a moment for the plugin's reason, or
// report the failure now.
void NMTunnelService::activationFailed(unsigned reason)
{
    const bool justStarted =
        m_started.isValid() &&
        m_started.elapsed() < std::chrono::milliseconds(pluginRetryWindow).count();
    // All of this must hold: the plugin could not be started, the attempt is recent, no retry was
    // made yet, and the tunnel had not come up. Otherwise the failure goes on to be reported.
    if (reason == NM_VPN_CONNECTION_STATE_REASON_SERVICE_START_FAILED && justStarted &&
        m_mayRetry && !m_activation.cameUp) {
        m_mayRetry = false;
        // This activation is over; the next one tells.
        m_activation.ended = true;
        qCInfo(lcVpnNm, "The plugin was not ready; activating once more in %lld ms.",
               static_cast<long long>(pluginRetryPause.count()));
        // Not awaited: a QCoro task starts at once and goes on without its handle. The ended flag
        // set above also matters to it, because start() would otherwise take the failed activation
        // for an active one and do nothing.
        retryStart();
        return;
    }
    // NetworkManager gives no reason of its own when the plugin failed; the plugin's reason
    // may still be on its way behind a generic one.
    const bool explained = reason != NM_VPN_CONNECTION_STATE_REASON_UNKNOWN &&
                           reason != NM_VPN_CONNECTION_STATE_REASON_NONE;
    // A login failure has the greatest weight, so nothing that could still arrive would replace
    // it. With no plugin report yet, the empty optional differs from it and the wait takes place.
    if (!explained && m_pluginFailure != NM_VPN_PLUGIN_FAILURE_LOGIN_FAILED) {
        qCInfo(lcVpnNm, "Waiting up to %lld ms for the plugin's reason of the failure.",
               static_cast<long long>(pluginReasonWait.count()));
        m_activation.failing = true;
        // The lambda works out the reason when the wait is over, and so sees reports that came
        // during it. The number keeps it from ending a newer activation started in the meantime.
        const unsigned number = m_activation.number;
        QTimer::singleShot(pluginReasonWait, this, [this, number, reason] {
            if (m_activation.number == number)
                endActivation(failureReason(reason));
        });
        return;
    }
    endActivation(failureReason(reason));
}

void NMTunnelService::pluginFailed(unsigned failure)
{
    // At equal weight the later report wins.
    if (!m_pluginFailure || weight(failure) >= weight(*m_pluginFailure))
        m_pluginFailure = failure;
}

TunnelReason NMTunnelService::failureReason(unsigned reason) const
{
    TunnelReason why{TunnelReason::Cause::networkManager, reason, m_pluginFailure, QString()};
    // If the counter stood at 4 when the attempt began and still does, no password was asked for,
    // and the previous tunnel is taken as the cause. At 5 it was asked for, and a keyring failure,
    // if there is one, becomes the cause together with its text.
    if (reason == NM_VPN_CONNECTION_STATE_REASON_NO_SECRETS && m_agent) {
        // The plugin still closing the previous tunnel (after its server died) does not ask
        // for the password at all; NetworkManager then gives up after its own time-out.
        if (m_agent->requestsForOurs() == m_requestsAtStart)
            why.cause = TunnelReason::Cause::previousTunnelClosing;
        else if (m_agent->keyringFailure())
            why = TunnelReason{TunnelReason::Cause::keyringFailed, reason, m_pluginFailure,
                               *m_agent->keyringFailure()};
    }
    return why;
}

void NMTunnelService::endActivation(const TunnelReason& reason)
{
    // The first end wins. After serverSilent, for example, our own deactivation brings a
    // disconnected state as well, which must not be reported again.
    if (m_activation.ended)
        return;
    // Set before the signal below: a listener may call activate() straight from it, and start()
    // would take an activation not yet marked as ended for a running one.
    m_activation.ended = true;
    stopWatchingLiveness();
    const bool wasUp = m_activation.cameUp;
    qCWarning(lcVpnNm, "The tunnel %s: %s.", wasUp ? "dropped" : "failed",
              qUtf8Printable(NMVPNState::describe(reason)));
    // dropped() is for a tunnel that had been up, failed() for one that did not get that far.
    if (wasUp)
        Q_EMIT dropped(reason);
    else
        Q_EMIT failed(reason);
}

// The counterpart of endActivation for an end that is no error. Both test and set the same flag,
// so one activation is not reported through both.
void NMTunnelService::endActivationTakenDown(bool byUser)
{
    if (m_activation.ended)
        return;
    m_activation.ended = true;
    stopWatchingLiveness();
    qCInfo(lcVpnNm, "The tunnel was taken down%s.", byUser ? " by a user" : "");
    Q_EMIT disconnected(byUser);
}

QCoro::Task<> NMTunnelService::retryStart()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // The timer lives in the coroutine's frame, and awaiting it returns to the event loop until it
    // fires.
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(pluginRetryPause);
    co_await pause;
    if (!alive)
        co_return;
    // false, so that a second failure of the same kind is reported instead of starting a loop.
    const TunnelCompletion started = co_await start(false);
    if (alive && started) {
        qCWarning(lcVpnNm, "The second activation was refused: %s",
                  qUtf8Printable(started->message));
        // Sent directly, because the old activation is already marked as ended and endActivation
        // would return without a word. A request that was accepted is followed through its own new
        // activation instead.
        Q_EMIT failed(TunnelReason{TunnelReason::Cause::activationRefused, 0, std::nullopt,
                                   started->message});
    }
}

// Called for a tunnel that is up, since its DNS servers and routes are read from the activation.
// Replaces an earlier probe.
void NMTunnelService::watchLiveness()
{
    stopWatchingLiveness();
    if (!m_active)
        return;
    const std::optional<QHostAddress> target = probeTarget(m_active.get());
    if (!target) {
        qCWarning(lcVpnNm, "The tunnel has neither a DNS server nor a route inside it: whether "
                           "its server still answers cannot be watched.");
        return;
    }
    m_probe = std::make_unique<LivenessProbe>(*target, LivenessProbe::medium);
    QObject::connect(m_probe.get(), &LivenessProbe::dead, this, &NMTunnelService::serverSilent);
}

void NMTunnelService::stopWatchingLiveness()
{
    // Also from the probe's own signal: it goes once that returns.
    if (m_probe)
        m_probe.release()->deleteLater();
}

// Two steps need opposite values of the ended flag: refreshState must see it set to report
// disconnecting instead of connected, and endActivation must see it clear to report the drop at
// all.
void NMTunnelService::serverSilent()
{
    // NetworkManager still calls it activated until our deactivation reaches it: the tunnel no
    // longer counts as up from now on.
    m_activation.ended = true;
    refreshState();
    m_activation.ended = false;
    endActivation(TunnelReason{TunnelReason::Cause::serverSilent, 0, std::nullopt, QString()});
    // Last, so that the drop is reported with the silent server as its reason before
    // NetworkManager answers with a user disconnect.
    deactivate();
}

// Needs m_client. The pointer returned is borrowed from the client, so start() copies its path
// before it waits.
NMActiveConnection* NMTunnelService::baseConnection() const
{
    // NetworkManager runs a VPN over another active connection: the one with the default route,
    // else, on a machine without one, the first connection that is up. Never our traffic
    // block's: the tunnel would go down when the block is lifted.
    const auto carries = [](NMActiveConnection* active) {
        // An activation may come without its saved connection; it then cannot be told to be the
        // block and is accepted if it is no VPN.
        NMRemoteConnection* connection = nm_active_connection_get_connection(active);
        return !nm_active_connection_get_vpn(active) &&
               !(connection && NMTrafficBlock::isBlock(NM_CONNECTION(connection)));
    };
    // The primary connection can itself be a VPN or the block, in which case the search below
    // looks for another one.
    NMActiveConnection* primary = nm_client_get_primary_connection(m_client.get());
    if (primary && carries(primary))
        return primary;
    const GPtrArray* actives = nm_client_get_active_connections(m_client.get());
    for (guint i = 0; i < actives->len; ++i) {
        auto* active = NM_ACTIVE_CONNECTION(actives->pdata[i]);
        if (carries(active) &&
            nm_active_connection_get_state(active) == NM_ACTIVE_CONNECTION_STATE_ACTIVATED)
            return active;
    }
    // With nothing suitable, start() names no base and leaves the choice to NetworkManager.
    return nullptr;
}

} // namespace kelvra
