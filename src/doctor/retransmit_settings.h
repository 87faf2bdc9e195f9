#pragma once

#include <QByteArray>
#include <QString>

namespace kelvra {

// How charon-nm (NetworkManager's strongSwan plugin) repeats an IKE request nobody answers:
// the first repeat after timeout seconds, each next wait base times the one before (at most
// limit seconds, when set), tries repeats in all; after the last wait it gives up. What the
// charon-nm section of strongSwan's configuration leaves out keeps strongSwan 5.9's default.
struct RetransmitSettings
{
    // The file the kelvra-vpn package installs for the plugin.
    static constexpr const char* packageFile = "/etc/strongswan.d/kelvra-vpn-charon-nm.conf";

    int tries = 5;
    double timeout = 4.0;
    double base = 1.8;
    double limit = 0; // none

    // The settings in strongswan.conf syntax text; a value that is no number keeps the default.
    static RetransmitSettings parse(const QByteArray& text);
    // The settings in the file at path (its first 64 KiB); the defaults when there is none.
    static RetransmitSettings read(const QString& path);

    // Seconds from the first send of a request until the plugin gives up on it, rounded.
    int windowSeconds() const;

    bool operator==(const RetransmitSettings&) const = default;
};

} // namespace kelvra
