#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>
#include <QUrl>

namespace kelvra {

// Turns the icon identifiers of the model and the screens ("globe", "lock.shield", ...) into
// icons of the freedesktop icon theme that mean the same, or into an SVG of our own where the
// themes have none. Screens show themeName() when the theme has it and source() otherwise.
class IconCatalog : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Icons)
    QML_SINGLETON

public:
    using QObject::QObject;

    // The freedesktop icon name for an identifier; empty when we draw that icon ourselves or
    // the identifier is unknown.
    Q_INVOKABLE static QString themeName(const QString& identifier);
    // Our own SVG for an identifier that no theme name covers; empty otherwise.
    Q_INVOKABLE static QUrl source(const QString& identifier);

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
