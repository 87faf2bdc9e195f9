#pragma once

#include "glib_async.h"
#include "lifetime.h"
#include "tunnel_service.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

typedef struct _NMClient NMClient;
typedef struct _NMConnection NMConnection;
typedef struct _NMRemoteConnection NMRemoteConnection;

namespace kelvra {

// Blocks all traffic but the VPN server's while the tunnel is down, with NetworkManager alone:
// one NetworkManager connection of our own, a device that carries nothing (a dummy device, or a
// veth pair where the kernel has no dummy driver), whose IPv4 and IPv6 settings hold a
// blackhole default route in table 4242 and the routing rules that send everything there but
// the server's addresses (and, when allowed, the local network). The strongSwan plugin's own
// rule (table 220) comes before ours, so a tunnel that is up carries the traffic as before. The
// connection stays when the application ends, also by a crash, and comes up again by itself
// after a restart of NetworkManager, until it is lifted. It is found by its user-data marker.
class NMTrafficBlock final : public QObject
{
    Q_OBJECT

public:
    // What the block lets through.
    struct Rules
    {
        QList<QHostAddress> servers;
        bool allowLocalNetwork = false;

        friend bool operator==(const Rules&, const Rules&) = default;
    };

    static constexpr const char* markerValue = "kelvra-vpn-block";
    static constexpr const char* interfaceName = "kelvra-block";
    static constexpr const char* peerName = "kelvra-block-p";
    static constexpr unsigned table = 4242;
    // The rules' priorities: the server's and the local network's before the catch-all.
    static constexpr unsigned serverPriority = 29998;
    static constexpr unsigned localPriority = 29999;
    static constexpr unsigned blockPriority = 30000;

    explicit NMTrafficBlock(QObject* parent = nullptr);
    ~NMTrafficBlock() override;

    // Resolves server (every IPv4 and IPv6 address), within a few seconds, and holds the block
    // for those addresses. When no block is held yet, the name is resolved before it is raised;
    // under one (a reconnect, a wake, a block left by an earlier run) the resolver may be out of
    // reach: when the name does not resolve in time, the addresses the block already lets
    // through stay, those of the last hold or else those our connection in NetworkManager has.
    QCoro::Task<TunnelCompletion> hold(QString server, bool allowLocalNetwork);
    // The addresses the next hold for server lets through, learnt now (the same resolve and
    // fallbacks), so that they can be handed on before the block goes up; that hold takes them.
    QCoro::Task<QList<QHostAddress>> resolveAhead(QString server);
    // Holds the block with these rules: makes our connection, or updates it (applied to the
    // active device without taking the block down), and activates it.
    QCoro::Task<TunnelCompletion> holdRules(Rules rules);
    // Removes every connection of ours that blocks, active or not.
    QCoro::Task<TunnelCompletion> lift();
    // Whether NetworkManager holds a block connection of ours; nothing when NetworkManager
    // cannot be asked.
    QCoro::Task<std::optional<bool>> find();

    // Whether a block of ours is known to exist, as last seen.
    bool present() const { return m_present; }
    // The server addresses the block lets through, as of the last hold; none after a lift.
    QList<QHostAddress> servers() const;

    // The connection that holds rules. A non-empty uuid keeps an existing connection's identity;
    // dummy chooses the device kind. refused gets libnm's reason when it did not take a value.
    static GOwned<NMConnection> connectionFor(const Rules& rules, const QString& uuid,
                                              const QString& owner, bool dummy,
                                              QString* refused = nullptr);
    static bool isBlock(NMConnection* connection);
    // The server addresses a block connection lets through, IPv4 first.
    static QList<QHostAddress> serversOf(NMConnection* connection);
    // Whether this kernel can make a dummy device (its driver built in or installed).
    static bool dummyAvailable();

Q_SIGNALS:
    void presentChanged();

private:
    QCoro::Task<TunnelCompletion> ensureClient();
    // Every address of name, or nothing when it does not resolve in time (logged).
    QCoro::Task<QList<QHostAddress>> resolve(const QString& name);
    // What a hold for the name server lets through: its addresses, or those the block has.
    QCoro::Task<QList<QHostAddress>> addressesFor(const QString& server);
    QCoro::Task<TunnelCompletion> write(const Rules& rules);
    QCoro::Task<TunnelCompletion> activate(NMRemoteConnection* connection);
    QCoro::Task<TunnelCompletion> reapply(NMRemoteConnection* connection);
    QCoro::Task<TunnelCompletion> removeAll();
    // One hold or lift at a time: a later one waits for the one before.
    QCoro::Task<TunnelCompletion>
    oneAtATime(const std::function<QCoro::Task<TunnelCompletion>()>& step);
    // A short wait for NetworkManager or the kernel to catch up; false once the block is gone.
    QCoro::Task<bool> pause();
    NMRemoteConnection* ours() const;
    void setPresent(bool present);
    void refresh();

    GOwned<NMClient> m_client;
    std::optional<Rules> m_lastRules;
    // A resolveAhead's answer, for the hold that follows soon after.
    struct Ahead
    {
        QString server;
        QList<QHostAddress> servers;
        QDeadlineTimer fresh;
    };
    std::optional<Ahead> m_ahead;
    bool m_present = false;
    bool m_busy = false;
    // A lift waits for the hold in progress.
    bool m_liftWaiting = false;
    Waiters m_busyWaiters;
    // Woken by a state change of an activation and by its deadline.
    Waiters m_stateWaiters;
    // Woken by the resolver's answer and by its deadline.
    Waiters m_resolveWaiters;
    Lifetime m_lifetime;
};

} // namespace kelvra
