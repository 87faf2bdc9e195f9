#include "nm_vpn_profile.h"

#include "libnm.h"
#include "nm_logging.h"

namespace kelvra::NMVPNProfile {

namespace {

QString item(NMSettingVpn* vpn, const char* key)
{
    return QString::fromUtf8(nm_setting_vpn_get_data_item(vpn, key));
}

const char* userData(NMConnection* connection, const char* key)
{
    auto* user = NM_SETTING_USER(nm_connection_get_setting(connection, NM_TYPE_SETTING_USER));
    return user ? nm_setting_user_get_data(user, key) : nullptr;
}

} // namespace

Data dataFor(const TunnelProfile& profile)
{
    Data data;
    // Empty values are left out: NetworkManager does not keep empty data items.
    const auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            data[QString::fromLatin1(key)] = value;
    };
    // Dialled by its address, the server still has to prove the name: the plugin checks its
    // certificate against the remote identity, which is the address when none is given.
    const bool byAddress = !profile.serverAddress.isEmpty();
    add("address", byAddress ? profile.serverAddress : profile.server);
    // EAP: the user name and the password.
    add("method", QStringLiteral("eap"));
    add("user", profile.user);
    add("local-identity", profile.localIdentity);
    add("remote-identity",
        byAddress && profile.remoteIdentity.isEmpty() ? profile.server : profile.remoteIdentity);
    add("virtual", QStringLiteral("yes"));
    // Agent-owned: NetworkManager asks a secret agent each time and never stores it.
    add("password-flags", QStringLiteral("1"));
    return data;
}

GOwned<NMConnection> connectionFor(const TunnelProfile& profile, const QString& uuid,
                                   const QString& owner, QString* refused)
{
    GOwned<NMConnection> connection(nm_simple_connection_new());
    // libnm's word when it does not take a value; the first one counts.
    const auto refuse = [refused](const char* what, GError* error) {
        const QString why = error ? QString::fromUtf8(error->message) : QString();
        qWarning("libnm refused the connection's %s: %s", what, qPrintable(why));
        if (refused && refused->isEmpty())
            *refused = why.isEmpty() ? QString::fromLatin1(what) : why;
        g_clear_error(&error);
    };

    auto* general = NM_SETTING_CONNECTION(nm_setting_connection_new());
    QByteArray uuidText = uuid.toUtf8();
    if (uuidText.isEmpty()) {
        char* random = g_uuid_string_random();
        uuidText = random;
        g_free(random);
    }
    g_object_set(general, NM_SETTING_CONNECTION_ID, profile.name.toUtf8().constData(),
                 NM_SETTING_CONNECTION_UUID, uuidText.constData(), NM_SETTING_CONNECTION_TYPE,
                 NM_SETTING_VPN_SETTING_NAME, NM_SETTING_CONNECTION_AUTOCONNECT, FALSE, nullptr);
    if (!nm_setting_connection_add_permission(general, "user", owner.toUtf8().constData(), nullptr))
        refuse("owner", nullptr);
    nm_connection_add_setting(connection.get(), NM_SETTING(general));

    auto* vpn = NM_SETTING_VPN(nm_setting_vpn_new());
    g_object_set(vpn, NM_SETTING_VPN_SERVICE_TYPE, serviceType, nullptr);
    for (const auto& [key, value] : dataFor(profile))
        nm_setting_vpn_add_data_item(vpn, key.toUtf8().constData(), value.toUtf8().constData());
    nm_connection_add_setting(connection.get(), NM_SETTING(vpn));

    auto* user = NM_SETTING_USER(nm_setting_user_new());
    const auto setData = [&](const char* key, const char* value) {
        GError* error = nullptr;
        if (!nm_setting_user_set_data(user, key, value, &error))
            refuse(key, error);
    };
    setData(markerKey, markerValue);
    if (!profile.serverAddress.isEmpty())
        setData(serverNameKey, profile.server.toUtf8().constData());
    if (profile.passwordReference && !profile.passwordReference->isEmpty())
        setData(referenceKey, profile.passwordReference->constData());
    nm_connection_add_setting(connection.get(), NM_SETTING(user));

    // The tunnel's DNS servers alone, asked for on every connection: NetworkManager takes the DNS
    // priority from the connection as it activates it (a change while the tunnel is up counts
    // only from the next connect), and whether the server routes everything is known only once
    // the tunnel is up. A negative priority leaves every connection with a greater one out of
    // NetworkManager's resolver configuration; the routing domain "~." sends every name to these
    // servers where systemd-resolved resolves. A split tunnel's names go there too.
    for (NMSetting* ip : {nm_setting_ip4_config_new(), nm_setting_ip6_config_new()}) {
        g_object_set(ip, NM_SETTING_IP_CONFIG_METHOD, "auto", NM_SETTING_IP_CONFIG_DNS_PRIORITY,
                     exclusiveDnsPriority, nullptr);
        nm_setting_ip_config_add_dns_search(NM_SETTING_IP_CONFIG(ip), allNamesDomain);
        nm_connection_add_setting(connection.get(), ip);
    }
    qCInfo(lcVpnNm,
           "The profile asks for the tunnel's DNS servers alone (DNS priority %d, routing "
           "domain %s), whether or not the tunnel carries the default route.",
           exclusiveDnsPriority, allNamesDomain);
    return connection;
}

bool isOurs(NMConnection* connection)
{
    return g_strcmp0(userData(connection, markerKey), markerValue) == 0;
}

TunnelProfile profileOf(NMConnection* connection)
{
    TunnelProfile profile;
    profile.name = QString::fromUtf8(nm_connection_get_id(connection));
    if (NMSettingVpn* vpn = nm_connection_get_setting_vpn(connection)) {
        profile.server = item(vpn, "address");
        if (const char* name = userData(connection, serverNameKey); name && *name) {
            profile.serverAddress = profile.server;
            profile.server = QString::fromUtf8(name);
        }
        profile.user = item(vpn, "user");
        profile.localIdentity = item(vpn, "local-identity");
        profile.remoteIdentity = item(vpn, "remote-identity");
    }
    profile.passwordReference = passwordReferenceOf(connection);
    return profile;
}

std::optional<QByteArray> passwordReferenceOf(NMConnection* connection)
{
    const char* reference = userData(connection, referenceKey);
    if (!reference || !*reference)
        return std::nullopt;
    return QByteArray(reference);
}

} // namespace kelvra::NMVPNProfile
