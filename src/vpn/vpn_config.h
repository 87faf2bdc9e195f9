#pragma once

#include "json_reader.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace kelvra {

// The one IKEv2 profile: kept in the settings file under "kelvraVPNConfig" as a compact JSON
// object {"server", "remoteID", "username"} stored as bytes. The password is not part of it.
struct VPNConfig
{
    Q_GADGET
    QML_VALUE_TYPE(vpnConfig)
    Q_PROPERTY(QString server MEMBER server)
    Q_PROPERTY(QString remoteID MEMBER remoteID)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(bool isComplete READ isComplete)

public:
    QString server;
    QString remoteID; // empty: the server address is the remote identity
    QString username; // also the keyring account of the password

    static constexpr const char* settingsKey = "kelvraVPNConfig";
    // Whether the tunnel is taken down when the computer goes to sleep: beside the profile in
    // the settings file, as "true" or "false"; off when missing or unreadable.
    static constexpr const char* disconnectOnSleepKey = "kelvraVPNDisconnectOnSleep";
    // Whether traffic outside the tunnel is blocked while the tunnel is wanted, and whether the
    // local network stays open then: stored the same way, off when missing.
    static constexpr const char* blockOutsideKey = "kelvraVPNBlockOutside";
    static constexpr const char* allowLocalNetworkKey = "kelvraVPNAllowLocalNetwork";

    // The stored profile, or the empty one when none is stored or it cannot be read; a stored
    // value that cannot be read is left as it is.
    static VPNConfig load();
    // Stores the profile as typed: nothing is trimmed. Nothing when it reached the settings
    // file; otherwise why not.
    [[nodiscard]] std::optional<QString> save() const;

    static bool loadDisconnectOnSleep();
    [[nodiscard]] static std::optional<QString> saveDisconnectOnSleep(bool on);
    // A switch stored beside the profile under key.
    static bool loadSwitch(const char* key);
    [[nodiscard]] static std::optional<QString> saveSwitch(const char* key, bool on);

    // A server and a user name that are not only blanks. Line breaks count as content.
    bool isComplete() const;

    // What is wrong with each field as typed, in words for the screen; empty when nothing is.
    // The server must be a host name or an IP address and nothing more, the remote ID and the
    // user name one line without control characters, blanks at either end or excess length.
    struct Problems
    {
        QString server;
        QString remoteID;
        QString username;

        bool any() const { return !server.isEmpty() || !remoteID.isEmpty() || !username.isEmpty(); }
    };
    Problems problems() const;
    // The longest remote ID and user name taken, in characters.
    static constexpr qsizetype maxIdentityLength = 255;

    QByteArray toJson() const;
    static JsonResult<VPNConfig> fromJson(QByteArrayView document);

    friend bool operator==(const VPNConfig&, const VPNConfig&) = default;
};

} // namespace kelvra
