// A tunnel whose server goes silent, on the real stack (tools/with-vpn-stack): the controller
// notices, says so and takes the tunnel down, rather than showing "Connected" until someone
// presses Disconnect.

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
        // Taken down, and never shown as up again meanwhile.
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::disconnected, 30000);
        QObject::disconnect(&controller(), &VPNController::statusChanged, this, nullptr);
        QVERIFY(!seen.contains(TunnelState::connected));
        QVERIFY(control(u"start-server"_s));
    }
};

QTEST_GUILESS_MAIN(TestTunnelHealthTunnel)
#include "test_tunnel_health_tunnel.moc"
