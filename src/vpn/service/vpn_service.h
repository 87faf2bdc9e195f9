#pragma once

// The system VPN service as the application drives it: the configuration of its one IKEv2
// profile, the tunnel's status and the service's errors. NetworkManager stands behind it in
// the app; the tests put a scripted service in its place.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace kelvra {

// The state of the system VPN connection. The values are fixed: a status outside this list can
// still reach the application and is shown as unknown.
enum class VPNStatus : int {
    invalid = 0, // no configuration of this application
    disconnected = 1,
    connecting = 2,
    connected = 3,
    reasserting = 4,
    disconnecting = 5,
};

// A failure of the system VPN service, with the service's own message.
struct VPNError
{
    QString localizedDescription;
};

// How a VPN service call ended: nothing on success, else its error.
using VPNCompletion = std::optional<VPNError>;

// An IKEv2 configuration as the application hands it to the system VPN service.
struct VPNProtocolIKEv2
{
    // How the client proves itself in IKE, before any extended authentication.
    enum class AuthenticationMethod : int { none = 0, certificate = 1, sharedSecret = 2 };
    enum class DeadPeerDetectionRate : int { none = 0, low = 1, medium = 2, high = 3 };

    QString serverAddress;
    QString remoteIdentifier;
    QString localIdentifier;
    QString username;
    // The keyring's persistent reference to the password; never the password itself.
    std::optional<QByteArray> passwordReference;
    AuthenticationMethod authenticationMethod = AuthenticationMethod::none;
    // EAP with user name and password.
    bool useExtendedAuthentication = false;
    DeadPeerDetectionRate deadPeerDetectionRate = DeadPeerDetectionRate::medium;
    bool disconnectOnSleep = false;

    friend bool operator==(const VPNProtocolIKEv2&, const VPNProtocolIKEv2&) = default;
};

// The tunnel of the application's VPN configuration.
class VPNConnection
{
public:
    virtual ~VPNConnection() = default;

    virtual VPNStatus status() const = 0;
    // Asks the system to bring the tunnel up. Ends with an error when the system refuses at
    // once; what happens afterwards arrives as status changes.
    virtual QCoro::Task<VPNCompletion> startVPNTunnel() = 0;
    // Asks the system to take the tunnel down. Has no result.
    virtual void stopVPNTunnel() = 0;
};

// The application's single configuration in the system VPN service. Loading fills the plain
// properties from the system, saving writes them back as a whole.
class VPNManager : public QObject
{
    Q_OBJECT

public:
    virtual QCoro::Task<VPNCompletion> loadFromPreferences() = 0;
    virtual QCoro::Task<VPNCompletion> saveToPreferences() = 0;
    virtual VPNConnection& connection() = 0;
    // The system's identifier of the saved configuration (NetworkManager's connection UUID),
    // empty while there is none.
    virtual QString configurationIdentifier() const { return {}; }

    const std::optional<VPNProtocolIKEv2>& protocolConfiguration() const
    {
        return m_protocolConfiguration;
    }
    void setProtocolConfiguration(std::optional<VPNProtocolIKEv2> protocol)
    {
        m_protocolConfiguration = std::move(protocol);
    }
    const QString& localizedDescription() const { return m_localizedDescription; }
    void setLocalizedDescription(const QString& description)
    {
        m_localizedDescription = description;
    }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

Q_SIGNALS:
    // The connection's status changed; read it from connection().
    void statusDidChange();
    // A tunnel that had started failed later on; reason tells why in words.
    void tunnelDidFail(const QString& reason);

protected:
    using QObject::QObject;

private:
    std::optional<VPNProtocolIKEv2> m_protocolConfiguration;
    QString m_localizedDescription;
    bool m_enabled = false;
};

} // namespace kelvra
