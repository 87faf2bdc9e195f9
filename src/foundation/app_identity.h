#pragma once

#include <QColor>
#include <QString>

// Who the application is: its tint, its name and the version it runs.
namespace kelvra::AppIdentity {

// The application's tint: sRGB (0.2235, 0.2863, 0.6706), about 57, 73, 171.
const QColor& accent();

// The display name, "Kelvra VPN".
QString appName();

// The version the build stamped into the application, read anew on every call; "1.0.0" when
// the application carries none.
QString currentVersion();

} // namespace kelvra::AppIdentity
