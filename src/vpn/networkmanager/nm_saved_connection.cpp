#include "nm_saved_connection.h"

#include "libnm.h"
#include "nm_vpn_profile.h"
#include "settings_store.h"

namespace kelvra {

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(NMSavedConnection::settingsGroup) + u'/' + QLatin1String(name);
}

} // namespace

NMSavedConnection NMSavedConnection::load()
{
    const SettingsStore settings;
    return NMSavedConnection{settings.text(key("uuid")).value_or(QString()),
                             settings.text(key("server")).value_or(QString()),
                             settings.text(key("user")).value_or(QString())};
}

std::optional<QString> NMSavedConnection::save() const
{
    SettingsStore settings;
    if (std::optional<QString> failure = settings.setText(key("uuid"), uuid))
        return failure;
    if (std::optional<QString> failure = settings.setText(key("server"), server))
        return failure;
    return settings.setText(key("user"), user);
}

std::optional<QString> NMSavedConnection::refusalFor(NMConnection* connection) const
{
    if (uuid.isEmpty())
        return QStringLiteral("no connection is saved");
    if (QString::fromUtf8(nm_connection_get_uuid(connection)) != uuid)
        return QStringLiteral("not the saved connection");
    NMSettingVpn* vpn = nm_connection_get_setting_vpn(connection);
    if (!vpn || g_strcmp0(nm_setting_vpn_get_service_type(vpn), NMVPNProfile::serviceType) != 0)
        return QStringLiteral("not a strongSwan connection");
    if (QString::fromUtf8(nm_setting_vpn_get_data_item(vpn, "address")) != server)
        return QStringLiteral("the server is not the saved one");
    if (QString::fromUtf8(nm_setting_vpn_get_data_item(vpn, "user")) != user)
        return QStringLiteral("the user name is not the saved one");
    return std::nullopt;
}

} // namespace kelvra
