#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelvra {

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

} // namespace kelvra
