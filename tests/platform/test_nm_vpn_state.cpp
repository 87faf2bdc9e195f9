/*
 * Checks how a tunnel's state is worked out from two NetworkManager numbers, the active
 * connection's state and the VPN part's state, and how such numbers are put into words for the
 * log. stateOf_data fills a table that Qt Test feeds to stateOf row by row, while numbersAreNamed
 * compares finished texts. Only fixed values go in, so no NetworkManager has to run.
 */
#include "libnm.h"
#include "nm_vpn_state.h"

#include <QTest>

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestNMVPNState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateOf_data()
    {
        QTest::addColumn<unsigned>("active");
        QTest::addColumn<unsigned>("vpn");
        // The enum travels as an int: the row, the fetch and the comparison must agree on that
        // type, because Qt Test stops at a value of another type than its column.
        QTest::addColumn<int>("status");
        // Every pair NetworkManager goes through, in connect, disconnect and failure.
        const unsigned activating = NM_ACTIVE_CONNECTION_STATE_ACTIVATING;
        const unsigned activated = NM_ACTIVE_CONNECTION_STATE_ACTIVATED;
        const unsigned deactivating = NM_ACTIVE_CONNECTION_STATE_DEACTIVATING;
        const unsigned deactivated = NM_ACTIVE_CONNECTION_STATE_DEACTIVATED;
        // The active state settles most rows: deactivated gives disconnected even when the VPN
        // part still says activated. The VPN part decides once the connection is activated, where
        // IP_CONFIG_GET still means connecting and only ACTIVATED means connected.
        const struct
        {
            const char* name;
            unsigned active;
            unsigned vpn;
            TunnelState status;
        } rows[] = {
            {"prepare", activating, NM_VPN_CONNECTION_STATE_PREPARE, TunnelState::connecting},
            {"need auth", activating, NM_VPN_CONNECTION_STATE_NEED_AUTH, TunnelState::connecting},
            {"connect", activating, NM_VPN_CONNECTION_STATE_CONNECT, TunnelState::connecting},
            {"ip config", activating, NM_VPN_CONNECTION_STATE_IP_CONFIG_GET,
             TunnelState::connecting},
            // NetworkManager marks the connection up a moment before the VPN part.
            {"activated, ip config", activated, NM_VPN_CONNECTION_STATE_IP_CONFIG_GET,
             TunnelState::connecting},
            {"activated", activated, NM_VPN_CONNECTION_STATE_ACTIVATED, TunnelState::connected},
            {"activating, VPN part not started", activating, NM_VPN_CONNECTION_STATE_UNKNOWN,
             TunnelState::connecting},
            {"deactivating an activated tunnel", deactivating, NM_VPN_CONNECTION_STATE_ACTIVATED,
             TunnelState::disconnecting},
            {"deactivating while connecting", deactivating, NM_VPN_CONNECTION_STATE_CONNECT,
             TunnelState::disconnecting},
            {"deactivated, tunnel still up", deactivated, NM_VPN_CONNECTION_STATE_ACTIVATED,
             TunnelState::disconnected},
            {"deactivated, waiting for secrets", deactivated, NM_VPN_CONNECTION_STATE_NEED_AUTH,
             TunnelState::disconnected},
            {"deactivated, connecting", deactivated, NM_VPN_CONNECTION_STATE_CONNECT,
             TunnelState::disconnected},
            {"failed", deactivated, NM_VPN_CONNECTION_STATE_FAILED, TunnelState::disconnected},
            {"disconnected", deactivated, NM_VPN_CONNECTION_STATE_DISCONNECTED,
             TunnelState::disconnected},
            {"unknown everything", NM_ACTIVE_CONNECTION_STATE_UNKNOWN,
             NM_VPN_CONNECTION_STATE_UNKNOWN, TunnelState::disconnected},
        };
        // The values go in the order of the addColumn calls. The name is what a failure reports.
        for (const auto& row : rows)
            QTest::newRow(row.name) << row.active << row.vpn << static_cast<int>(row.status);
    }

    void stateOf()
    {
        // QFETCH finds a column by the variable's name, so renaming one means renaming the other.
        QFETCH(unsigned, active);
        QFETCH(unsigned, vpn);
        QFETCH(int, status);
        QCOMPARE(static_cast<int>(NMVPNState::stateOf(active, vpn)), status);
    }

    // The log names NetworkManager's numbers as libnm does.
    void numbersAreNamed()
    {
        QCOMPARE(NMVPNState::reasonName(NM_VPN_CONNECTION_STATE_REASON_LOGIN_FAILED),
                 u"10 (login-failed)"_s);
        // The same function names reasons from both enums. 14 exists only among the active
        // connection's reasons, as the VPN ones end at 11.
        QCOMPARE(NMVPNState::reasonName(NM_ACTIVE_CONNECTION_STATE_REASON_DEVICE_REMOVED),
                 u"14 (device-removed)"_s);
        QCOMPARE(NMVPNState::vpnStateName(NM_VPN_CONNECTION_STATE_ACTIVATED), u"5 (activated)"_s);
        QCOMPARE(NMVPNState::activeStateName(NM_ACTIVE_CONNECTION_STATE_DEACTIVATING),
                 u"3 (deactivating)"_s);
        QCOMPARE(NMVPNState::pluginFailureName(NM_VPN_PLUGIN_FAILURE_CONNECT_FAILED),
                 u"1 (connect-failed)"_s);
        // A number outside the enums keeps its digits, so the log still shows what came in.
        QCOMPARE(NMVPNState::reasonName(4711), u"4711 (unknown value)"_s);
        // The parts come in a fixed order: cause, reason, plugin failure, then the detail after a
        // colon.
        QCOMPARE(NMVPNState::describe(TunnelReason{
                     TunnelReason::Cause::keyringFailed, NM_VPN_CONNECTION_STATE_REASON_NO_SECRETS,
                     NM_VPN_PLUGIN_FAILURE_LOGIN_FAILED, u"locked"_s}),
                 u"the keyring could not give the password, NetworkManager's reason 9 "
                 u"(no-secrets), plugin failure 0 (login-failed): locked"_s);
    }
};

QTEST_GUILESS_MAIN(TestNMVPNState)
#include "test_nm_vpn_state.moc"
