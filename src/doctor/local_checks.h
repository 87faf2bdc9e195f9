#pragma once

#include "check_result.h"

#include <QStringList>

namespace kelvra::LocalChecks {

// Where NetworkManager looks for the .name files of its VPN plugins.
QStringList defaultPluginDirectories();
// Where strongSwan keeps its plugins (libstrongswan-NAME.so).
QString defaultStrongSwanPluginDirectory();

// The strongSwan plugin registered with NetworkManager: a .name file in one of directories
// naming service org.freedesktop.NetworkManager.strongswan, whose program exists and may run.
CheckResult vpnPlugin(const QStringList& directories);

// The strongSwan plugins an EAP login with a server certificate needs, in directory, each
// with the Debian package that brings it.
CheckResult strongSwanPlugins(const QString& directory);

// The process ids of the running charon-nm (the strongSwan plugin), read from /proc.
QList<qint64> charonNmProcesses(const QString& procDirectory = QStringLiteral("/proc"));

} // namespace kelvra::LocalChecks
