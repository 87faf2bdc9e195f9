// moc cannot parse the standard headers that GLib's and ours pull in together; it needs none
// of them.
#ifndef Q_MOC_RUN
#include "libnm.h"
#include "nm_saved_connection.h"
#include "nm_vpn_profile.h"
#endif

#include <QTest>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

QString item(NMConnection* connection, const char* key)
{
    return QString::fromUtf8(
        nm_setting_vpn_get_data_item(nm_connection_get_setting_vpn(connection), key));
}

TunnelProfile sample()
{
    TunnelProfile profile;
    profile.name = u"KelvraVPN"_s;
    profile.server = u"vpn.example.net"_s;
    profile.remoteIdentity = u"gw.example.net"_s;
    profile.localIdentity = u"\u00e5sa"_s;
    profile.user = u"\u00e5sa"_s;
    profile.passwordReference = QByteArray("{\"path\":\"/p/1\",\"account\":\"\u00e5sa\"}");
    return profile;
}

const char* userData(NMConnection* connection, const char* key)
{
    auto* user = NM_SETTING_USER(nm_connection_get_setting(connection, NM_TYPE_SETTING_USER));
    return user ? nm_setting_user_get_data(user, key) : nullptr;
}

} // namespace

class TestNMVPNProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theConnectionIsValidAndReadsBack()
    {
        const TunnelProfile profile = sample();
        const GOwned<NMConnection> connection =
            NMVPNProfile::connectionFor(profile, QString(), u"me"_s);
        GError* error = nullptr;
        QVERIFY2(nm_connection_verify(connection.get(), &error), error ? error->message : "");
        QVERIFY(NMVPNProfile::isOurs(connection.get()));
        QCOMPARE(NMVPNProfile::profileOf(connection.get()), profile);
        QCOMPARE(QString::fromUtf8(nm_connection_get_id(connection.get())), u"KelvraVPN"_s);

        NMSettingConnection* general = nm_connection_get_setting_connection(connection.get());
        QVERIFY(!nm_setting_connection_get_autoconnect(general));
        QCOMPARE(nm_setting_connection_get_num_permissions(general), 1u);
        QVERIFY(nm_setting_connection_permissions_user_allowed(general, "me"));
        QVERIFY(!nm_setting_connection_permissions_user_allowed(general, "someone-else"));
        QCOMPARE(item(connection.get(), "method"), u"eap"_s);
        QCOMPARE(item(connection.get(), "virtual"), u"yes"_s);
        QCOMPARE(item(connection.get(), "password-flags"), u"1"_s);
        QCOMPARE(nm_setting_vpn_get_num_secrets(nm_connection_get_setting_vpn(connection.get())),
                 0u);
    }

    void anUpdateKeepsTheIdentity()
    {
        const GOwned<NMConnection> first =
            NMVPNProfile::connectionFor(sample(), QString(), u"me"_s);
        const QString uuid = QString::fromUtf8(nm_connection_get_uuid(first.get()));
        const GOwned<NMConnection> second = NMVPNProfile::connectionFor(sample(), uuid, u"me"_s);
        QCOMPARE(QString::fromUtf8(nm_connection_get_uuid(second.get())), uuid);
    }

    void emptyValuesAndNoReferenceAreLeftOut()
    {
        TunnelProfile profile;
        profile.name = u"KelvraVPN"_s;
        const GOwned<NMConnection> connection =
            NMVPNProfile::connectionFor(profile, QString(), u"me"_s);
        QVERIFY(!nm_setting_vpn_get_data_item(nm_connection_get_setting_vpn(connection.get()),
                                              "remote-identity"));
        QCOMPARE(NMVPNProfile::passwordReferenceOf(connection.get()), std::nullopt);
        QCOMPARE(NMVPNProfile::profileOf(connection.get()), profile);
        // Only our marker and the reference go into the user data.
        QCOMPARE(userData(connection.get(), "com.orvantis.vpn.enabled"), nullptr);
    }

    // Older versions also wrote "com.orvantis.vpn.enabled"; such a connection is still ours.
    void aConnectionWithTheOlderEntryIsStillOurs()
    {
        const GOwned<NMConnection> connection =
            NMVPNProfile::connectionFor(sample(), QString(), u"me"_s);
        auto* user =
            NM_SETTING_USER(nm_connection_get_setting(connection.get(), NM_TYPE_SETTING_USER));
        QVERIFY(nm_setting_user_set_data(user, "com.orvantis.vpn.enabled", "yes", nullptr));
        QVERIFY(NMVPNProfile::isOurs(connection.get()));
        QCOMPARE(NMVPNProfile::profileOf(connection.get()), sample());
    }

    // A password reference for a user name of 8 KB is longer than libnm keeps in user data: the
    // refusal is reported, not a connection without the reference passed off as whole.
    void aValueLibnmRefusesIsReported()
    {
        QString refused;
        NMVPNProfile::connectionFor(sample(), QString(), u"me"_s, &refused);
        QCOMPARE(refused, QString());

        TunnelProfile profile = sample();
        profile.passwordReference = "{\"account\":\"" + QByteArray(8192, 'a') + "\"}";
        const GOwned<NMConnection> connection =
            NMVPNProfile::connectionFor(profile, QString(), u"me"_s, &refused);
        QVERIFY(!refused.isEmpty());
        QCOMPARE(NMVPNProfile::passwordReferenceOf(connection.get()), std::nullopt);
    }

    // While the traffic block holds, the plugin dials the address the block lets through and
    // checks the certificate against the name; the saved record is of what the plugin got, so
    // the agent answers for it and not for the same connection dialling the name.
    void theServerDialledByItsAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("dialled");
        QTest::addColumn<QString>("checked");
        QTest::newRow("the switch off: a name stays a name")
            << QString() << u"gw.example.net"_s << u"vpn.example.net"_s << u"gw.example.net"_s;
        QTest::newRow("by its address, the identity given")
            << u"192.0.2.7"_s << u"gw.example.net"_s << u"192.0.2.7"_s << u"gw.example.net"_s;
        QTest::newRow("by its address, no identity given")
            << u"2001:db8::7"_s << QString() << u"2001:db8::7"_s << u"vpn.example.net"_s;
    }

    void theServerDialledByItsAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, identity);
        QFETCH(QString, dialled);
        QFETCH(QString, checked);
        TunnelProfile profile = sample();
        profile.serverAddress = address;
        profile.remoteIdentity = identity;
        const GOwned<NMConnection> connection =
            NMVPNProfile::connectionFor(profile, QString(), u"me"_s);
        QCOMPARE(item(connection.get(), "address"), dialled);
        QCOMPARE(item(connection.get(), "remote-identity"), checked);
        const TunnelProfile read = NMVPNProfile::profileOf(connection.get());
        QCOMPARE(read.server, profile.server);
        QCOMPARE(read.serverAddress, address);
        QCOMPARE(userData(connection.get(), NMVPNProfile::serverNameKey) != nullptr,
                 !address.isEmpty());

        const QString uuid = QString::fromUtf8(nm_connection_get_uuid(connection.get()));
        const NMSavedConnection saved = NMSavedConnection::of(uuid, profile);
        QCOMPARE(saved.refusalFor(connection.get()), std::nullopt);
        TunnelProfile other = profile;
        other.serverAddress = address.isEmpty() ? u"192.0.2.8"_s : QString();
        const GOwned<NMConnection> dialsOther = NMVPNProfile::connectionFor(other, uuid, u"me"_s);
        QVERIFY(saved.refusalFor(dialsOther.get()));
    }

    void otherConnectionsAreNotOurs()
    {
        const GOwned<NMConnection> other(nm_simple_connection_new());
        QVERIFY(!NMVPNProfile::isOurs(other.get()));
        QCOMPARE(NMVPNProfile::passwordReferenceOf(other.get()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestNMVPNProfile)
#include "test_nm_vpn_profile.moc"
