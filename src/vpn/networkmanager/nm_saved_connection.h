#pragma once

#include "json_reader.h"

#include <QByteArray>
#include <QString>

#include <optional>

typedef struct _NMConnection NMConnection;

namespace kelvra {

// The one NetworkManager connection the application saved, as it saved it: kept in the settings
// file beside the profile, so that the secret agent answers for that connection only, also
// after a restart, and never for a copy of it or for one that was changed behind our back. It
// is one value, the bytes of a compact JSON object {"uuid", "server", "user"}, written in one
// write: a failed write leaves the earlier record whole.
struct NMSavedConnection
{
    QString uuid;
    QString server;
    QString user;

    static constexpr const char* settingsKey = "kelvraVPNSavedConnection";
    // Where older versions kept the three fields, one key each.
    static constexpr const char* olderGroup = "kelvraVPNConnection";

    // The record in the settings file; empty fields when there is none. A record only in the
    // older form is written anew as one value (when that fails, it is still read from there).
    static NMSavedConnection load();
    // Nothing when the record reached the settings file; otherwise why not.
    [[nodiscard]] std::optional<QString> save() const;

    // Why the agent must not give the password to connection, or nothing when it is the
    // saved one: the same UUID, the strongSwan plugin, the saved server and user name.
    std::optional<QString> refusalFor(NMConnection* connection) const;

    QByteArray toJson() const;
    static JsonResult<NMSavedConnection> fromJson(QByteArrayView document);

    friend bool operator==(const NMSavedConnection&, const NMSavedConnection&) = default;
};

} // namespace kelvra
