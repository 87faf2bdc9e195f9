#include "libnm.h"
#include "nm_vpn_state.h"

#include <QTest>

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestNMVPNState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void statusOf_data()
    {
        QTest::addColumn<unsigned>("active");
        QTest::addColumn<unsigned>("vpn");
        QTest::addColumn<int>("status");
        // Every pair NetworkManager goes through, in connect, disconnect and failure.
        const unsigned activating = NM_ACTIVE_CONNECTION_STATE_ACTIVATING;
        const unsigned activated = NM_ACTIVE_CONNECTION_STATE_ACTIVATED;
        const unsigned deactivating = NM_ACTIVE_CONNECTION_STATE_DEACTIVATING;
        const unsigned deactivated = NM_ACTIVE_CONNECTION_STATE_DEACTIVATED;
        const struct
        {
            const char* name;
            unsigned active;
            unsigned vpn;
            VPNStatus status;
        } rows[] = {
            {"prepare", activating, NM_VPN_CONNECTION_STATE_PREPARE, VPNStatus::connecting},
            {"need auth", activating, NM_VPN_CONNECTION_STATE_NEED_AUTH, VPNStatus::connecting},
            {"connect", activating, NM_VPN_CONNECTION_STATE_CONNECT, VPNStatus::connecting},
            {"ip config", activating, NM_VPN_CONNECTION_STATE_IP_CONFIG_GET, VPNStatus::connecting},
            // NetworkManager marks the connection up a moment before the VPN part.
            {"activated, ip config", activated, NM_VPN_CONNECTION_STATE_IP_CONFIG_GET,
             VPNStatus::connecting},
            {"activated", activated, NM_VPN_CONNECTION_STATE_ACTIVATED, VPNStatus::connected},
            {"activating, VPN part not started", activating, NM_VPN_CONNECTION_STATE_UNKNOWN,
             VPNStatus::connecting},
            {"deactivating an activated tunnel", deactivating, NM_VPN_CONNECTION_STATE_ACTIVATED,
             VPNStatus::disconnecting},
            {"deactivating while connecting", deactivating, NM_VPN_CONNECTION_STATE_CONNECT,
             VPNStatus::disconnecting},
            {"deactivated, tunnel still up", deactivated, NM_VPN_CONNECTION_STATE_ACTIVATED,
             VPNStatus::disconnected},
            {"deactivated, waiting for secrets", deactivated, NM_VPN_CONNECTION_STATE_NEED_AUTH,
             VPNStatus::disconnected},
            {"deactivated, connecting", deactivated, NM_VPN_CONNECTION_STATE_CONNECT,
             VPNStatus::disconnected},
            {"failed", deactivated, NM_VPN_CONNECTION_STATE_FAILED, VPNStatus::disconnected},
            {"disconnected", deactivated, NM_VPN_CONNECTION_STATE_DISCONNECTED,
             VPNStatus::disconnected},
            {"unknown everything", NM_ACTIVE_CONNECTION_STATE_UNKNOWN,
             NM_VPN_CONNECTION_STATE_UNKNOWN, VPNStatus::disconnected},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << row.active << row.vpn << static_cast<int>(row.status);
    }

    void statusOf()
    {
        QFETCH(unsigned, active);
        QFETCH(unsigned, vpn);
        QFETCH(int, status);
        QCOMPARE(static_cast<int>(NMVPNState::statusOf(active, vpn)), status);
    }

    void failureReasonPrefersWhatIsKnown()
    {
        const QString login =
            NMVPNState::failureReason(NM_VPN_CONNECTION_STATE_REASON_LOGIN_FAILED, std::nullopt);
        QVERIFY(login.contains(u"refused the login"_s));
        // NetworkManager often says only "unknown" after the plugin said what went wrong.
        QCOMPARE(NMVPNState::failureReason(NM_VPN_CONNECTION_STATE_REASON_UNKNOWN,
                                           NM_VPN_PLUGIN_FAILURE_LOGIN_FAILED),
                 login);
        QVERIFY(NMVPNState::failureReason(NM_VPN_CONNECTION_STATE_REASON_UNKNOWN,
                                          NM_VPN_PLUGIN_FAILURE_CONNECT_FAILED)
                    .contains(u"could not be reached"_s));
        // NetworkManager's own reason wins over the plugin's.
        QVERIFY(NMVPNState::failureReason(NM_VPN_CONNECTION_STATE_REASON_NO_SECRETS,
                                          NM_VPN_PLUGIN_FAILURE_LOGIN_FAILED)
                    .startsWith(u"No password"_s));
        QVERIFY(NMVPNState::failureReason(NM_VPN_CONNECTION_STATE_REASON_SERVICE_START_FAILED,
                                          std::nullopt)
                    .contains(u"is busy"_s));
        QCOMPARE(NMVPNState::failureReason(NM_VPN_CONNECTION_STATE_REASON_UNKNOWN, std::nullopt),
                 u"The VPN connection failed (NetworkManager gave reason 0)."_s);
    }
};

QTEST_GUILESS_MAIN(TestNMVPNState)
#include "test_nm_vpn_state.moc"
