/*
 * Turns a saved profile into a record, keeps it as JSON in the settings file, and later tests a
 * NetworkManager connection against it. of() takes the address and the remote identity from the
 * plugin data that dataFor() builds, and refusalFor() puts the record through dataFor() again, so
 * both sides of the comparison come from one function. load() returns empty fields when nothing
 * usable is stored, and refusalFor() then refuses every connection.
 */
#include "nm_saved_connection.h"

#include "json_decoding.h"
#include "json_writer.h"
#include "libnm.h"
#include "nm_logging.h"
#include "nm_vpn_profile.h"
#include "settings_store.h"

namespace kelvra {

// These names are the stored format: after renaming one, records already written no longer match
// it.
template <>
struct JsonFields<NMSavedConnection>
{
    static constexpr std::tuple fields{
        JsonField{"uuid", &NMSavedConnection::uuid},
        JsonField{"server", &NMSavedConnection::server},
        JsonField{"user", &NMSavedConnection::user},
        JsonField{"localIdentity", &NMSavedConnection::localIdentity},
        JsonField{"remoteIdentity", &NMSavedConnection::remoteIdentity},
        JsonField{"passwordReference", &NMSavedConnection::passwordReference},
    };
};

namespace {

// Reads one settings key per field, such as kelvraVPNConnection/uuid; a missing key gives an empty
// string. The last three fields stay unset, which makes refusalFor() refuse until the profile is
// saved again.
NMSavedConnection olderRecord(const SettingsStore& settings)
{
    const auto field = [&](const char* name) {
        return settings
            .text(QString::fromLatin1(NMSavedConnection::olderGroup) + u'/' + QLatin1String(name))
            .value_or(QString());
    };
    return NMSavedConnection{field("uuid"), field("server"), field("user"), {}, {}, {}};
}

} // namespace

NMSavedConnection NMSavedConnection::load()
{
    const SettingsStore settings;
    if (const std::optional<QByteArray> stored = settings.data(QString::fromLatin1(settingsKey))) {
        JsonResult<NMSavedConnection> read = fromJson(*stored);
        if (read)
            return std::move(read).value();
        qCWarning(lcVpnNm,
                  "The saved connection's record in %s cannot be read (%s); the agent "
                  "answers for no connection until the profile is saved again.",
                  qUtf8Printable(settings.fileName()), qUtf8Printable(read.error().message));
        // The older keys are not tried here: they could name a connection saved before the
        // unreadable record.
        return {};
    }
    const NMSavedConnection older = olderRecord(settings);
    if (older.uuid.isEmpty())
        return {};
    // The new value still lacks the identities, but the next load() finds it and no longer reaches
    // the older keys.
    if (const std::optional<QString> failure = older.save())
        qCWarning(lcVpnNm, "The saved connection %s stays in the older form: %s",
                  qUtf8Printable(older.uuid), qUtf8Printable(*failure));
    else
        qCInfo(lcVpnNm, "The saved connection %s is now recorded as one value.",
               qUtf8Printable(older.uuid));
    return older;
}

std::optional<QString> NMSavedConnection::save() const
{
    return SettingsStore().setData(QString::fromLatin1(settingsKey), toJson());
}

QByteArray NMSavedConnection::toJson() const
{
    return JsonWriter().value(*this).bytes();
}

JsonResult<NMSavedConnection> NMSavedConnection::fromJson(QByteArrayView document)
{
    return JsonReader::read<NMSavedConnection>(document, JsonReader::Keys::AsWritten);
}

NMSavedConnection NMSavedConnection::of(const QString& uuid, const TunnelProfile& profile)
{
    // What the plugin gets: the address it dials (the server's name, or the address it stands
    // for while the traffic block holds) and the identity it checks the certificate against.
    const NMVPNProfile::Data data = NMVPNProfile::dataFor(profile);
    // A key missing from the plugin data becomes an empty string, so remoteIdentity is set in
    // every record made here.
    const auto item = [&data](const char* key) {
        const auto found = data.find(QString::fromLatin1(key));
        return found == data.end() ? QString() : found->second;
    };
    // An empty reference is stored as unset, which leaves the agent one case of "no password" to
    // test.
    return NMSavedConnection{uuid,
                             item("address"),
                             profile.user,
                             profile.localIdentity,
                             item("remote-identity"),
                             profile.passwordReference && !profile.passwordReference->isEmpty()
                                 ? std::optional(QString::fromUtf8(*profile.passwordReference))
                                 : std::nullopt};
}

std::optional<QString> NMSavedConnection::refusalFor(NMConnection* connection) const
{
    // Without this, an empty uuid would equal that of a connection that has none, since a null
    // UUID reads as an empty string.
    if (uuid.isEmpty())
        return QStringLiteral("no connection is saved");
    if (!localIdentity || !remoteIdentity)
        return QStringLiteral("the record of the saved connection is from an older version; "
                              "it is complete once the profile is saved again");
    if (QString::fromUtf8(nm_connection_get_uuid(connection)) != uuid)
        return QStringLiteral("not the saved connection");
    NMSettingVpn* vpn = nm_connection_get_setting_vpn(connection);
    if (!vpn || g_strcmp0(nm_setting_vpn_get_service_type(vpn), NMVPNProfile::serviceType) != 0)
        return QStringLiteral("not a strongSwan connection");
    TunnelProfile saved;
    saved.server = server;
    saved.user = user;
    saved.localIdentity = *localIdentity;
    saved.remoteIdentity = *remoteIdentity;
    const NMVPNProfile::Data written = NMVPNProfile::dataFor(saved);
    // The key names come from whoever changed the connection: bounded in the log.
    const auto named = [](const QString& key) {
        return key.left(64);
    };
    guint count = 0;
    const char** keys = nm_setting_vpn_get_data_keys(vpn, &count);
    std::optional<QString> refusal;
    // Finds foreign and changed keys. It ends through its condition instead of returning, so that
    // the key array is freed below.
    for (guint i = 0; i < count && !refusal; ++i) {
        const QString key = QString::fromUtf8(keys[i]);
        const auto ours = written.find(key);
        if (ours == written.end())
            refusal = QStringLiteral("it has the plugin key \"%1\", which the application "
                                     "never writes")
                          .arg(named(key));
        else if (QString::fromUtf8(nm_setting_vpn_get_data_item(vpn, keys[i])) != ours->second)
            refusal = QStringLiteral("its plugin key \"%1\" is not the saved value").arg(key);
    }
    // Only the array is ours; the strings in it belong to the setting.
    g_free(keys);
    if (refusal)
        return refusal;
    // The loop above sees only keys the connection has. If address and remote-identity were
    // written and only a matching address is present, it finds nothing wrong, and this pass
    // reports remote-identity.
    for (const auto& [key, value] : written)
        if (!nm_setting_vpn_get_data_item(vpn, key.toUtf8().constData()))
            return QStringLiteral("it lacks the plugin key \"%1\"").arg(key);
    return std::nullopt;
}

} // namespace kelvra
