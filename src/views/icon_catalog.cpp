#include "icon_catalog.h"

#include <QIcon>
#include <QStandardPaths>

#include <string_view>

namespace kelvra {

namespace {

struct Entry
{
    std::u16string_view identifier;
    std::u16string_view themeName; // empty: our own SVG, named after the identifier
};

// Symbolic names first: themes without them fall back to the full-colour name by dropping
// the last "-" part.
constexpr Entry entries[] = {
    {u"lock.shield", u"network-vpn-symbolic"},
    {u"square.grid.2x2", u"view-grid-symbolic"},
    {u"shield.lefthalf.filled", u"security-high-symbolic"},
    {u"globe", u"web-browser-symbolic"},
    {u"laptopcomputer.and.iphone", u""},
    {u"waveform.path.ecg", u""},
    {u"gearshape", u"emblem-system-symbolic"},
    {u"wifi.slash", u"network-wireless-offline-symbolic"},
    {u"arrow.down.circle.fill", u""},
    {u"arrow.clockwise", u"view-refresh-symbolic"},
    {u"line.3.horizontal", u"open-menu-symbolic"},
};

const Entry* find(const QString& identifier)
{
    for (const Entry& entry : entries) {
        if (QStringView(entry.identifier) == identifier)
            return &entry;
    }
    return nullptr;
}

} // namespace

QString IconCatalog::themeName(const QString& identifier)
{
    const Entry* entry = find(identifier);
    return entry ? QStringView(entry->themeName).toString() : QString();
}

QUrl IconCatalog::source(const QString& identifier)
{
    const Entry* entry = find(identifier);
    if (!entry || !entry->themeName.empty())
        return {};
    return QUrl(QStringLiteral("qrc:/Kelvra/icons/") + identifier + QStringLiteral(".svg"));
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
    for (const QString& path : system) {
        if (!paths.contains(path))
            paths.append(path);
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(fallbackTheme());
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor"))
        QIcon::setThemeName(fallbackTheme());
}

} // namespace kelvra
