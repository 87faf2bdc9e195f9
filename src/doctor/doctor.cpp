/*
 * Runs the connection checks as coroutines on the calling thread and gathers their results in one
 * fixed order. run() starts the slow checks together and then awaits them in turn, so their
 * waiting times overlap instead of adding up. Blocking reads of local state go to a worker thread,
 * while NetworkManager is asked through GLib's asynchronous call; the tunnel check needs both
 * answers. Coroutines that use members after a co_await hold a Lifetime guard and test it first,
 * giving up with an empty list once the doctor is gone.
 */
#include "doctor.h"

#include "bounded_cancellable.h"
#include "doctor_logging.h"
#include "glib_async.h"
#include "http_session.h"
#include "ike_probe.h"
#include "keyring_check.h"
#include "libnm.h"
#include "local_checks.h"
#include "nm_saved_connection.h"
#include "retransmit_settings.h"
#include "route_table.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

namespace kelvra {

namespace {

// Lends tr() to the free functions here, under the same translation context as the Doctor class.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::Doctor)
};

using namespace std::chrono_literals;
using Status = CheckResult::Status;

// Each limit bounds one check's wait; the checks overlap, so the limits do not add up.
constexpr auto networkManagerTimeout = 3s;
constexpr auto keyringTimeout = 4s;
constexpr auto resolveTimeout = 3s;
constexpr auto httpTimeout = 5s;
// 67,108,864 bytes, handed to the HTTP session with each request.
constexpr qint64 maxHttpBodyBytes = 64 * 1024 * 1024;

CheckResult skipped(const QString& id, const QString& why)
{
    return {id, Status::skipped, why, {}};
}

// Text of spaces alone counts as missing, which agrees with serverChecks() trimming the server
// before it tests for empty.
bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// What the system holds of a tunnel, read off the UI thread.
struct LocalState
{
    CheckResult vpnPlugin;
    CheckResult strongSwanPlugins;
    // No value means the routes could not be read; an empty list means they were read and there
    // are none. tunnelCheck() answers differently for the two.
    std::optional<QStringList> routes;
    QList<qint64> charonNm;
    // How long the plugin may keep sending a goodbye nobody answers.
    int retransmitSeconds = 0;
};

// A copy of what the tunnel check needs, so that it stays usable after the NMClient is released.
struct ActiveTunnel
{
    QString name;
    NMActiveConnectionState state = NM_ACTIVE_CONNECTION_STATE_UNKNOWN;
};

// The strongSwan VPN connections NetworkManager has active.
QList<ActiveTunnel> activeTunnels(NMClient* client)
{
    QList<ActiveTunnel> found;
    const GPtrArray* active = nm_client_get_active_connections(client);
    for (guint i = 0; active && i < active->len; ++i) {
        auto* connection = NM_ACTIVE_CONNECTION(g_ptr_array_index(active, i));
        if (!nm_active_connection_get_vpn(connection))
            continue;
        // The settings can be null; such a connection is passed over, since its VPN type cannot be
        // told.
        NMRemoteConnection* settings = nm_active_connection_get_connection(connection);
        NMSettingVpn* vpn =
            settings ? nm_connection_get_setting_vpn(NM_CONNECTION(settings)) : nullptr;
        if (!vpn || qstrcmp(nm_setting_vpn_get_service_type(vpn),
                            "org.freedesktop.NetworkManager.strongswan") != 0)
            continue;
        found << ActiveTunnel{QString::fromUtf8(nm_active_connection_get_id(connection)),
                              nm_active_connection_get_state(connection)};
    }
    return found;
}

// Judges by precedence: a tunnel NetworkManager reports decides first, then routes left behind,
// then an unreadable route table, and only then the two quiet cases that pass. Moving a later case
// up would change the verdict.
CheckResult tunnelCheck(const LocalState& local, const std::optional<QList<ActiveTunnel>>& tunnels)
{
    const QString id = QStringLiteral("tunnel");
    // Unreadable and empty routes both become an empty string here; the test of local.routes
    // further down tells them apart.
    const QString routes = local.routes && !local.routes->isEmpty()
                               ? local.routes->join(QLatin1String(", "))
                               : QString();
    // Every case of the switch returns, so the first tunnel in the list decides. No value, when
    // NetworkManager gave no answer, is treated as an empty list and falls through to the
    // leftovers.
    for (const ActiveTunnel& tunnel : tunnels.value_or(QList<ActiveTunnel>())) {
        switch (tunnel.state) {
        case NM_ACTIVE_CONNECTION_STATE_ACTIVATED:
            return {id,
                    Status::pass,
                    routes.isEmpty() ? Texts::tr("The tunnel \"%1\" is up.").arg(tunnel.name)
                                     : Texts::tr("The tunnel \"%1\" is up, with routes to %2.")
                                           .arg(tunnel.name, routes),
                    {}};
        case NM_ACTIVE_CONNECTION_STATE_ACTIVATING:
            return {id, Status::warn,
                    Texts::tr("The tunnel \"%1\" is connecting.").arg(tunnel.name),
                    Texts::tr("Wait for the connect to end, then run the check again.")};
        // Takes every state other than activated and activating, the unknown one included.
        default:
            return {
                id, Status::warn, Texts::tr("The tunnel \"%1\" is being closed.").arg(tunnel.name),
                Texts::tr("Wait up to %1 s before connecting again.").arg(local.retransmitSeconds)};
        }
    }
    // NetworkManager has no tunnel (or could not be asked): what the plugin still holds.
    if (!local.charonNm.isEmpty() && !routes.isEmpty()) {
        // Only the first process id is logged, even if several processes were found.
        qCWarning(lcDoctor, "charon-nm (pid %lld) still holds routes in table %u, no tunnel up",
                  local.charonNm.first(), RouteTable::strongSwanTable);
        return {id, Status::warn,
                Texts::tr("The previous tunnel is still being closed: no tunnel is up, but the "
                          "strongSwan plugin still runs and holds routes to %1 (table %2).")
                    .arg(routes)
                    .arg(RouteTable::strongSwanTable),
                Texts::tr("Wait: the plugin may need up to %1 s from the disconnect before a "
                          "connect works again.")
                    .arg(local.retransmitSeconds)};
    }
    // Routes get this far only when no charon-nm process was found, so the advice is a restart and
    // not a wait.
    if (!routes.isEmpty()) {
        return {id, Status::warn,
                Texts::tr("No tunnel is up, but table %1 still holds routes to %2.")
                    .arg(RouteTable::strongSwanTable)
                    .arg(routes),
                Texts::tr("Restart NetworkManager if a connect fails.")};
    }
    // Has to stand before the passing answers, or a table that could not be read would be reported
    // as holding no routes.
    if (!local.routes) {
        return {id, Status::skipped, Texts::tr("The kernel's routes could not be read."), {}};
    }
    if (!local.charonNm.isEmpty()) {
        return {id,
                Status::pass,
                Texts::tr("No tunnel is up; the strongSwan plugin runs and holds no routes."),
                {}};
    }
    return {id, Status::pass, Texts::tr("No tunnel is up, and none is being closed."), {}};
}

} // namespace

// Leaves the backend address, the feed address, the last failure and the log lines for the caller
// to fill in. Left empty, the feed check is skipped, while the backend check fails because its
// address has no scheme.
Doctor::Inputs Doctor::defaults(Profile profile)
{
    Inputs inputs;
    inputs.profile = std::move(profile);
    inputs.connectionUuid = NMSavedConnection::load().uuid;
    inputs.vpnPluginDirectories = LocalChecks::defaultPluginDirectories();
    inputs.strongSwanPluginDirectory = LocalChecks::defaultStrongSwanPluginDirectory();
    inputs.charonNmSettingsFile = QString::fromLatin1(RetransmitSettings::packageFile);
    return inputs;
}

Doctor::Doctor(Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{}

Doctor::~Doctor() = default;

void Doctor::start()
{
    // The doctor is passed as a parameter and not captured: a coroutine's parameters are copied
    // into its frame, whereas captures live in the lambda object, which is gone after this
    // statement. The task is dropped on purpose and the coroutine runs on by itself.
    [](Doctor* self) -> QCoro::Task<> {
        // Taken before the first suspension, while self is certain to exist; the emit afterwards
        // depends on it.
        const Lifetime::Guard alive = self->m_lifetime.guard();
        const CheckResults results = co_await self->run();
        if (alive)
            Q_EMIT self->finished(results);
    }(this);
}

QCoro::Task<CheckResults> Doctor::run()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    qCInfo(lcDoctor, "checking the connection");
    // Trailing slashes are cut before the path is appended: a base path of "/app//" becomes
    // "/app/api/v1/snapshot", and an empty one becomes "/api/v1/snapshot".
    QUrl snapshot(m_inputs.backendBaseURL);
    snapshot.setPath(snapshot.path().remove(QRegularExpression(QStringLiteral("/+$"))) +
                     QLatin1String("/api/v1/snapshot"));

    // Every check starts at once and they run side by side.
    QCoro::Task<CheckResults> network = networkManagerAndTunnel();
    QCoro::Task<CheckResults> server = serverChecks();
    QCoro::Task<CheckResult> keyring =
        KeyringCheck::run(m_lifetime.cancellable(), m_inputs.profile.username,
                          m_inputs.connectionUuid, keyringTimeout);
    QCoro::Task<CheckResult> backend = httpCheck(QStringLiteral("backend"), snapshot);
    QCoro::Task<CheckResult> feed = httpCheck(QStringLiteral("update-feed"), m_inputs.feedURL);

    // The order of the awaits does not delay any check, since all of them are already under way;
    // it only sets when each result is picked up.
    const CheckResults local = co_await network;
    // This test also protects first(3) and last() below: networkManagerAndTunnel() returns either
    // four results or, when the doctor is gone, an empty list.
    if (!alive)
        co_return {};
    const CheckResults reached = co_await server;
    if (!alive)
        co_return {};
    // In the order people read them: the system, the profile and its server, the tunnel.
    CheckResults results = local.first(3);
    // The tunnel is the fourth local result but is listed after the server checks, hence the split
    // into first(3) and last().
    results << profileCheck() << reached << local.last();
    // Appending before the test is fine, because the list lives in the coroutine's frame and not
    // in the doctor.
    results << co_await keyring;
    if (!alive)
        co_return {};
    results << co_await backend;
    if (!alive)
        co_return {};
    results << co_await feed;
    if (!alive)
        co_return {};
    // Reads m_inputs, so it has to follow the last test of the guard.
    results << lastFailureCheck();
    // Logs the id and the status only; the sentences, which can name the server and the user, stay
    // out of these lines.
    for (const CheckResult& result : results)
        qCInfo(lcDoctor, "%s: %s", qPrintable(result.id), qPrintable(statusName(result.status)));
    co_return results;
}

// network-manager, vpn-plugin, strongswan-plugins, tunnel.
QCoro::Task<CheckResults> Doctor::networkManagerAndTunnel()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // The worker gets copies of the inputs, because it may still be running when the doctor is
    // deleted.
    const QStringList directories = m_inputs.vpnPluginDirectories;
    const QString pluginDirectory = m_inputs.strongSwanPluginDirectory;
    const QString charonNmSettings = m_inputs.charonNmSettingsFile;
    QFuture<LocalState> local = QtConcurrent::run([directories, pluginDirectory, charonNmSettings] {
        // The values are matched to LocalState's fields by position, so a change of order there
        // has to be repeated here.
        return LocalState{
            LocalChecks::vpnPlugin(directories), LocalChecks::strongSwanPlugins(pluginDirectory),
            RouteTable::destinations(RouteTable::strongSwanTable), LocalChecks::charonNmProcesses(),
            RetransmitSettings::read(charonNmSettings).windowSeconds()};
    });

    // Starts as a failure; only the branch in which NetworkManager is found running turns it into
    // a pass.
    CheckResult manager{QStringLiteral("network-manager"), Status::fail, {}, {}};
    // Stays without a value unless NetworkManager was running and could be asked, which differs
    // from an empty list of tunnels.
    std::optional<QList<ActiveTunnel>> tunnels;
    {
        // Lives in the coroutine's frame across the co_await, so the limit stays in force for the
        // whole call. The inner block ends it, and releases the client, before the wait for the
        // local state.
        const BoundedCancellable cancellable(m_lifetime.cancellable(), networkManagerTimeout);
        const GOwned<GAsyncResult> done =
            co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
                nm_client_new_async(cancellable.get(), ready, data);
            });
        if (!alive)
            co_return {};
        GError* error = nullptr;
        const GOwned<NMClient> client(nm_client_new_finish(done.get(), &error));
        // Takes over the error so that it is freed on every path; the plain pointer stays valid
        // for the branches below.
        const GOwned<GError> owned(error);
        // Both halves are needed: the timer can fire just after the client was made, and then the
        // client counts. Without a client, timedOut() separates a silent NetworkManager from a bus
        // error.
        if (!client && cancellable.timedOut()) {
            qCWarning(lcDoctor, "NetworkManager: no answer within %lld s",
                      qint64(networkManagerTimeout.count()));
            manager.seen = Texts::tr("NetworkManager did not answer on the system bus within %1 s.")
                               .arg(networkManagerTimeout.count());
            manager.advice = Texts::tr("Restart NetworkManager: sudo systemctl restart "
                                       "NetworkManager.");
        } else if (!client) {
            qCWarning(lcDoctor, "NetworkManager: the system bus cannot be reached: %s (%d)",
                      error ? error->message : "", error ? error->code : 0);
            manager.seen = Texts::tr("The system bus cannot be reached: %1")
                               .arg(QString::fromUtf8(error ? error->message : ""));
            manager.advice = Texts::tr("Start the system's D-Bus service, or restart the "
                                       "computer.");
        } else if (!nm_client_get_nm_running(client.get())) {
            // A client can be created while the service itself is absent, so having one does not
            // yet prove that NetworkManager runs.
            qCWarning(lcDoctor, "NetworkManager is not running");
            manager.seen = Texts::tr("NetworkManager is not running on the system bus.");
            manager.advice = Texts::tr("Start NetworkManager: sudo systemctl start "
                                       "NetworkManager.");
        } else {
            const QString version = QString::fromUtf8(nm_client_get_version(client.get()));
            qCInfo(lcDoctor, "NetworkManager %s runs", qPrintable(version));
            manager.status = Status::pass;
            manager.seen = Texts::tr("NetworkManager %1 answers on the system bus.").arg(version);
            // Has to happen while the client is still held, since the connections belong to it.
            tunnels = activeTunnels(client.get());
        }
    }

    // The worker was started before NetworkManager was asked, so by now it has often little or
    // nothing left to do.
    const LocalState state = co_await local;
    if (!alive)
        co_return {};
    // run() relies on this order and count: three results about the system, then the tunnel.
    co_return CheckResults{manager, state.vpnPlugin, state.strongSwanPlugins,
                           tunnelCheck(state, tunnels)};
}

CheckResult Doctor::profileCheck() const
{
    const Profile& profile = m_inputs.profile;
    CheckResult result{QStringLiteral("profile"), Status::fail, {}, {}};
    if (isBlank(profile.server) && isBlank(profile.username))
        result.seen = Texts::tr("No profile is saved: it has no server and no user name.");
    else if (isBlank(profile.server))
        result.seen = Texts::tr("The profile has no server.");
    else if (isBlank(profile.username))
        result.seen = Texts::tr("The profile has no user name.");
    // The text doubles as the flag: it is set only if the server or the user name is missing.
    if (!result.seen.isEmpty()) {
        result.advice = Texts::tr("Enter the server and the user name on the Connection screen, "
                                  "then save the profile.");
        return result;
    }
    result.status = Status::pass;
    result.seen = Texts::tr("The profile names the server %1 and the user %2.")
                      .arg(profile.server.trimmed(), profile.username);
    return result;
}

// server-name, ike-500, ike-4500.
QCoro::Task<CheckResults> Doctor::serverChecks()
{
    // The only member this coroutine reads, and it is copied before the first suspension. That is
    // why no Lifetime guard is needed here; code that reads a member further down would need one.
    const QString server = m_inputs.profile.server.trimmed();
    const QString name = QStringLiteral("server-name");
    const QString ike500 = QStringLiteral("ike-500");
    const QString ike4500 = QStringLiteral("ike-4500");
    // Skipped checks still produce their entries, so the list has the same three ids on every
    // path.
    if (server.isEmpty()) {
        const QString why = Texts::tr("The profile has no server.");
        co_return CheckResults{skipped(name, why), skipped(ike500, why), skipped(ike4500, why)};
    }

    QList<QHostAddress> addresses;
    CheckResult resolved{name, Status::fail, {}, {}};
    // An address written out needs no lookup, so it passes at once and goes straight to the
    // probes.
    if (QHostAddress literal; literal.setAddress(server)) {
        addresses << literal;
        resolved.status = Status::pass;
        resolved.seen = Texts::tr("The server is the address %1.").arg(literal.toString());
    } else {
        // QHostInfo's own thread pool resolves; its answer comes back to this thread.
        auto answer = std::make_shared<std::optional<QHostInfo>>();
        // Once this object is destroyed, the lookup no longer calls back. The shared pointer keeps
        // the place for the answer alive for as long as the callback exists.
        QObject context;
        const int lookup = QHostInfo::lookupHost(
            server, &context, [answer](const QHostInfo& info) { *answer = info; });
        // Polls every 25 ms, so about 120 times in 3 s, and leaves the event loop free in between
        // to deliver the answer. The steady clock keeps the limit unaffected by changes to the
        // system time.
        const auto deadline = std::chrono::steady_clock::now() + resolveTimeout;
        while (!*answer && std::chrono::steady_clock::now() < deadline)
            co_await QCoro::sleepFor(25ms);
        // Tests the answer and not the clock, so one that arrives during the last sleep still
        // counts.
        if (!*answer) {
            QHostInfo::abortHostLookup(lookup);
            qCWarning(lcDoctor, "resolving the server: no answer within %lld s",
                      qint64(resolveTimeout.count()));
            resolved.seen = Texts::tr("The name %1 did not resolve within %2 s.")
                                .arg(server)
                                .arg(resolveTimeout.count());
        } else if ((*answer)->error() != QHostInfo::NoError || (*answer)->addresses().isEmpty()) {
            qCWarning(lcDoctor, "resolving the server failed: %s (%d)",
                      qPrintable((*answer)->errorString()), int((*answer)->error()));
            resolved.seen =
                Texts::tr("The name %1 does not resolve: %2").arg(server, (*answer)->errorString());
        } else {
            addresses = (*answer)->addresses();
        }
        // Only a successful lookup fills the list, so this one test separates the pass from both
        // failures, which share their advice.
        if (!addresses.isEmpty()) {
            QStringList texts;
            for (const QHostAddress& address : addresses)
                texts << address.toString();
            resolved.status = Status::pass;
            resolved.seen = Texts::tr("The name %1 resolves to %2.")
                                .arg(server, texts.join(QLatin1String(", ")));
        } else {
            resolved.advice = Texts::tr("Check the server's name in the profile, and that this "
                                        "network's name service works.");
        }
    }
    if (addresses.isEmpty()) {
        const QString why = Texts::tr("The server's name does not resolve.");
        co_return CheckResults{resolved, skipped(ike500, why), skipped(ike4500, why)};
    }

    // The plugin connects to the first address.
    const QHostAddress address = addresses.first();
    // Both probes are started before either is awaited, so their waits overlap.
    QCoro::Task<IkeProbe::Outcome> plain = IkeProbe::probe(address, 500);
    QCoro::Task<IkeProbe::Outcome> natTraversal = IkeProbe::probe(address, 4500);
    // Braces evaluate from left to right: index 0 is port 500 and index 1 is port 4500, which the
    // loop relies on.
    const IkeProbe::Outcome outcomes[] = {co_await plain, co_await natTraversal};

    CheckResults results{resolved};
    for (int i = 0; i < 2; ++i) {
        const IkeProbe::Outcome& outcome = outcomes[i];
        const int port = i == 0 ? 500 : 4500;
        CheckResult result{i == 0 ? ike500 : ike4500, Status::fail, {}, {}};
        const QString where = address.toString();
        switch (outcome.kind) {
        case IkeProbe::Outcome::Kind::answered:
            result.status = Status::pass;
            // The notification is named only when the reply has one and carries no key exchange. A
            // missing type takes the first text, so it is not dereferenced.
            result.seen =
                outcome.reply.hasKeyExchange || !outcome.reply.notifyType
                    ? Texts::tr("The IKE server at %1 answers on UDP port %2.").arg(where).arg(port)
                    : Texts::tr("The IKE server at %1 answers on UDP port %2 (with %3).")
                          .arg(where)
                          .arg(port)
                          .arg(IkeMessage::notifyName(*outcome.reply.notifyType));
            break;
        case IkeProbe::Outcome::Kind::refused:
            // arg() fills the lowest-numbered marker first, so the address goes to %1 although %2
            // stands earlier in the sentence.
            result.seen = Texts::tr("Nothing listens on UDP port %2 at %1: the IKE server is not "
                                    "running.")
                              .arg(where)
                              .arg(port);
            result.advice = Texts::tr("Ask the server's operator to start its IKE service, or "
                                      "check the server in the profile.");
            break;
        case IkeProbe::Outcome::Kind::silent:
            // tr() itself puts the number of tries in place of %n; the two arg() calls then fill
            // the address and the port.
            result.seen = Texts::tr("No answer from %1 on UDP port %2 after %n tries: the server "
                                    "is down or this network blocks IKE.",
                                    nullptr, outcome.tries)
                              .arg(where)
                              .arg(port);
            result.advice = Texts::tr("Try again later, or from another network (a phone's "
                                      "hotspot, say) to tell the server from the network.");
            break;
        case IkeProbe::Outcome::Kind::failed:
            result.seen = Texts::tr("Nothing could be sent to %1 on UDP port %2: %3")
                              .arg(where)
                              .arg(port)
                              .arg(outcome.error);
            result.advice = Texts::tr("Check that this computer is connected to a network.");
            break;
        }
        results << result;
    }
    // Port 4500 matters only behind NAT: a server that answers on 500 alone may still work.
    if (results[1].status == Status::pass && results[2].status == Status::fail) {
        // Index 0 is the name, 1 is port 500 and 2 is port 4500. If port 500 did not pass either,
        // the failure on 4500 stands.
        results[2].status = Status::warn;
        // Replaces the advice chosen in the loop, which was written for a server that cannot be
        // reached.
        results[2].advice = Texts::tr("A connect from behind a NAT router may fail; ask the "
                                      "server's operator whether it serves UDP port 4500.");
    }
    co_return results;
}

// Takes both arguments by value, so the coroutine's frame owns them while it is suspended. It uses
// no member, so it needs no guard.
QCoro::Task<CheckResult> Doctor::httpCheck(QString id, QUrl url)
{
    // The backend serves the dashboard, the feed offers updates: the VPN works without both.
    const bool backend = id == QLatin1String("backend");
    // Only the feed may be left empty; an empty backend address goes on to the scheme test and
    // fails there.
    if (!backend && url.isEmpty())
        co_return skipped(id, Texts::tr("This build does not check for updates: the package "
                                        "manager brings them."));
    // The starting status is the verdict for every error below: fail for the backend, warn for the
    // feed. Only a 2xx reply changes it.
    CheckResult result{id, backend ? Status::fail : Status::warn, {}, {}};
    const QString advice = backend ? Texts::tr("Check the backend's address in Settings, or try "
                                               "again later; the VPN works without it.")
                                   : Texts::tr("Updates cannot be checked until the feed can be "
                                               "reached; the VPN works without it.");
    // QUrl keeps the scheme in lower case, so an address typed with "HTTPS" passes the comparison
    // too.
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.seen = backend ? Texts::tr("The backend's address is not a web address.")
                              : Texts::tr("The update feed's address is not a web address.");
        result.advice = advice;
        co_return result;
    }
    QNetworkRequest request(url);
    // A reply from the cache would make a server look reachable when it is not.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    const HttpResult reply =
        co_await HttpSession::shared().get(request, {httpTimeout, httpTimeout, maxHttpBodyBytes});
    // The address is shown to the user and goes into the report, so a user name, password or query
    // in it is left out.
    const QString address = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    if (!reply) {
        result.seen = (backend ? Texts::tr("The backend at %1 cannot be reached: %2")
                               : Texts::tr("The update feed at %1 cannot be reached: %2"))
                          .arg(address, reply.error().message);
        result.advice = advice;
        co_return result;
    }
    // A reply without a status code becomes 0, which is treated like any status outside 2xx.
    const int status = reply.value().statusCode.value_or(0);
    result.seen = (backend ? Texts::tr("The backend at %1 answers with HTTP status %2.")
                           : Texts::tr("The update feed at %1 answers with HTTP status %2."))
                      .arg(address)
                      .arg(status);
    // Integer division keeps the first digit: 204 / 100 is 2 and passes, while 301 gives 3 and 0
    // gives 0, which do not.
    if (status / 100 == 2)
        result.status = Status::pass;
    else
        result.advice = advice;
    co_return result;
}

CheckResult Doctor::lastFailureCheck() const
{
    CheckResult result{QStringLiteral("last-failure"), Status::pass, {}, {}};
    // One or two sentences: the last failure, then how much of the log the report holds.
    QStringList seen;
    if (!m_inputs.lastFailure) {
        seen << Texts::tr("No tunnel failure is recorded.");
    } else {
        const LastFailure& failure = *m_inputs.lastFailure;
        // A past failure is a warning and not a fail, yet anythingWrong() still counts it, even if
        // all the other checks pass.
        result.status = Status::warn;
        seen << Texts::tr("The last connect failed at %1 with NetworkManager's reason %2: %3")
                    .arg(failure.at.toLocalTime().toString(Qt::ISODate))
                    .arg(failure.reason)
                    .arg(failure.text);
        result.advice = Texts::tr("The checks above tell what stands in the way now.");
    }
    // Independent of the failure above: the sentence is added whenever log lines were handed in.
    if (!m_inputs.logLines.isEmpty())
        seen << Texts::tr("The report holds the newest %n lines of the app's log.", nullptr,
                          int(m_inputs.logLines.size()));
    result.seen = seen.join(u' ');
    return result;
}

} // namespace kelvra
