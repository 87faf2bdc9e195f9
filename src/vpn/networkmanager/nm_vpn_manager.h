#pragma once

#include "glib_async.h"
#include "lifetime.h"
#include "nm_secret_agent.h"
#include "vpn_service.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <optional>

typedef struct _NMClient NMClient;
typedef struct _NMRemoteConnection NMRemoteConnection;
typedef struct _NMActiveConnection NMActiveConnection;

namespace kelvra {

// The application's VPN configuration as one NetworkManager connection of the strongSwan
// plugin, with its tunnel. Everything runs on the UI thread's event loop through libnm's
// asynchronous calls; status changes come from libnm's signals. Deleting the manager cancels
// its calls, and each then ends with an error.
class NMVPNManager final : public VPNManager, public VPNConnection
{
    Q_OBJECT

public:
    // Nothing is asked of NetworkManager yet: the first call connects to it on the system bus
    // and registers the secret agent, which answers with what lookup finds.
    explicit NMVPNManager(NMSecretAgent::PasswordLookup lookup, QObject* parent = nullptr);
    ~NMVPNManager() override;

    QCoro::Task<VPNCompletion> loadFromPreferences() override;
    QCoro::Task<VPNCompletion> saveToPreferences() override;
    VPNConnection& connection() override { return *this; }
    QString configurationIdentifier() const override;

    VPNStatus status() const override { return m_status; }
    QCoro::Task<VPNCompletion> startVPNTunnel() override;
    void stopVPNTunnel() override;

private:
    friend struct ManagerCallbacks;

    // Like every call of the manager, these end with an error once the manager is gone: a
    // caller that gets none knows the manager is still there.

    // The client once NetworkManager's objects are known, or why there is none.
    QCoro::Task<VPNCompletion> ensureClient();
    // The client with NetworkManager running and our connection looked up, or why not.
    QCoro::Task<VPNCompletion> reachNetworkManager();
    // Why NetworkManager cannot be used right now, in its own words, if it cannot.
    QCoro::Task<VPNCompletion> checkRunning();
    // The save itself, one at a time.
    QCoro::Task<VPNCompletion> save();
    QCoro::Task<VPNCompletion> start(bool mayRetry);
    void tunnelFailed(unsigned reason);
    QCoro::Task<> retryStart();

    void adoptClient(GOwned<NMClient> client);
    void findConnection();
    void watchActiveConnection();
    void setActive(NMActiveConnection* active);
    void refreshStatus();
    void vpnStateChanged(unsigned state, unsigned reason);
    NMActiveConnection* baseConnection() const;

    NMSecretAgent::PasswordLookup m_lookup; // until the agent takes it
    std::unique_ptr<NMSecretAgent> m_agent;
    GOwned<NMClient> m_client;
    std::optional<VPNError> m_clientError;
    bool m_initializing = false;
    // Calls that wait for the client another call is making.
    Waiters m_clientWaiters;
    unsigned m_pluginSignal = 0;
    GOwned<NMRemoteConnection> m_connection;
    GOwned<NMActiveConnection> m_active;
    std::optional<unsigned> m_pluginFailure;
    bool m_saving = false;
    Waiters m_saveWaiters;
    // The agent's count of requests when the last start began, and when it began.
    int m_requestsAtStart = 0;
    QElapsedTimer m_started;
    // Whether a plugin in the wrong state right after this start is tried once more.
    bool m_mayRetry = false;
    VPNStatus m_status = VPNStatus::invalid;
    Lifetime m_lifetime;
};

} // namespace kelvra
