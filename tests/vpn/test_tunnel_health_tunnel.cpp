// A tunnel whose server goes silent, whose link goes, whose NetworkManager goes or whose machine
// sleeps, on the real stack (tools/with-vpn-stack): the controller notices, says so, and brings
// back the tunnel the user wanted by itself, rather than showing "Connected" until someone
// presses Disconnect or "Disconnected" until someone presses Connect.

#include "libnm.h"
#include "tunnel_messages.h"
#include "vpn_controller.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// Runs a control verb of the stack; its output, or nothing when it failed. The controller's
// events go on meanwhile: the sleep verb waits for the controller to release its lock.
std::optional<QString> runControl(const QStringList& arguments)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"), arguments);
    loop.exec();
    if (process.state() != QProcess::NotRunning || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool control(const QString& verb)
{
    return runControl({verb}).has_value();
}

QString controlOutput(const QStringList& arguments)
{
    return runControl(arguments).value_or(QString());
}

// Whether this process holds a delay lock on sleep with the logind stand-in.
bool holdsSleepLock()
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QStringList locks = controlOutput({u"inhibitors"_s}).split(u'\n');
    return std::any_of(locks.begin(), locks.end(), [&](const QString& lock) {
        const QStringList fields = lock.split(u' ');
        return fields.size() >= 4 && fields.first() == u"sleep" && fields.last() == pid &&
               fields.at(fields.size() - 2) == u"delay";
    });
}

const QString linkWentDown =
    TunnelMessages::reasonText(NM_VPN_CONNECTION_STATE_REASON_DEVICE_DISCONNECTED);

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

    // Runs a control verb, waits until the status is expected and says how long that took from
    // the verb's start.
    void afterVerbWaitFor(const QString& verb, TunnelState expected, int timeout)
    {
        QElapsedTimer since;
        since.start();
        QVERIFY(control(verb));
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), expected, timeout);
        qInfo("%s: status %d after %lld ms.", qPrintable(verb), int(expected),
              static_cast<long long>(since.elapsed()));
    }

    // Connected with the right password, whatever the row before left.
    void ensureConnected()
    {
        if (controller().status() == TunnelState::connected)
            return;
        controller().setPassword(qEnvironmentVariable("KELVRA_VPN_PASSWORD"));
        connectAndWait();
    }

    // Runs a control verb, waits until the controller is connected again by itself and says how
    // long that took from the verb's start.
    void verbThenReconnect(const QString& verb, int timeout)
    {
        QElapsedTimer since;
        since.start();
        QVERIFY(control(verb));
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::connected, timeout);
        qInfo("%s: connected again after %lld ms.", qPrintable(verb),
              static_cast<long long>(since.elapsed()));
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

    // A row that failed half-way leaves the stack as the next one needs it.
    void cleanup()
    {
        if (!QTest::currentTestFailed())
            return;
        control(u"start-server"_s);
        control(u"thaw-server"_s);
        control(u"link-up"_s);
        control(u"start-nm"_s);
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

    // NetworkManager killed leaves its strongSwan plugin and the tunnel running, as under
    // systemd; stopped, it takes the plugin with it.
    void networkManagerGoneAndBack_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("meaning");
        QTest::newRow("killed, the plugin stays")
            << u"kill-nm"_s
            << u"The tunnel that was up still carries traffic, but Kelvra VPN cannot stop or "
               "watch it until NetworkManager runs again."_s;
        QTest::newRow("stopped with the plugin")
            << u"stop-nm"_s
            << u"Kelvra VPN cannot start, stop or watch the tunnel until NetworkManager runs "
               "again."_s;
    }

    void networkManagerGoneAndBack()
    {
        QFETCH(QString, verb);
        QFETCH(QString, meaning);
        ensureConnected();
        QElapsedTimer since;
        since.start();
        QVERIFY(control(verb));
        QTRY_COMPARE_WITH_TIMEOUT(controller().statusText(), u"NetworkManager is not running."_s,
                                  5000);
        qInfo("%s: noticed after %lld ms.", qPrintable(verb),
              static_cast<long long>(since.elapsed()));
        QTRY_COMPARE_WITH_TIMEOUT(controller().lastError(), std::optional(meaning), 5000);
        // Not mistaken for a missing profile meanwhile.
        QTest::qWait(1000);
        QCOMPARE(controller().statusText(), u"NetworkManager is not running."_s);
        verbThenReconnect(u"start-nm"_s, 30000);
    }

    void aLinkThatComesBackBringsTheTunnelBack()
    {
        ensureConnected();
        QSignalSpy dropped(&controller(), &VPNController::tunnelDropped);
        afterVerbWaitFor(u"link-down"_s, TunnelState::reconnecting, 15000);
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.first().first().toString(), linkWentDown);
        // Gone for a while: the pauses between tries have grown meanwhile.
        QTest::qWait(20000);
        QCOMPARE(controller().statusText(), u"Reconnecting\u2026"_s);
        verbThenReconnect(u"link-up"_s, 5000);
    }

    void sleepWithTheTunnelUp_data()
    {
        QTest::addColumn<bool>("disconnectOnSleep");
        QTest::addColumn<int>("asleep");
        QTest::newRow("kept") << false << int(TunnelState::connected);
        QTest::newRow("taken down") << true << int(TunnelState::disconnected);
    }

    void sleepWithTheTunnelUp()
    {
        QFETCH(bool, disconnectOnSleep);
        QFETCH(int, asleep);
        ensureConnected();
        controller().setDisconnectOnSleep(disconnectOnSleep);
        QTRY_VERIFY_WITH_TIMEOUT(holdsSleepLock(), 5000);
        // The machine sleeps only once every lock is released, or after 5 s.
        const QString slept = controlOutput({u"sleep"_s});
        qInfo("sleep: %s", qPrintable(slept));
        QVERIFY2(slept.startsWith(u"released "_s), qPrintable(slept));
        QCOMPARE(int(controller().status()), asleep);
        QVERIFY(!holdsSleepLock());
        verbThenReconnect(u"resume"_s, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(holdsSleepLock(), 5000);
        controller().setDisconnectOnSleep(false);
    }

    // The link goes while the machine sleeps: the tunnel is back soon after the wake, not
    // whenever the next reconnect try comes.
    void aTunnelGoneInSleepComesBackOnResume()
    {
        ensureConnected();
        const QString slept = controlOutput({u"sleep"_s, u"--link-down"_s});
        QVERIFY2(slept.startsWith(u"released "_s), qPrintable(slept));
        QTRY_VERIFY_WITH_TIMEOUT(controller().status() != TunnelState::connected, 15000);
        QTest::qWait(20000);
        QVERIFY(controller().status() != TunnelState::connected);
        verbThenReconnect(u"resume"_s, 5000);
    }
};

QTEST_GUILESS_MAIN(TestTunnelHealthTunnel)
#include "test_tunnel_health_tunnel.moc"
