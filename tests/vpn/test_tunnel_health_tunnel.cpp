// A tunnel whose server goes silent, on the real stack (tools/with-vpn-stack): the controller
// notices, says so and takes the tunnel down, rather than showing "Connected" until someone
// presses Disconnect.

#include "libnm.h"
#include "tunnel_messages.h"
#include "vpn_controller.h"

#include "test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

bool control(const QString& verb)
{
    return QProcess::execute(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"), {verb}) == 0;
}

const QString serverSilent = TunnelMessages::reasonText(
    TunnelReason{TunnelReason::Cause::serverSilent, 0, std::nullopt, QString()});

} // namespace

class TestTunnelHealthTunnel : public QObject
{
    Q_OBJECT

private:
    VPNController* m_controller = nullptr;

    VPNController& controller() { return *m_controller; }

    void connectAndWait()
    {
        QCoro::waitFor(controller().connect());
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::connected, 30000);
        QCOMPARE(controller().lastError(), std::nullopt);
    }

    // Runs a control verb, waits until the status is expected and says how long that took.
    void afterVerbWaitFor(const QString& verb, TunnelState expected, int timeout)
    {
        QVERIFY(control(verb));
        QElapsedTimer since;
        since.start();
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), expected, timeout);
        qInfo("%s: status %d after %lld ms.", qPrintable(verb), int(expected),
              static_cast<long long>(since.elapsed()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
            QSKIP("runs inside tools/with-vpn-stack");
        m_controller = new VPNController(this);
        controller().setConfig(VPNConfig{qEnvironmentVariable("KELVRA_VPN_SERVER"), QString(),
                                         qEnvironmentVariable("KELVRA_VPN_USER")});
        controller().setPassword(qEnvironmentVariable("KELVRA_VPN_PASSWORD"));
    }

    void aKilledServerIsNoticed()
    {
        connectAndWait();
        QSignalSpy dropped(&controller(), &VPNController::tunnelDropped);
        QList<TunnelState> seen;
        QObject::connect(&controller(), &VPNController::statusChanged, this,
                         [&] { seen << controller().status(); });
        QVERIFY(control(u"kill-server"_s));
        QElapsedTimer sinceKill;
        sinceKill.start();
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 15000);
        qInfo("The killed server was noticed after %lld ms.",
              static_cast<long long>(sinceKill.elapsed()));
        QCOMPARE(dropped.first().first().toString(), serverSilent);
        QCOMPARE(controller().lastError(), std::optional(serverSilent));
        QVERIFY(controller().status() != TunnelState::connected);
        // Taken down and tried again, never shown as up meanwhile; back by itself once the
        // server is.
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::reconnecting, 5000);
        QTest::qWait(15000);
        QObject::disconnect(&controller(), &VPNController::statusChanged, this, nullptr);
        QVERIFY(!seen.contains(TunnelState::connected));
        QCOMPARE(controller().statusText(), u"Reconnecting\u2026"_s);
        afterVerbWaitFor(u"start-server"_s, TunnelState::connected, 90000);
        QCOMPARE(controller().lastError(), std::nullopt);
    }

    void aFrozenServerIsReconnectedOnceThawed()
    {
        QCOMPARE(controller().status(), TunnelState::connected);
        afterVerbWaitFor(u"freeze-server"_s, TunnelState::reconnecting, 15000);
        afterVerbWaitFor(u"thaw-server"_s, TunnelState::connected, 90000);
        QCOMPARE(controller().lastError(), std::nullopt);
    }

    void aRefusedLoginStopsTheReconnects()
    {
        QCOMPARE(controller().status(), TunnelState::connected);
        QSignalSpy failed(&controller(), &VPNController::connectFailed);
        afterVerbWaitFor(u"kill-server"_s, TunnelState::reconnecting, 15000);
        // Meanwhile the stored password becomes a wrong one.
        controller().setPassword(u"not the password"_s);
        QCoro::waitFor(controller().apply());
        QVERIFY(control(u"start-server"_s));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 120000);
        const QString refused =
            TunnelMessages::reasonText(NM_VPN_CONNECTION_STATE_REASON_LOGIN_FAILED);
        QCOMPARE(failed.first().first().toString(), refused);
        QCOMPARE(controller().lastError(), std::optional(refused));
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::disconnected, 15000);
        // And stays so: no further try.
        QTest::qWait(10000);
        QCOMPARE(controller().status(), TunnelState::disconnected);
        QCOMPARE(failed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTunnelHealthTunnel)
#include "test_tunnel_health_tunnel.moc"
