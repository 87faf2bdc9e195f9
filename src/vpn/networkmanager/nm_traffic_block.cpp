/*
 * Puts a profile into NetworkManager that sends traffic into a blackhole routing table, except
 * towards the VPN server's addresses and, if allowed, the local network. A hold turns the server's
 * name into addresses, builds the profile from them, adds or updates it and waits for its
 * activation; a lift deletes every such profile and waits for the table to empty. Both go through
 * one queue, so neither sees the other's half-done work. Whether a block exists is read from
 * NetworkManager's own connection list by a marker in the profile, so one left by an earlier run
 * is found too. Each coroutine checks after a wait that the object still exists before it touches
 * members.
 */
#include "nm_traffic_block.h"

#include "libnm.h"
#include "nm_connection_update.h"
#include "nm_vpn_profile.h"
#include "route_table.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <QCoroFuture>

#include <netdb.h>
#include <sys/socket.h>

namespace kelvra {

// The default level is info, so the messages on adding, changing and lifting the block are logged
// without any setting.
Q_LOGGING_CATEGORY(lcVpnBlock, "kelvra.vpn.block", QtInfoMsg)

namespace {

// The local network, when the user allows it: private IPv4 ranges, IPv6 unique local
// addresses, and link-local addresses of both.
constexpr const char* localIPv4[] = {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16",
                                     "169.254.0.0/16"};
constexpr const char* localIPv6[] = {"fc00::/7", "fe80::/10"};
// The one address the block's device has: IPv4 routes need a configured device.
constexpr const char* deviceAddress = "169.254.42.1";
// How long an activation of the block may take to come up.
constexpr int activationLimitMs = 10000;
// How long the server's name may take to resolve: under the block the resolver may be out of
// reach, and the block's own addresses are there to fall back on.
constexpr int resolveLimitMs = 4000;
// How long a resolve ahead of a hold stands for the name.
constexpr int aheadLimitMs = 10000;

// What the system's resolver says for a name: its addresses, or getaddrinfo's error number.
struct Resolved
{
    // Without duplicates, in the resolver's order; empty when error is not 0.
    QList<QHostAddress> addresses;
    int error = 0;
};

// Blocking: runs on a worker thread.
Resolved resolveName(const QByteArray& name)
{
    // With AF_UNSPEC one call returns IPv4 and IPv6 addresses alike, which matters because the
    // block covers both families and needs an exception in each. Naming one socket type keeps
    // getaddrinfo from listing every address once per type.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    Resolved resolved;
    resolved.error = getaddrinfo(name.constData(), nullptr, &hints, &found);
    // On an error getaddrinfo has allocated no list, so there is nothing to free on this path.
    if (resolved.error != 0)
        return resolved;
    for (const addrinfo* each = found; each; each = each->ai_next) {
        const QHostAddress address(each->ai_addr);
        if (!address.isNull() && !resolved.addresses.contains(address))
            resolved.addresses << address;
    }
    freeaddrinfo(found);
    return resolved;
}

QString joined(const QList<QHostAddress>& addresses)
{
    QStringList texts;
    for (const QHostAddress& address : addresses)
        texts << address.toString();
    return texts.join(QStringLiteral(", "));
}

// Callers hand the error over with this call and do not free it afterwards; one held by a GOwned
// has to be released into it.
TunnelError errorFrom(GError* error)
{
    return NMConnectionUpdate::errorFrom(error, lcVpnBlock());
}

// The answer of a coroutine that finds after a wait that its object no longer exists. It uses no
// member, so it can still be called then.
TunnelError gone()
{
    // The same words as the tunnel service's, under its context.
    return TunnelError{QCoreApplication::translate("kelvra::NMTunnelService",
                                                   "The request to NetworkManager was cancelled.")};
}

// Only wakes the waiting coroutine, which reads the state again itself. A wake therefore promises
// nothing about the new state.
void stateChanged(GObject*, GParamSpec*, gpointer data)
{
    static_cast<Waiters*>(data)->wake();
}

} // namespace

NMTrafficBlock::NMTrafficBlock(QObject* parent)
    : QObject(parent)
{}

// The client's signal handlers carry a bare pointer to this object, and libnm would go on calling
// them if anything else still held the client.
NMTrafficBlock::~NMTrafficBlock()
{
    if (m_client)
        g_signal_handlers_disconnect_by_data(m_client.get(), this);
}

// Tells whether the kernel has the dummy driver, loaded or not: first by the module's directory in
// sysfs, then by the running kernel's lists of built-in and loadable modules. When neither list
// can be read the answer is false, and write falls back on a veth pair.
bool NMTrafficBlock::dummyAvailable()
{
    if (QFile::exists(QStringLiteral("/sys/module/dummy")))
        return true;
    const QString modules = QStringLiteral("/lib/modules/") + QSysInfo::kernelVersion();
    for (const char* list : {"/modules.builtin", "/modules.dep"}) {
        QFile file(modules + QLatin1String(list));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Bounded: these lists are a few hundred kilobytes.
        const QByteArray text = file.read(16 * 1024 * 1024);
        // The leading slash keeps other modules out: "kernel/sound/drivers/snd-dummy.ko" does not
        // match, "kernel/drivers/net/dummy.ko" does. As the text may go on after ".ko", a
        // compressed "dummy.ko.zst" matches as well.
        if (text.contains("/dummy.ko"))
            return true;
    }
    return false;
}

// Goes by the marker in the profile's user data, not by its name or UUID. A profile without that
// setting or key is not a block, since g_strcmp0 accepts null and finds it unequal to the marker.
bool NMTrafficBlock::isBlock(NMConnection* connection)
{
    auto* user = NM_SETTING_USER(nm_connection_get_setting(connection, NM_TYPE_SETTING_USER));
    return user &&
           g_strcmp0(nm_setting_user_get_data(user, NMVPNProfile::markerKey), markerValue) == 0;
}

// The reverse of what connectionFor writes: the server addresses are read back from the targets of
// the rules with serverPriority. That priority is the only thing that tells them from the
// profile's other rules, so a change to it would hide the servers of a block already stored.
QList<QHostAddress> NMTrafficBlock::serversOf(NMConnection* connection)
{
    QList<QHostAddress> servers;
    for (NMSettingIPConfig* ip : {nm_connection_get_setting_ip4_config(connection),
                                  nm_connection_get_setting_ip6_config(connection)}) {
        const guint count = ip ? nm_setting_ip_config_get_num_routing_rules(ip) : 0;
        for (guint i = 0; i < count; ++i) {
            NMIPRoutingRule* rule = nm_setting_ip_config_get_routing_rule(ip, i);
            const QHostAddress to(QString::fromLatin1(nm_ip_routing_rule_get_to(rule)));
            if (nm_ip_routing_rule_get_priority(rule) == serverPriority && !to.isNull() &&
                !servers.contains(to))
                servers << to;
        }
    }
    return servers;
}

// Empty both when no hold has succeeded since the last lift and when the block lets no server
// address through.
QList<QHostAddress> NMTrafficBlock::servers() const
{
    return m_lastRules ? m_lastRules->servers : QList<QHostAddress>();
}

// Builds the whole profile in memory; nothing reaches NetworkManager here. An empty uuid asks for
// a new one, while an update passes the existing UUID so that it describes the same profile. A
// part libnm does not accept leaves its reason in refused, and write then sends nothing, because a
// block lacking a rule or route would let through too much or too little.
GOwned<NMConnection> NMTrafficBlock::connectionFor(const Rules& rules, const QString& uuid,
                                                   const QString& owner, bool dummy,
                                                   QString* refused)
{
    GOwned<NMConnection> connection(nm_simple_connection_new());
    const auto refuse = [refused](const QString& what, GError* error) {
        const QString why = error ? QString::fromUtf8(error->message) : what;
        qCWarning(lcVpnBlock, "libnm refused the block's %s: %s", qUtf8Printable(what),
                  qUtf8Printable(why));
        if (refused && refused->isEmpty())
            *refused = why;
        g_clear_error(&error);
    };

    auto* general = NM_SETTING_CONNECTION(nm_setting_connection_new());
    QByteArray uuidText = uuid.toUtf8();
    if (uuidText.isEmpty()) {
        char* random = g_uuid_string_random();
        uuidText = random;
        g_free(random);
    }
    g_object_set(general, NM_SETTING_CONNECTION_ID, "Kelvra VPN traffic block",
                 NM_SETTING_CONNECTION_UUID, uuidText.constData(), NM_SETTING_CONNECTION_TYPE,
                 dummy ? NM_SETTING_DUMMY_SETTING_NAME : NM_SETTING_VETH_SETTING_NAME,
                 NM_SETTING_CONNECTION_INTERFACE_NAME, interfaceName,
                 // Back by itself after NetworkManager or the machine restarts, until lifted.
                 NM_SETTING_CONNECTION_AUTOCONNECT, TRUE,
                 NM_SETTING_CONNECTION_AUTOCONNECT_PRIORITY, 100, nullptr);
    // The permission ties the profile to this one user; a profile without any permission is open
    // to all users.
    if (!nm_setting_connection_add_permission(general, "user", owner.toUtf8().constData(), nullptr))
        refuse(QStringLiteral("owner"), nullptr);
    // The connection takes over each setting added to it, which is why none is unreferenced in
    // this function.
    nm_connection_add_setting(connection.get(), NM_SETTING(general));

    if (dummy) {
        nm_connection_add_setting(connection.get(), nm_setting_dummy_new());
    } else {
        // A veth device exists only as one end of a pair, so the profile has to name the other end
        // too.
        NMSetting* veth = nm_setting_veth_new();
        g_object_set(veth, NM_SETTING_VETH_PEER, peerName, nullptr);
        nm_connection_add_setting(connection.get(), veth);
        nm_connection_add_setting(connection.get(), nm_setting_wired_new());
    }

    auto* user = NM_SETTING_USER(nm_setting_user_new());
    GError* error = nullptr;
    if (!nm_setting_user_set_data(user, NMVPNProfile::markerKey, markerValue, &error))
        refuse(QStringLiteral("marker"), error);
    nm_connection_add_setting(connection.get(), NM_SETTING(user));

    // Both families get a blackhole and rules of their own. With IPv4 alone, traffic to hosts that
    // also have an IPv6 address would simply go around the block.
    for (const int family : {AF_INET, AF_INET6}) {
        const bool v4 = family == AF_INET;
        NMSetting* ip = v4 ? nm_setting_ip4_config_new() : nm_setting_ip6_config_new();
        auto* config = NM_SETTING_IP_CONFIG(ip);
        // With may-fail off for both families, the activation succeeds only when IPv4 and IPv6 are
        // both configured, so a block reported as active is not one that covers half the traffic.
        g_object_set(ip, NM_SETTING_IP_CONFIG_METHOD,
                     v4 ? NM_SETTING_IP4_CONFIG_METHOD_MANUAL
                        : NM_SETTING_IP6_CONFIG_METHOD_LINK_LOCAL,
                     NM_SETTING_IP_CONFIG_NEVER_DEFAULT, TRUE, NM_SETTING_IP_CONFIG_MAY_FAIL, FALSE,
                     nullptr);
        if (v4) {
            if (NMIPAddress* address = nm_ip_address_new(AF_INET, deviceAddress, 32, &error)) {
                nm_setting_ip_config_add_address(config, address);
                nm_ip_address_unref(address);
            } else {
                refuse(QStringLiteral("address"), error);
            }
        }
        // A prefix length of 0 makes this the table's default route: it matches every destination
        // of its family.
        if (NMIPRoute* route =
                nm_ip_route_new(family, v4 ? "0.0.0.0" : "::", 0, nullptr, -1, &error)) {
            // The route belongs in the block's own table. In the main table it would compete with
            // the real default route, and the exceptions, which are looked up there, could end in
            // it.
            nm_ip_route_set_attribute(route, NM_IP_ROUTE_ATTRIBUTE_TABLE,
                                      g_variant_new_uint32(table));
            // A blackhole route discards packets silently.
            nm_ip_route_set_attribute(route, NM_IP_ROUTE_ATTRIBUTE_TYPE,
                                      g_variant_new_string("blackhole"));
            nm_setting_ip_config_add_route(config, route);
            nm_ip_route_unref(route);
        } else {
            refuse(QStringLiteral("route"), error);
        }
        const auto addRule = [&](const QString& text) {
            NMIPRoutingRule* rule =
                nm_ip_routing_rule_from_string(text.toLatin1().constData(),
                                               v4 ? NM_IP_ROUTING_RULE_AS_STRING_FLAGS_AF_INET
                                                  : NM_IP_ROUTING_RULE_AS_STRING_FLAGS_AF_INET6,
                                               nullptr, &error);
            if (!rule) {
                refuse(QStringLiteral("rule \"%1\"").arg(text), error);
                return;
            }
            nm_setting_ip_config_add_routing_rule(config, rule);
            nm_ip_routing_rule_unref(rule);
        };
        const auto protocol = v4 ? QAbstractSocket::IPv4Protocol : QAbstractSocket::IPv6Protocol;
        for (const QHostAddress& server : rules.servers) {
            if (server.protocol() == protocol)
                addRule(QStringLiteral("priority %1 to %2/%3 table main")
                            .arg(serverPriority)
                            .arg(server.toString())
                            .arg(v4 ? 32 : 128));
        }
        if (rules.allowLocalNetwork) {
            if (v4)
                for (const char* network : localIPv4)
                    addRule(QStringLiteral("priority %1 to %2 table main")
                                .arg(localPriority)
                                .arg(QLatin1String(network)));
            else
                for (const char* network : localIPv6)
                    addRule(QStringLiteral("priority %1 to %2 table main")
                                .arg(localPriority)
                                .arg(QLatin1String(network)));
        }
        // The kernel tries rules from the lowest priority number upwards, so the exceptions work
        // only while their numbers are below blockPriority. Traffic that matched none of them, or
        // found no route in the main table, arrives at this rule and ends in the blackhole.
        addRule(QStringLiteral("priority %1 table %2").arg(blockPriority).arg(table));
        nm_connection_add_setting(connection.get(), ip);
    }
    return connection;
}

// Creates the NetworkManager client on first use and returns at once later. Nothing returned means
// success, as with every TunnelCompletion here; after a failure m_client stays empty, so the next
// call tries again.
QCoro::Task<TunnelCompletion> NMTrafficBlock::ensureClient()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    if (m_client)
        co_return std::nullopt;
    const GOwned<GAsyncResult> done =
        co_await GAsyncCall([this](GAsyncReadyCallback ready, gpointer data) {
            nm_client_new_async(m_lifetime.cancellable(), ready, data);
        });
    if (!alive)
        co_return gone();
    // Two calls may both have found no client and started one. The first to finish keeps its own;
    // this one drops its result, so the signals are connected only once.
    if (m_client) // another call got there first
        co_return std::nullopt;
    GError* error = nullptr;
    GOwned<NMClient> client(nm_client_new_finish(done.get(), &error));
    if (!client)
        co_return errorFrom(error);
    m_client = std::move(client);
    const auto changed = +[](NMClient*, GObject*, gpointer data) {
        static_cast<NMTrafficBlock*>(data)->refresh();
    };
    g_signal_connect(m_client.get(), NM_CLIENT_CONNECTION_ADDED, G_CALLBACK(changed), this);
    g_signal_connect(m_client.get(), NM_CLIENT_CONNECTION_REMOVED, G_CALLBACK(changed), this);
    // The signals report only changes from now on, so a block that was already there has to be
    // looked for once.
    refresh();
    co_return std::nullopt;
}

// The pointer is borrowed from libnm's list. Callers that wait while using it take their own
// reference first, because the profile can be removed in the meantime.
NMRemoteConnection* NMTrafficBlock::ours() const
{
    if (!m_client)
        return nullptr;
    const GPtrArray* connections = nm_client_get_connections(m_client.get());
    for (guint i = 0; i < connections->len; ++i) {
        auto* connection = static_cast<NMRemoteConnection*>(connections->pdata[i]);
        if (isBlock(NM_CONNECTION(connection)))
            return connection;
    }
    return nullptr;
}

void NMTrafficBlock::refresh()
{
    setPresent(ours() != nullptr);
}

// The signal goes out only on a real change, so refresh may be called as often as is convenient.
void NMTrafficBlock::setPresent(bool present)
{
    if (present == m_present)
        return;
    m_present = present;
    qCInfo(lcVpnBlock, "%s",
           present ? "A traffic block of ours is in NetworkManager."
                   : "No traffic block of ours is in NetworkManager.");
    Q_EMIT presentChanged();
}

// Nothing means that NetworkManager could not be asked, which is not the same as false, the answer
// that there is no block.
QCoro::Task<std::optional<bool>> NMTrafficBlock::find()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    const TunnelCompletion reached = co_await ensureClient();
    if (!alive || reached)
        co_return std::nullopt;
    refresh();
    co_return m_present;
}

QCoro::Task<QList<QHostAddress>> NMTrafficBlock::resolve(const QString& name)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // A resolver that does not answer keeps its worker thread until its own timeouts end; its
    // answer then goes nowhere.
    QFuture<Resolved> answer = QtConcurrent::run(resolveName, name.toUtf8());
    // The continuation runs in this object's thread, not in the worker's, so the waiting coroutine
    // resumes where the members may be used.
    answer.then(this, [this](const Resolved&) { m_resolveWaiters.wake(); });
    QTimer::singleShot(resolveLimitMs, this, [this] { m_resolveWaiters.wake(); });
    const QDeadlineTimer deadline(resolveLimitMs);
    // All resolves under way share these waiters, so a wake may be meant for another one; hence
    // the loop looks at its own answer and deadline each time.
    while (!answer.isFinished() && !deadline.hasExpired()) {
        co_await m_resolveWaiters;
        if (!alive)
            co_return {};
    }
    if (!answer.isFinished()) {
        qCWarning(lcVpnBlock, "The server's name got no answer from the resolver within %d ms.",
                  resolveLimitMs);
        co_return {};
    }
    const Resolved resolved = answer.result();
    if (resolved.error != 0)
        qCWarning(lcVpnBlock, "The server's name does not resolve (getaddrinfo error %d: %s).",
                  resolved.error, gai_strerror(resolved.error));
    else
        qCInfo(lcVpnBlock, "The server's name resolves to %s.",
               qUtf8Printable(joined(resolved.addresses)));
    co_return resolved.addresses;
}

// Tries the resolver first, then the addresses of the last successful hold, then those in the
// rules of a block already in NetworkManager. The result may still be empty, and the block then
// has no exception for the server.
QCoro::Task<QList<QHostAddress>> NMTrafficBlock::addressesFor(const QString& server)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    QList<QHostAddress> servers = co_await resolve(server);
    if (!alive || !servers.isEmpty())
        co_return servers;
    if (m_lastRules) {
        servers = m_lastRules->servers;
    } else if (!co_await ensureClient() && alive) {
        // Left by an earlier run of ours: its rules are the addresses the name had then.
        if (NMRemoteConnection* existing = ours())
            servers = serversOf(NM_CONNECTION(existing));
    }
    if (!alive)
        co_return {};
    qCWarning(lcVpnBlock, "The block keeps the server addresses it had: %s.",
              servers.isEmpty() ? "none" : qUtf8Printable(joined(servers)));
    co_return servers;
}

// Resolves a name and keeps the result for the next hold of the same name, which can then write
// the block without waiting for the resolver. Its time limit starts when the resolve has ended,
// not when it was asked for.
QCoro::Task<QList<QHostAddress>> NMTrafficBlock::resolveAhead(QString server)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    QList<QHostAddress> servers = co_await addressesFor(server);
    if (alive)
        m_ahead = Ahead{server, servers, QDeadlineTimer(aheadLimitMs)};
    co_return servers;
}

QCoro::Task<TunnelCompletion> NMTrafficBlock::hold(QString server, bool allowLocalNetwork)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    Rules rules{{}, allowLocalNetwork};
    const QHostAddress literal(server);
    if (!literal.isNull()) {
        rules.servers = {literal};
    } else if (m_ahead && m_ahead->server == server && !m_ahead->fresh.hasExpired()) {
        // The kept result is taken out as it is used, so a second hold resolves the name anew.
        rules.servers = std::exchange(m_ahead, std::nullopt)->servers;
    } else {
        rules.servers = co_await addressesFor(server);
        if (!alive)
            co_return gone();
    }
    co_return co_await holdRules(std::move(rules));
}

QCoro::Task<TunnelCompletion> NMTrafficBlock::holdRules(Rules rules)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // The step refers to rules in this coroutine's frame, which stays in place until the step is
    // over. The rules are remembered only on success, so after a failed hold the fallback
    // addresses are still those of the last one that worked.
    const TunnelCompletion done = co_await oneAtATime([this, &rules] { return write(rules); });
    if (alive && !done)
        m_lastRules = rules;
    co_return done;
}

// Runs one step at a time and gives the queue free whether the step succeeds or fails. A step must
// not call hold or lift itself: it would wait for its own end.
QCoro::Task<TunnelCompletion>
NMTrafficBlock::oneAtATime(const std::function<QCoro::Task<TunnelCompletion>()>& step)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // One wake may resume several waiters. The first sets m_busy again, and the others have to
    // find that out and go on waiting.
    while (m_busy) {
        co_await m_busyWaiters;
        if (!alive)
            co_return gone();
    }
    m_busy = true;
    const TunnelCompletion done = co_await step();
    if (!alive)
        co_return gone();
    m_busy = false;
    m_busyWaiters.wake();
    co_return done;
}

// A short wait for polling loops, about 20 ms or less, since any other wake of the state waiters
// ends it early. It returns false when the object has gone and the caller must stop.
QCoro::Task<bool> NMTrafficBlock::pause()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    QTimer::singleShot(20, this, [this] { m_stateWaiters.wake(); });
    co_await m_stateWaiters;
    co_return bool(alive);
}

// Brings NetworkManager's profile in line with the rules and has it active at the end. An existing
// block is changed in place rather than deleted and added again, which would leave a time without
// any block. It must run inside oneAtATime, or two calls could both find no block and add one
// each.
QCoro::Task<TunnelCompletion> NMTrafficBlock::write(const Rules& rules)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    if (auto failure = co_await ensureClient())
        co_return failure;
    if (!alive)
        co_return gone();
    const QString owner = QString::fromUtf8(g_get_user_name());
    const QString addresses = joined(rules.servers);
    GError* error = nullptr;
    NMRemoteConnection* existing = ours();
    if (existing) {
        const GOwned<NMRemoteConnection> target(NM_REMOTE_CONNECTION(g_object_ref(existing)));
        // An existing block keeps its kind of device, whatever the kernel offers now, as the
        // update goes to the same profile.
        const bool dummy =
            nm_connection_is_type(NM_CONNECTION(existing), NM_SETTING_DUMMY_SETTING_NAME);
        QString refused;
        const GOwned<NMConnection> settings =
            connectionFor(rules, QString::fromUtf8(nm_connection_get_uuid(NM_CONNECTION(existing))),
                          owner, dummy, &refused);
        if (!refused.isEmpty())
            co_return TunnelError{tr("NetworkManager refused the traffic block: %1").arg(refused)};
        // With unchanged rules nothing is written or reapplied; the block is only activated if it
        // is not active already.
        if (NMConnectionUpdate::needed(settings.get(), target.get())) {
            GOwned<GError> refusal = co_await NMConnectionUpdate::write(
                target.get(), settings.get(), m_lifetime.cancellable());
            if (!alive)
                co_return gone();
            if (refusal)
                co_return errorFrom(refusal.release());
            qCInfo(lcVpnBlock, "The traffic block now lets through %s%s.",
                   addresses.isEmpty() ? "no server address" : qUtf8Printable(addresses),
                   rules.allowLocalNetwork ? " and the local network" : "");
            // Saving a profile does not alter the device that is running on it, so the new rules
            // must be applied to the device separately.
            if (auto failure = co_await reapply(target.get()))
                co_return failure;
            if (!alive)
                co_return gone();
        }
        co_return co_await activate(target.get());
    }
    const bool dummy = dummyAvailable();
    if (!dummy)
        qCInfo(lcVpnBlock, "This kernel cannot make a dummy device: the traffic block uses a "
                           "veth pair.");
    QString refused;
    const GOwned<NMConnection> settings = connectionFor(rules, QString(), owner, dummy, &refused);
    if (!refused.isEmpty())
        co_return TunnelError{tr("NetworkManager refused the traffic block: %1").arg(refused)};
    const GOwned<NMRemoteConnection> added = co_await NMConnectionUpdate::add(
        m_client.get(), settings.get(), m_lifetime.cancellable(), &error);
    // Nobody receives the error on this path, so it is freed here.
    if (!alive) {
        g_clear_error(&error);
        co_return gone();
    }
    if (!added)
        co_return errorFrom(error);
    qCInfo(lcVpnBlock, "Added the traffic block %s (%s device), letting through %s%s.",
           nm_connection_get_uuid(NM_CONNECTION(added.get())), dummy ? "dummy" : "veth",
           addresses.isEmpty() ? "no server address" : qUtf8Printable(addresses),
           rules.allowLocalNetwork ? " and the local network" : "");
    refresh();
    co_return co_await activate(added.get());
}

QCoro::Task<TunnelCompletion> NMTrafficBlock::reapply(NMRemoteConnection* connection)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    const char* uuid = nm_connection_get_uuid(NM_CONNECTION(connection));
    NMDevice* device = nullptr;
    const GPtrArray* active = nm_client_get_active_connections(m_client.get());
    for (guint i = 0; i < active->len && !device; ++i) {
        auto* each = static_cast<NMActiveConnection*>(active->pdata[i]);
        const GPtrArray* devices = nm_active_connection_get_devices(each);
        if (g_strcmp0(nm_active_connection_get_uuid(each), uuid) == 0 && devices->len > 0)
            device = static_cast<NMDevice*>(devices->pdata[0]);
    }
    if (!device) // not active: the activation that follows applies it
        co_return std::nullopt;
    const GOwned<NMDevice> target(NM_DEVICE(g_object_ref(device)));
    const GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready,
                                                              gpointer data) {
        // A null connection means the profile as it is now stored, and version 0 asks for no check
        // against an earlier applied version.
        nm_device_reapply_async(target.get(), nullptr, 0, 0, m_lifetime.cancellable(), ready, data);
    });
    if (!alive)
        co_return gone();
    GError* error = nullptr;
    if (!nm_device_reapply_finish(target.get(), done.get(), &error))
        co_return errorFrom(error);
    qCInfo(lcVpnBlock, "The traffic block's new rules apply to %s without a gap.",
           nm_device_get_iface(target.get()));
    co_return std::nullopt;
}

// Returns at once when the block is already active; otherwise it starts the activation and follows
// its state. Success can also mean that a waiting lift cut the wait short.
QCoro::Task<TunnelCompletion> NMTrafficBlock::activate(NMRemoteConnection* connection)
{
    const Lifetime::Guard alive = m_lifetime.guard();
    const char* uuid = nm_connection_get_uuid(NM_CONNECTION(connection));
    const GPtrArray* actives = nm_client_get_active_connections(m_client.get());
    for (guint i = 0; i < actives->len; ++i) {
        auto* each = static_cast<NMActiveConnection*>(actives->pdata[i]);
        if (g_strcmp0(nm_active_connection_get_uuid(each), uuid) == 0 &&
            nm_active_connection_get_state(each) == NM_ACTIVE_CONNECTION_STATE_ACTIVATED)
            co_return std::nullopt;
    }
    const GOwned<GAsyncResult> done =
        co_await GAsyncCall([&](GAsyncReadyCallback ready, gpointer data) {
            nm_client_activate_connection_async(m_client.get(), NM_CONNECTION(connection), nullptr,
                                                nullptr, m_lifetime.cancellable(), ready, data);
        });
    if (!alive)
        co_return gone();
    GError* error = nullptr;
    const GOwned<NMActiveConnection> active(
        nm_client_activate_connection_finish(m_client.get(), done.get(), &error));
    if (!active)
        co_return errorFrom(error);
    const gulong handler = g_signal_connect(active.get(), "notify::" NM_ACTIVE_CONNECTION_STATE,
                                            G_CALLBACK(stateChanged), &m_stateWaiters);
    const QDeadlineTimer deadline(activationLimitMs);
    QTimer::singleShot(activationLimitMs, this, [this] { m_stateWaiters.wake(); });
    NMActiveConnectionState state = nm_active_connection_get_state(active.get());
    // The states are ordered: unknown and activating come before activated, deactivating and
    // deactivated after it. The loop therefore also ends when the activation fails, and the state
    // is judged below.
    while (state < NM_ACTIVE_CONNECTION_STATE_ACTIVATED && !deadline.hasExpired() &&
           !m_liftWaiting) {
        co_await m_stateWaiters;
        if (!alive)
            co_return gone();
        state = nm_active_connection_get_state(active.get());
    }
    g_signal_handler_disconnect(active.get(), handler);
    if (m_liftWaiting && state < NM_ACTIVE_CONNECTION_STATE_ACTIVATED) {
        qCInfo(lcVpnBlock, "A lift of the traffic block is waiting: not waiting for its "
                           "activation to end.");
        // Reported as success although the block is not up yet: the lift next in the queue removes
        // it anyway.
        co_return std::nullopt;
    }
    if (state == NM_ACTIVE_CONNECTION_STATE_ACTIVATED) {
        qCInfo(lcVpnBlock, "The traffic block is active on %s.", interfaceName);
        co_return std::nullopt;
    }
    const unsigned reason = nm_active_connection_get_state_reason(active.get());
    qCWarning(lcVpnBlock, "The traffic block did not come up: state %u, reason %u.",
              unsigned(state), reason);
    co_return TunnelError{
        tr("NetworkManager did not bring the traffic block up (state %1, reason %2).")
            .arg(unsigned(state))
            .arg(reason)};
}

QCoro::Task<TunnelCompletion> NMTrafficBlock::lift()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    // A hold still waiting for its activation gives way: the lift is meant at once.
    m_liftWaiting = true;
    // The flag has to be set before this wake, as activate checks it on resuming and would
    // otherwise go back to waiting.
    m_stateWaiters.wake();
    const TunnelCompletion done = co_await oneAtATime([this] {
        // Cleared only when the lift has its turn, so that the holds before it give way and those
        // after it wait for their activation as usual.
        m_liftWaiting = false;
        return removeAll();
    });
    co_return alive ? done : gone();
}

QCoro::Task<TunnelCompletion> NMTrafficBlock::removeAll()
{
    const Lifetime::Guard alive = m_lifetime.guard();
    if (auto failure = co_await ensureClient())
        co_return failure;
    if (!alive)
        co_return gone();
    // Looks again after each deletion, so all marked profiles go, should there be more than one.
    while (NMRemoteConnection* found = ours()) {
        const GOwned<NMRemoteConnection> target(NM_REMOTE_CONNECTION(g_object_ref(found)));
        const QByteArray uuid(nm_connection_get_uuid(NM_CONNECTION(found)));
        const GOwned<GAsyncResult> done = co_await GAsyncCall([&](GAsyncReadyCallback ready,
                                                                  gpointer data) {
            nm_remote_connection_delete_async(target.get(), m_lifetime.cancellable(), ready, data);
        });
        if (!alive)
            co_return gone();
        GError* error = nullptr;
        if (!nm_remote_connection_delete_finish(target.get(), done.get(), &error))
            co_return errorFrom(error);
        qCInfo(lcVpnBlock, "Lifted the traffic block %s.", uuid.constData());
        // libnm drops the connection from its list once NetworkManager says it is gone.
        const QDeadlineTimer dropped(activationLimitMs);
        // Comparing the pointers is sound because target keeps the old object alive, so its
        // address cannot be reused for another profile.
        while (ours() == found && !dropped.hasExpired()) {
            if (!co_await pause())
                co_return gone();
        }
    }
    // NetworkManager takes the routes out of the kernel a moment after the delete returns:
    // the block is gone when its table is empty.
    const QDeadlineTimer deadline(activationLimitMs);
    for (;;) {
        // The table is read on a worker thread so that the event loop goes on. Without a value the
        // read gave no answer; that does not count as empty, and the loop tries again until the
        // deadline.
        const std::optional<QStringList> routes =
            co_await QtConcurrent::run([] { return RouteTable::destinations(table); });
        if (!alive)
            co_return gone();
        if (routes && routes->isEmpty())
            break;
        if (deadline.hasExpired()) {
            qCWarning(lcVpnBlock, "Table %u still holds %lld routes after the block was lifted.",
                      table, routes ? static_cast<long long>(routes->size()) : -1LL);
            // Leftover routes are only logged. The profiles are deleted by now, so the lift still
            // counts as done.
            break;
        }
        if (!co_await pause())
            co_return gone();
    }
    // Forgotten so that a later hold whose name does not resolve cannot fall back on the addresses
    // of a block that has been lifted.
    m_lastRules.reset();
    refresh();
    co_return std::nullopt;
}

} // namespace kelvra
