#pragma once

// The VPN tunnel as NetworkManager gives it: one saved connection of the strongSwan plugin,
// its activation, the activation's state and, when it ends, NetworkManager's reason.
// NetworkManager stands behind it in the app; the tests put a scripted service in its place.

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace kelvra {

// The state of our connection's activation, from NetworkManager's active-connection and VPN
// states. The values are fixed: a state outside this list can still reach the application and
// is shown as unknown.
enum class TunnelState : int {
    notSaved = 0, // NetworkManager holds no connection of ours
    disconnected = 1,
    connecting = 2,
    connected = 3,
    reconnecting = 4, // up, and renewing its connection to the server
    disconnecting = 5,
};

// Why an activation ended without anyone taking it down, or never came up.
struct TunnelReason
{
    enum class Cause {
        // NetworkManager's reason says it, with the plugin's failure where there was one.
        networkManager,
        // NetworkManager gave up for want of a password that it never asked our agent for:
        // the plugin is still closing the previous tunnel.
        previousTunnelClosing,
        // Our agent was asked, and the keyring could not give the password; detail says why.
        keyringFailed,
        // NetworkManager refused to start the activation; detail has its own words.
        activationRefused,
        // The tunnel was up, but the server stopped answering through it: we took it down.
        serverSilent,
    };

    Cause cause = Cause::networkManager;
    // NetworkManager's NMActiveConnectionStateReason, which for a VPN connection carries the
    // numbers of its NMVpnConnectionStateReason.
    unsigned code = 0;
    // The NMVpnPluginFailure the plugin reported before, if it did: NetworkManager often says
    // only "unknown" when the plugin knew more.
    std::optional<unsigned> pluginFailure;
    QString detail;

    friend bool operator==(const TunnelReason&, const TunnelReason&) = default;
};

// A failed call to NetworkManager, with its message: the system's own words, or ours in front
// of them.
struct TunnelError
{
    QString message;
};

// How a call ended: nothing on success, else its error.
using TunnelCompletion = std::optional<TunnelError>;

// The IKEv2 profile as our NetworkManager connection holds it (EAP with user name and
// password).
struct TunnelProfile
{
    // NetworkManager's name of the connection.
    QString name;
    QString server;
    // The address the strongSwan plugin dials instead of server's name, which it would resolve
    // itself; set while the traffic block holds, which keeps the resolver out of reach.
    QString serverAddress;
    QString remoteIdentity;
    QString localIdentity;
    QString user;
    // The keyring's persistent reference to the password; never the password itself.
    std::optional<QByteArray> passwordReference;

    friend bool operator==(const TunnelProfile&, const TunnelProfile&) = default;
};

// Our one connection in the system VPN service and its tunnel. Each activation that
// starts ends with exactly one of failed, dropped or disconnected; connected comes between
// when it came up.
class TunnelService : public QObject
{
    Q_OBJECT

public:
    // Looks our connection up: afterwards profile() and state() say what NetworkManager has.
    virtual QCoro::Task<TunnelCompletion> load() = 0;
    // Writes profile into our connection, making it when there is none.
    virtual QCoro::Task<TunnelCompletion> save(TunnelProfile profile) = 0;
    // Asks NetworkManager to activate our connection. Ends with an error when it refuses at
    // once; what happens afterwards arrives as state changes and events.
    virtual QCoro::Task<TunnelCompletion> activate() = 0;
    // Asks NetworkManager to take the tunnel down. Has no result.
    virtual void deactivate() = 0;

    virtual TunnelState state() const = 0;
    // Our connection as last loaded or saved; nothing while there is none.
    virtual std::optional<TunnelProfile> profile() const = 0;
    // NetworkManager's UUID of our connection, empty while there is none.
    virtual QString connectionUuid() const = 0;
    // The UUID of our connection; while there is none, the one the next save() adds it with,
    // chosen at the first call and kept from then on, so that the connection's password can be
    // stored before the connection exists.
    virtual QString connectionUuidToBe() = 0;
    // Asks the tunnel's far side at once whether it still answers, if a tunnel is up and
    // watched; a silent one ends as dropped.
    virtual void checkAlive() {}
    // The application has just written password into the keyring's item of connection uuid
    // (an empty one: a write failed), for the next activation it starts: the service may hand
    // the system that value instead of reading it back. Nothing of it is kept beyond that.
    virtual void passwordWritten(const QString& /*uuid*/, const QString& /*password*/) {}

    // Whether the strongSwan plugin still holds a tunnel of its own without NetworkManager:
    // its routes are still in the kernel. Read without privilege and off the UI thread.
    virtual QCoro::Task<bool> tunnelLeftOver() { co_return false; }

    // Whether NetworkManager runs, as far as the service has seen: true until it learns
    // otherwise.
    bool serviceRunning() const { return m_serviceRunning; }

Q_SIGNALS:
    // The state changed; read it from state().
    void stateChanged();
    // An activation came up.
    void connected();
    // A tunnel that was up ended without anyone taking it down.
    void dropped(const kelvra::TunnelReason& reason);
    // An activation ended before it came up.
    void failed(const kelvra::TunnelReason& reason);
    // The tunnel was taken down: by a user (here or in another program), or by
    // NetworkManager without an error.
    void disconnected(bool byUser);
    // Someone else deleted our connection while no tunnel of it was active.
    void connectionRemoved();
    // NetworkManager went away or came back; read it from serviceRunning().
    void serviceRunningChanged();
    // The network under the tunnel is up again after it was down (a link back, a wake-up).
    void networkReturned();

protected:
    using QObject::QObject;
    void setServiceRunning(bool running)
    {
        if (running == m_serviceRunning)
            return;
        m_serviceRunning = running;
        Q_EMIT serviceRunningChanged();
    }

private:
    bool m_serviceRunning = true;
};

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::TunnelReason)
