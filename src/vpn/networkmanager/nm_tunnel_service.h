#pragma once

#include "glib_async.h"
#include "lifetime.h"
#include "liveness_probe.h"
#include "nm_saved_connection.h"
#include "nm_secret_agent.h"
#include "tunnel_service.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <optional>

typedef struct _NMClient NMClient;
typedef struct _NMRemoteConnection NMRemoteConnection;
typedef struct _NMActiveConnection NMActiveConnection;

namespace kelvra {

// Our VPN profile as one NetworkManager connection of the strongSwan plugin, with its tunnel.
// Everything runs on the UI thread's event loop through libnm's asynchronous calls; states and
// reasons come from libnm's signals. Deleting the service cancels its calls, and each then ends
// with an error.
class NMTunnelService final : public TunnelService
{
    Q_OBJECT

public:
    // Nothing is asked of NetworkManager yet: the first call connects to it on the system bus
    // and registers the secret agent, which answers with what lookup finds. The saved
    // connection's record is read from the settings here, once.
    explicit NMTunnelService(NMSecretAgent::PasswordLookup lookup, QObject* parent = nullptr);
    ~NMTunnelService() override;

    QCoro::Task<TunnelCompletion> load() override;
    QCoro::Task<TunnelCompletion> save(TunnelProfile profile) override;
    QCoro::Task<TunnelCompletion> activate() override;
    void deactivate() override;

    TunnelState state() const override { return m_state; }
    std::optional<TunnelProfile> profile() const override { return m_profile; }
    QString connectionUuid() const override;
    QString connectionUuidToBe() override;
    void checkAlive() override;
    void passwordWritten(const QString& uuid, const QString& password) override;
    QCoro::Task<bool> tunnelLeftOver() override;

private:
    friend struct ServiceCallbacks;

    // Like every call of the service, these end with an error once the service is gone: a
    // caller that gets none knows the service is still there.

    // The client once NetworkManager's objects are known, or why there is none.
    QCoro::Task<TunnelCompletion> ensureClient();
    // The client with NetworkManager running and our connection looked up, or why not.
    QCoro::Task<TunnelCompletion> reachNetworkManager();
    // Why NetworkManager cannot be used right now, in its own words, if it cannot.
    QCoro::Task<TunnelCompletion> checkRunning();
    // The save itself, one at a time.
    static TunnelError refusedProfile(const QString& why);
    QCoro::Task<TunnelCompletion> write(const TunnelProfile& profile);
    QCoro::Task<TunnelCompletion> start(bool mayRetry);
    QCoro::Task<> retryStart();

    void adoptClient(GOwned<NMClient> client);
    // NetworkManager's name on the bus got or lost its owner.
    void runningChanged();
    // NetworkManager's overall state changed: the network may be back.
    void networkStateChanged();
    void findConnection();
    void connectionRemovedElsewhere();
    void watchActiveConnection();
    void setActive(NMActiveConnection* active);
    void refreshState();
    void vpnStateChanged(unsigned state, unsigned reason);
    // NetworkManager gave up on the activation with this NMVpnConnectionStateReason.
    void activationFailed(unsigned reason);
    void pluginFailed(unsigned failure);
    TunnelReason failureReason(unsigned reason) const;
    // The activation is over: the one event that tells how.
    void endActivation(const TunnelReason& reason);
    void endActivationTakenDown(bool byUser);
    NMActiveConnection* baseConnection() const;
    // Probes the far side of the tunnel that came up, at the profile's rate.
    void watchLiveness();
    void stopWatchingLiveness();
    void serverSilent();

    NMSecretAgent::PasswordLookup m_lookup; // until the agent takes it
    std::unique_ptr<NMSecretAgent> m_agent;
    NMSavedConnection m_saved;
    GOwned<NMClient> m_client;
    std::optional<TunnelError> m_clientError;
    bool m_initializing = false;
    // Calls that wait for the client another call is making.
    Waiters m_clientWaiters;
    unsigned m_pluginSignal = 0;
    GOwned<NMRemoteConnection> m_connection;
    std::optional<TunnelProfile> m_profile;
    GOwned<NMActiveConnection> m_active;
    // What the current activation has done so far.
    struct Activation
    {
        bool cameUp = false;
        bool ended = false;
        unsigned number = 0;  // tells a later activation from this one
        bool failing = false; // failed, waiting for the plugin's reason
    };
    Activation m_activation;
    std::optional<unsigned> m_pluginFailure;
    bool m_saving = false;
    Waiters m_saveWaiters;
    // The agent's count of requests when the last start began, and when it began.
    int m_requestsAtStart = 0;
    QElapsedTimer m_started;
    // Whether a plugin in the wrong state right after this start is tried once more.
    bool m_mayRetry = false;
    TunnelState m_state = TunnelState::notSaved;
    // Whether NetworkManager last said it had a network connection.
    bool m_networkUp = false;
    std::unique_ptr<LivenessProbe> m_probe;
    Lifetime m_lifetime;
};

} // namespace kelvra
