#pragma once

#include "lifetime.h"
#include "secret_store.h"
#include "system_sleep.h"
#include "tunnel_service.h"
#include "vpn_config.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQmlIntegration/qqmlintegration.h>
#include <QVariant>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace kelvra {

class NMTrafficBlock;

// The one object that drives the system VPN: it holds the profile and password being edited,
// mirrors the state of the system's connection, writes the profile into the system VPN
// configuration and starts and stops the tunnel. Every failure ends up in lastError; a connect
// that failed and a tunnel that dropped are also told as events, with their sentence.
class VPNController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one VPN controller.")
    Q_PROPERTY(int status READ statusValue NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY statusChanged)
    Q_PROPERTY(kelvra::VPNConfig config READ config WRITE setConfig NOTIFY configChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool hasStoredPassword READ hasStoredPassword NOTIFY hasStoredPasswordChanged)
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(bool keyringWaiting READ keyringWaiting NOTIFY keyringWaitingChanged)
    Q_PROPERTY(bool tunnelFailed READ tunnelFailed NOTIFY tunnelFailedChanged)
    Q_PROPERTY(bool disconnectOnSleep READ disconnectOnSleep WRITE setDisconnectOnSleep NOTIFY
                   disconnectOnSleepChanged)
    Q_PROPERTY(bool blockOutside READ blockOutside WRITE setBlockOutside NOTIFY blockChanged)
    Q_PROPERTY(bool allowLocalNetwork READ allowLocalNetwork WRITE setAllowLocalNetwork NOTIFY
                   blockChanged)
    Q_PROPERTY(bool trafficBlockPresent READ trafficBlockPresent NOTIFY blockChanged)
    Q_PROPERTY(bool trafficBlocked READ trafficBlocked NOTIFY blockChanged)
    Q_PROPERTY(bool trafficBlockLeftOver READ trafficBlockLeftOver NOTIFY blockChanged)

public:
    // On NetworkManager, with the application's secret agent, which answers from the keyring
    // through a store of its own. There is one such controller per process: NetworkManager
    // takes one agent of ours.
    explicit VPNController(QObject* parent = nullptr);
    // On a given service, which must outlive the controller.
    explicit VPNController(TunnelService& service, QObject* parent = nullptr);
    ~VPNController() override;

    TunnelState status() const { return m_status; }
    QString statusText() const;
    bool isBusy() const;
    const VPNConfig& config() const { return m_config; }
    // NetworkManager's reason number of the last failed or dropped tunnel (0 for the app's
    // own reasons, such as a server that stopped answering).
    unsigned lastFailureCode() const { return m_lastFailureCode; }
    void setConfig(const VPNConfig& config);
    // The password typed in and not yet stored: once the keyring holds it, the field is empty
    // again and the secret agent answers from the keyring.
    const QString& password() const { return m_password; }
    void setPassword(const QString& password);
    // Whether the keyring holds a password of the profile's user name, as far as the saved
    // connection's reference and the last store tell.
    bool hasStoredPassword() const;
    const std::optional<QString>& lastError() const { return m_lastError; }
    // Whether the keyring shows a prompt for us: it waits for the person to unlock it or to
    // allow access.
    bool keyringWaiting() const;
    // The last connect failed or the tunnel dropped, and no connect began since, nor did a
    // tunnel come up.
    bool tunnelFailed() const { return m_tunnelFailed; }
    // Whether the tunnel is taken down when the computer goes to sleep; stored at once.
    bool disconnectOnSleep() const { return m_disconnectOnSleep; }
    void setDisconnectOnSleep(bool on);

    // Whether all traffic but the VPN server's is blocked while the tunnel is wanted (connecting,
    // up, reconnecting, asleep to come back): NetworkManager holds the block, also after the
    // application ends, until this is turned off or Disconnect is pressed. Stored at once.
    bool blockOutside() const { return m_blockOutside; }
    void setBlockOutside(bool on);
    // Whether the block leaves the local network open (private and link-local ranges).
    bool allowLocalNetwork() const { return m_allowLocalNetwork; }
    void setAllowLocalNetwork(bool on);
    // Whether NetworkManager holds a block of ours, ours from this run or left over.
    bool trafficBlockPresent() const;
    // Whether the block holds while the tunnel is not up: nothing goes out until it is back.
    bool trafficBlocked() const;
    // A block found at the start, left by an earlier run that ended while it held.
    bool trafficBlockLeftOver() const { return m_blockLeftOver; }
    // Turns the block off and lifts it, ours or left over.
    Q_INVOKABLE void liftTrafficBlock();

    // Reloads the system configuration and copies its status.
    QCoro::Task<> loadPreferences();
    // Saves the profile and password, then writes the system configuration.
    QCoro::Task<> apply();
    // Clears the last error, applies the profile and starts the tunnel.
    QCoro::Task<> connect();
    // Asks the system to stop the tunnel; one that is still being set up is cancelled.
    void disconnect();
    // Whether disconnect() is what the user is offered: a tunnel that is up, or on its way up
    // (connecting, reconnecting), which it cancels.
    bool offersDisconnect() const;

Q_SIGNALS:
    void statusChanged();
    void configChanged();
    void passwordChanged();
    void hasStoredPasswordChanged();
    void lastErrorChanged();
    void keyringWaitingChanged();
    void tunnelFailedChanged();
    void disconnectOnSleepChanged();
    void blockChanged();

    // The tunnel came up, whoever started it.
    void tunnelConnected();
    // A connect failed; message is the last error it left. lastFailureCode() has
    // NetworkManager's reason.
    void connectFailed(const QString& message);
    // A tunnel that was up ended without anyone taking it down.
    void tunnelDropped(const QString& message);
    // The tunnel was taken down: by a user, here or in another program, or by NetworkManager
    // without an error.
    void tunnelDisconnected(bool byUser);

private:
    struct OwnService
    {
        std::unique_ptr<TunnelService> service;
        QPointer<SecretStore> agentKeyring;
    };
    static OwnService makeOwnService();
    VPNController(OwnService own, QObject* parent);

    // Every assignment notifies, also when the value does not change.
    void setStatus(TunnelState status);
    void setLastError(std::optional<QString> message);
    void setTunnelFailed(bool failed);
    // Puts a failed step's message into lastError; true when the step failed.
    bool failed(const TunnelCompletion& completion);
    // The tunnel service's events, as the controller tells them.
    void activationEnded(const TunnelReason& reason, bool dropped);
    QCoro::Task<> applyAlone();
    // Brings back a tunnel the user wanted up that dropped without anyone asking: the first
    // try at once, then after a pause that doubles up to a minute, until it is up, the user
    // disconnects or a try fails for a reason another try cannot mend.
    void startReconnecting();
    void stopReconnecting();
    void scheduleReconnect();
    QCoro::Task<> reconnectOnce();
    // The next try at once, and the pauses after it from the shortest again.
    void retryFromTheStart();
    // A reconnect waiting for its pause tries at once: the network under the tunnel is back.
    void reconnectNow();
    // NetworkManager went away or came back.
    void serviceRunningChanged();
    // What NetworkManager's absence means for the user, with a tunnel left over or without.
    QCoro::Task<> tellNetworkManagerGone();
    // Once NetworkManager is back with our connection, a tunnel still wanted comes back too.
    void resumeAfterService();
    // The computer is about to sleep, or woke up.
    void aboutToSleep();
    void resumed();
    // The sleep lock is held while a tunnel is up, and while it is taken down for sleep.
    void updateSleepLock();
    // Asks for the block or lifts it as the switch and the wanted tunnel say; holding resolves
    // the server's name again.
    void updateBlock();
    // Stores one of the block's switches (the key in the settings file) and tells of it.
    void storeSwitch(const char* key, bool on);
    QCoro::Task<> holdBlock();
    QCoro::Task<> liftBlock();
    // The address the strongSwan plugin dials instead of the server's name while the block is
    // on (it would resolve the name under the block), or none; saved is the profile last
    // written, servers the addresses the block lets through.
    QString dialAddress(const TunnelProfile& saved, const QList<QHostAddress>& servers) const;
    // Writes that address into the saved connection when it changed.
    QCoro::Task<> followBlock();
    // The status the service's state shows as, while reconnecting too.
    TunnelState shownStatus(TunnelState state) const;
    // The account whose password the keyring holds, as far as we know; notifies a change of
    // hasStoredPassword.
    void setStoredPasswordAccount(const QString& account);
    // What the last apply that went through without a failure saved, to tell a repeat apply
    // that nothing changed since.
    struct Applied
    {
        VPNConfig config;
        TunnelProfile profile;
        QString uuid;
    };
    // Keeps a dismissed prompt's message: the rest of the action asks the keyring no more.
    void noteDismissal(const SecretError& error);

    int statusValue() const { return static_cast<int>(m_status); }
    QVariant lastErrorValue() const;

    // Destroyed last: the service of the default constructor.
    std::unique_ptr<TunnelService> m_ownService;
    TunnelState m_status = TunnelState::notSaved;
    VPNConfig m_config;
    QString m_password;
    std::optional<QString> m_lastError;
    unsigned m_lastFailureCode = 0;
    bool m_tunnelFailed = false;
    bool m_disconnectOnSleep = false;
    TunnelService& m_service;
    SecretStore m_keyring;
    bool m_applying = false;
    Waiters m_applyWaiters;
    // Counts connect() and disconnect() calls, so that a connect knows when it was overtaken.
    quint64 m_actions = 0;
    std::optional<Applied> m_applied;
    // The profile as this controller last wrote it into NetworkManager.
    std::optional<TunnelProfile> m_lastSaved;
    // A write of the address the plugin dials is on its way; the next one waits for it.
    bool m_followingBlock = false;
    Waiters m_followWaiters;
    QString m_storedPasswordAccount;
    // Storing the password failed during the current connect.
    bool m_storeFailed = false;
    // The person dismissed a keyring prompt during the current apply: it asks no more.
    std::optional<QString> m_keyringDismissed;
    QPointer<SecretStore> m_agentKeyring; // the store the agent answers from, if ours
    // The user's last word was Connect, and no failure since said that trying again is futile.
    bool m_wantUp = false;
    bool m_reconnecting = false;
    int m_reconnectTries = 0;
    QTimer m_reconnectTimer;
    // NetworkManager went away while the tunnel was wanted.
    bool m_awaitingService = false;
    // NetworkManager showed our connection at least once.
    bool m_serviceSeen = false;
    // The last error that says NetworkManager is away, while it stands.
    QString m_serviceGoneMessage;
    quint64 m_serviceGoneRounds = 0;
    // The computer sleeps (no reconnect tries meanwhile); the tunnel the user wanted was taken
    // down for it.
    bool m_asleep = false;
    bool m_wantUpAfterSleep = false;
    bool m_downForSleep = false;
    // The computer's sleep, with the controller of the default constructor only.
    std::unique_ptr<SystemSleep> m_sleep;
    // The traffic block, with the controller of the default constructor only.
    std::unique_ptr<NMTrafficBlock> m_block;
    bool m_blockOutside = false;
    bool m_allowLocalNetwork = false;
    // This run asked for the block, and has not lifted it since.
    bool m_blockHeld = false;
    bool m_blockLeftOver = false;
    Lifetime m_lifetime;
};

} // namespace kelvra
