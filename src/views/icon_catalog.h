#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>
#include <QUrl>

namespace kelvra {

// Icons by their freedesktop names ("web-browser-symbolic", "network-vpn-symbolic", ...): the
// icon theme's, or an SVG of our own, named like a theme icon, where the themes have none.
// Screens show themeName() when it is not empty and source() otherwise. The names are the
// symbolic ones: a theme without them falls back to the full-colour icon by dropping the last
// "-" part.
class IconCatalog : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Icons)
    QML_SINGLETON

public:
    using QObject::QObject;

    // The name to look up in the icon theme; empty when the icon is one of ours.
    Q_INVOKABLE static QString themeName(const QString& name);
    // Our own SVG for an icon that no theme has; empty otherwise.
    Q_INVOKABLE static QUrl source(const QString& name);

    // The application's own icon: the icon theme's com.orvantis.KelvraVPN, which the install
    // puts into hicolor and a theme may restyle, else the copy built into the app.
    static QIcon appIcon();

    // The theme the app falls back to, installed with it.
    static QString fallbackTheme();
    // Uses fallbackTheme() when the platform names no icon theme, or only hicolor, which
    // holds application icons only. Call once the application object exists.
    static void useFallbackThemeIfNone();
};

} // namespace kelvra
