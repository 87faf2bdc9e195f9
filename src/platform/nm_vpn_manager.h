#pragma once

#include "nm_secret_agent.h"
#include "vpn_manager.h"

#include <QString>

#include <memory>
#include <optional>

typedef struct _GCancellable GCancellable;
typedef struct _NMClient NMClient;
typedef struct _NMRemoteConnection NMRemoteConnection;
typedef struct _NMActiveConnection NMActiveConnection;

namespace kelvra {

// The application's VPN configuration as one NetworkManager connection of the strongSwan
// plugin, with its tunnel. Everything runs on the UI thread's event loop through libnm's
// asynchronous calls; status changes come from libnm's signals.
class NMVPNManager final : public VPNManager, public VPNConnection
{
    Q_OBJECT

public:
    // Nothing is asked of NetworkManager yet: the first call connects to it on the system bus
    // and registers the secret agent.
    explicit NMVPNManager(QObject* parent = nullptr);
    ~NMVPNManager() override;

    QCoro::Task<VPNCompletion> loadFromPreferences() override;
    QCoro::Task<VPNCompletion> saveToPreferences() override;
    VPNConnection& connection() override { return *this; }

    VPNStatus status() const override { return m_status; }
    QCoro::Task<VPNCompletion> startVPNTunnel() override;
    void stopVPNTunnel() override;

Q_SIGNALS:
    void clientInitialized();

private:
    friend struct ManagerCallbacks;

    // The client once NetworkManager's objects are known, or why there is none.
    QCoro::Task<VPNCompletion> ensureClient();
    // The client with NetworkManager running and our connection looked up, or why not.
    QCoro::Task<VPNCompletion> reachNetworkManager();
    // Why NetworkManager cannot be used right now, in its own words, if it cannot.
    QCoro::Task<VPNCompletion> checkRunning();

    void adoptClient(NMClient* client);
    void findConnection();
    void setConnection(NMRemoteConnection* connection);
    void watchActiveConnection();
    void refreshStatus();
    void vpnStateChanged(unsigned state, unsigned reason);
    NMActiveConnection* baseConnection() const;

    std::unique_ptr<NMSecretAgent> m_agent;
    GCancellable* m_cancellable;
    NMClient* m_client = nullptr;
    std::optional<VPNError> m_clientError;
    bool m_initializing = false;
    unsigned m_pluginSignal = 0;
    NMRemoteConnection* m_connection = nullptr;
    NMActiveConnection* m_active = nullptr;
    std::optional<unsigned> m_pluginFailure;
    VPNStatus m_status = VPNStatus::invalid;
};

} // namespace kelvra
