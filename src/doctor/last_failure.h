#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kelvra {

// The last tunnel failure, kept in the settings file (key "kelvraLastTunnelFailure", a compact
// JSON object {"reason", "text", "at"}) by the app so that the doctor, another process, can
// show it. No secret is part of it.
struct LastFailure
{
    static constexpr const char* settingsKey = "kelvraLastTunnelFailure";

    // NetworkManager's reason number (NMActiveConnectionStateReason or NMVpnConnectionStateReason).
    int reason = 0;
    // The app's own text for it, as the Connection screen showed it.
    QString text;
    QDateTime at;

    // The stored record; nothing when none is stored or it cannot be read.
    static std::optional<LastFailure> load();
    // Nothing when it reached the settings file; otherwise why not.
    [[nodiscard]] std::optional<QString> save() const;

    QByteArray toJson() const;
    static std::optional<LastFailure> fromJson(const QByteArray& document);

    friend bool operator==(const LastFailure&, const LastFailure&) = default;
};

} // namespace kelvra
