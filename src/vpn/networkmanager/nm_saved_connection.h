#pragma once

#include "json_reader.h"
#include "tunnel_service.h"

#include <QByteArray>
#include <QString>

#include <optional>

typedef struct _NMConnection NMConnection;

namespace kelvra {

// The one NetworkManager connection the application saved, as it saved it: kept in the settings
// file beside the profile, so that the secret agent answers for that connection only, also
// after a restart, and never for a copy of it or for one that was changed behind our back. It
// is one value, the bytes of a compact JSON object {"uuid", "server", "user", "localIdentity",
// "remoteIdentity", "passwordReference"}, written in one write: a failed write leaves the
// earlier record whole. Records of older versions lack the last three.
struct NMSavedConnection
{
    QString uuid;
    // The plugin's address: the server's name, or the address dialled instead while the traffic
    // block holds.
    QString server;
    QString user;
    std::optional<QString> localIdentity;
    std::optional<QString> remoteIdentity;
    // The keyring's reference to the password: the agent looks up this one, never the one a
    // request's connection carries.
    std::optional<QString> passwordReference;

    static constexpr const char* settingsKey = "kelvraVPNSavedConnection";
    // Where older versions kept the three fields, one key each.
    static constexpr const char* olderGroup = "kelvraVPNConnection";

    // The record in the settings file; empty fields when there is none. A record only in the
    // older form is written anew as one value (when that fails, it is still read from there).
    static NMSavedConnection load();
    // Nothing when the record reached the settings file; otherwise why not.
    [[nodiscard]] std::optional<QString> save() const;

    // The record of profile saved as the connection with this UUID.
    static NMSavedConnection of(const QString& uuid, const TunnelProfile& profile);

    // Why the agent must not give the password to connection, or nothing when it is the
    // saved one: the same UUID, the strongSwan plugin, and exactly the plugin data the
    // application wrote for the saved profile, no key more or less and no value changed.
    std::optional<QString> refusalFor(NMConnection* connection) const;

    QByteArray toJson() const;
    static JsonResult<NMSavedConnection> fromJson(QByteArrayView document);

    friend bool operator==(const NMSavedConnection&, const NMSavedConnection&) = default;
};

} // namespace kelvra
