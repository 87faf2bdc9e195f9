/*
 * Decides whether an icon comes from the icon theme or from the built-in SVGs, and prepares the
 * theme lookup at startup. themeName() and source() both ask isOwn(), so for a name that is not
 * empty exactly one of them gives an answer.
 */
#include "icon_catalog.h"

#include <QIcon>
#include <QStandardPaths>

#include <string_view>

namespace kelvra {

namespace {

// The icons that no freedesktop theme has, drawn by us in icons/ and named like theme icons.
constexpr std::u16string_view ownIcons[] = {
    u"kelvra-devices-symbolic",
    u"kelvra-activity-symbolic",
    u"kelvra-update-available-symbolic",
};

bool isOwn(const QString& name)
{
    for (std::u16string_view own : ownIcons) {
        if (QStringView(own) == name)
            return true;
    }
    return false;
}

} // namespace

QString IconCatalog::themeName(const QString& name)
{
    return isOwn(name) ? QString() : name;
}

QUrl IconCatalog::source(const QString& name)
{
    if (!isOwn(name))
        return {};
    // A name added to ownIcons needs an SVG of exactly that name under this resource path.
    return QUrl(QStringLiteral("qrc:/Kelvra/icons/") + name + QStringLiteral(".svg"));
}

QIcon IconCatalog::appIcon()
{
    return QIcon::fromTheme(QStringLiteral("com.orvantis.KelvraVPN"),
                            QIcon(QStringLiteral(":/icons/com.orvantis.KelvraVPN.svg")));
}

QString IconCatalog::fallbackTheme()
{
    return QStringLiteral("Adwaita");
}

void IconCatalog::useFallbackThemeIfNone()
{
    // Platforms without a desktop theme (offscreen, for one) look only in the resources.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList system =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    // Appended behind the platform's own paths, which are therefore searched first, and without
    // duplicates.
    for (const QString& path : system) {
        if (!paths.contains(path))
            paths.append(path);
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(fallbackTheme());
    // A real theme named by the platform stays in use; the fallback then serves only the icons it
    // lacks.
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor"))
        QIcon::setThemeName(fallbackTheme());
}

} // namespace kelvra
