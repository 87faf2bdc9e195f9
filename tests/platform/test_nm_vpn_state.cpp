#include "platform/network_manager/libnm.h"
#include "platform/network_manager/nm_vpn_state.h"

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
        const unsigned activating = NM_ACTIVE_CONNECTION_STATE_ACTIVATING;
        const unsigned activated = NM_ACTIVE_CONNECTION_STATE_ACTIVATED;
        QTest::newRow("prepare") << activating << unsigned(NM_VPN_CONNECTION_STATE_PREPARE) << 2;
        QTest::newRow("need auth")
            << activating << unsigned(NM_VPN_CONNECTION_STATE_NEED_AUTH) << 2;
        QTest::newRow("connect") << activating << unsigned(NM_VPN_CONNECTION_STATE_CONNECT) << 2;
        QTest::newRow("ip config")
            << activating << unsigned(NM_VPN_CONNECTION_STATE_IP_CONFIG_GET) << 2;
        QTest::newRow("activated") << activated << unsigned(NM_VPN_CONNECTION_STATE_ACTIVATED) << 3;
        QTest::newRow("failed") << unsigned(NM_ACTIVE_CONNECTION_STATE_DEACTIVATED)
                                << unsigned(NM_VPN_CONNECTION_STATE_FAILED) << 1;
        QTest::newRow("disconnected") << unsigned(NM_ACTIVE_CONNECTION_STATE_DEACTIVATED)
                                      << unsigned(NM_VPN_CONNECTION_STATE_DISCONNECTED) << 1;
        QTest::newRow("deactivating an activated tunnel")
            << unsigned(NM_ACTIVE_CONNECTION_STATE_DEACTIVATING)
            << unsigned(NM_VPN_CONNECTION_STATE_ACTIVATED) << 5;
        QTest::newRow("activating, VPN part not started")
            << activating << unsigned(NM_VPN_CONNECTION_STATE_UNKNOWN) << 2;
        QTest::newRow("unknown everything") << unsigned(NM_ACTIVE_CONNECTION_STATE_UNKNOWN)
                                            << unsigned(NM_VPN_CONNECTION_STATE_UNKNOWN) << 1;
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
                    .contains(u"network-manager-strongswan"_s));
        QCOMPARE(NMVPNState::failureReason(NM_VPN_CONNECTION_STATE_REASON_UNKNOWN, std::nullopt),
                 u"The VPN connection failed (NetworkManager gave reason 0)."_s);
    }
};

QTEST_GUILESS_MAIN(TestNMVPNState)
#include "test_nm_vpn_state.moc"
