/*
 * Supplies the application's fixed tint and name, and its version as QCoreApplication holds it.
 */
#include "app_identity.h"

#include <QCoreApplication>

namespace kelvra::AppIdentity {

const QColor& accent()
{
    // Built once, so the returned reference stays valid between calls.
    static const QColor color = QColor::fromRgbF(0.2235f, 0.2863f, 0.6706f, 1.0f);
    return color;
}

QString appName()
{
    return QStringLiteral("Kelvra VPN");
}

QString currentVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
}

} // namespace kelvra::AppIdentity
