// The traffic block on the real stack (tools/with-vpn-stack --full-tunnel): NetworkManager holds
// it, the kernel's rules and routes show it, and the host outside the tunnel counts what still
// reaches it in the clear.

#include "nm_traffic_block.h"
#include "vpn_controller.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QUdpSocket>

#include <QCoroTask>

#include <csignal>
#include <iostream>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// What a command prints, trimmed; the event loop runs meanwhile.
QString output(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    loop.exec();
    if (exitCode)
        *exitCode =
            process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit
                ? process.exitCode()
                : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString control(const QString& verb, const QString& argument = {}, int* exitCode = nullptr)
{
    return output(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"),
                  argument.isEmpty() ? QStringList{verb} : QStringList{verb, argument}, exitCode);
}

bool succeeds(const QString& verb)
{
    int code = -1;
    control(verb, {}, &code);
    return code == 0;
}

int clearCount()
{
    return control(u"outside-count"_s, u"clear"_s).toInt();
}

int tunnelCount()
{
    return control(u"outside-count"_s, u"tunnel"_s).toInt();
}

QString rules(bool v6 = false)
{
    return output(u"ip"_s, v6 ? QStringList{u"-6"_s, u"rule"_s} : QStringList{u"rule"_s});
}

QString blockRoutes(bool v6 = false)
{
    QStringList arguments{u"route"_s, u"show"_s, u"table"_s, u"4242"_s};
    if (v6)
        arguments.prepend(u"-6"_s);
    return output(u"ip"_s, arguments);
}

bool ping(const QString& address)
{
    int code = -1;
    output(u"ping"_s, {u"-c1"_s, u"-W1"_s, address}, &code);
    return code == 0;
}

// Pings and a UDP datagram to the host outside the tunnel; true when any got an answer.
bool sendOutside()
{
    QUdpSocket socket;
    socket.writeDatagram("kelvra", QHostAddress(qEnvironmentVariable("KELVRA_VPN_OUTSIDE")), 9);
    return ping(qEnvironmentVariable("KELVRA_VPN_OUTSIDE"));
}

const QString serverRule = u"29998:\tfrom all to %1 lookup main"_s;
const QString catchAll = u"30000:\tfrom all lookup 4242"_s;

NMTrafficBlock::Rules serverOnly()
{
    return {{QHostAddress(qEnvironmentVariable("KELVRA_VPN_SERVER"))}, false};
}

// As a child process: holds the block, says so, and waits to be killed.
int holdAndWait(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    NMTrafficBlock block;
    QTimer::singleShot(0, &app, [&] {
        [](NMTrafficBlock& block) -> QCoro::Task<> {
            const TunnelCompletion held = co_await block.holdRules(serverOnly());
            std::cout << (held ? "failed" : "held") << std::endl;
        }(block);
    });
    return app.exec();
}

} // namespace

class TestTrafficBlockTunnel : public QObject
{
    Q_OBJECT

    // This program as a child process that holds the block, until it is killed.
    void startHolder(QProcess& holder)
    {
        holder.start(QCoreApplication::applicationFilePath(), {u"--hold"_s});
        QVERIFY(holder.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine() || holder.state() != QProcess::Running,
                                 20000);
        QCOMPARE(holder.readLine().trimmed(), "held");
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<TunnelReason>();
        if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
            QSKIP("runs inside tools/with-vpn-stack");
        QVERIFY(qEnvironmentVariable("KELVRA_VPN_FULL_TUNNEL") == u"1");
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            succeeds(u"start-server"_s);
        NMTrafficBlock block;
        QCOMPARE(QCoro::waitFor(block.lift()), std::nullopt);
    }

    // Everything but the server goes nowhere, IPv4 and IPv6; lifting it lets the clear traffic
    // through at once.
    void blocksAllButTheServer()
    {
        QVERIFY(sendOutside());
        NMTrafficBlock block;
        QCOMPARE(QCoro::waitFor(block.holdRules(serverOnly())), std::nullopt);
        QVERIFY(block.present());
        const QString server = qEnvironmentVariable("KELVRA_VPN_SERVER");
        QVERIFY2(rules().contains(serverRule.arg(server)), qPrintable(rules()));
        QVERIFY2(rules().contains(catchAll), qPrintable(rules()));
        QVERIFY2(blockRoutes().startsWith(u"blackhole default"), qPrintable(blockRoutes()));
        QVERIFY2(rules(true).contains(catchAll), qPrintable(rules(true)));
        QVERIFY2(blockRoutes(true).startsWith(u"blackhole default"), qPrintable(blockRoutes(true)));

        const int before = clearCount();
        for (int i = 0; i < 3; ++i)
            QVERIFY(!sendOutside());
        QCOMPARE(clearCount(), before);
        QVERIFY(ping(server));

        QCOMPARE(QCoro::waitFor(block.lift()), std::nullopt);
        QVERIFY(!block.present());
        // The routes are gone when lift() returns; NetworkManager takes the rules, which then
        // lead to an empty table, a moment later.
        QCOMPARE(blockRoutes(), QString());
        QCOMPARE(blockRoutes(true), QString());
        QVERIFY(sendOutside());
        QVERIFY(clearCount() > before);
        QTRY_VERIFY2_WITH_TIMEOUT(!rules().contains(catchAll), qPrintable(rules()), 5000);
    }

    // New addresses and the local network apply to the active block without taking it down.
    void updatesWhileActive()
    {
        NMTrafficBlock block;
        QCOMPARE(QCoro::waitFor(block.holdRules(serverOnly())), std::nullopt);
        const QString device = output(u"ip"_s, {u"-o"_s, u"link"_s, u"show"_s, u"kelvra-block"_s});
        NMTrafficBlock::Rules more = serverOnly();
        more.servers << QHostAddress(qEnvironmentVariable("KELVRA_VPN_OTHER_SERVER"));
        more.allowLocalNetwork = true;
        QCOMPARE(QCoro::waitFor(block.holdRules(more)), std::nullopt);
        const QString now = rules();
        for (const QHostAddress& server : more.servers)
            QVERIFY2(now.contains(serverRule.arg(server.toString())), qPrintable(now));
        for (const QString& network :
             {u"10.0.0.0/8"_s, u"172.16.0.0/12"_s, u"192.168.0.0/16"_s, u"169.254.0.0/16"_s})
            QVERIFY2(now.contains(u"29999:\tfrom all to "_s + network + u" lookup main"_s),
                     qPrintable(now));
        QVERIFY2(rules(true).contains(u"29999:\tfrom all to fc00::/7 lookup main"_s),
                 qPrintable(rules(true)));
        QVERIFY2(now.contains(catchAll), qPrintable(now));
        // The same device: reapplied, not brought down and up again.
        QCOMPARE(
            output(u"ip"_s, {u"-o"_s, u"link"_s, u"show"_s, u"kelvra-block"_s}).section(u':', 0, 0),
            device.section(u':', 0, 0));
        // A second object finds the block by its marker.
        NMTrafficBlock other;
        QCOMPARE(QCoro::waitFor(other.find()), std::optional(true));
    }

    // Under the controller: held from the connect on, through a dead server and the
    // reconnect, and gone at once when the switch goes off.
    void holdsWhileTheTunnelIsDown()
    {
        VPNController controller;
        controller.setConfig(VPNConfig{qEnvironmentVariable("KELVRA_VPN_SERVER"), QString(),
                                       qEnvironmentVariable("KELVRA_VPN_USER")});
        controller.setPassword(qEnvironmentVariable("KELVRA_VPN_PASSWORD"));
        controller.setBlockOutside(true);
        QCoro::waitFor(controller.connect());
        QVERIFY(controller.trafficBlockPresent());
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(), TunnelState::connected, 30000);
        QVERIFY(!controller.trafficBlocked());
        const int tunnelled = tunnelCount();
        QVERIFY(sendOutside());
        QVERIFY(tunnelCount() > tunnelled);

        const int before = clearCount();
        QVERIFY(succeeds(u"kill-server"_s));
        QTRY_VERIFY_WITH_TIMEOUT(controller.trafficBlocked(), 20000);
        QVERIFY2(blockRoutes().startsWith(u"blackhole default"), qPrintable(blockRoutes()));
        QElapsedTimer down;
        down.start();
        while (down.elapsed() < 5000)
            QVERIFY(!sendOutside());
        QVERIFY(ping(qEnvironmentVariable("KELVRA_VPN_SERVER")));
        QVERIFY(succeeds(u"start-server"_s));
        // The reconnect goes through the block; nothing reached the outside host in the clear.
        while (controller.status() != TunnelState::connected && down.elapsed() < 90000) {
            sendOutside();
            QTest::qWait(200);
        }
        QCOMPARE(controller.status(), TunnelState::connected);
        QCOMPARE(clearCount(), before);
        QVERIFY(controller.trafficBlockPresent());

        controller.setBlockOutside(false);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.trafficBlockPresent(), 5000);
        QCOMPARE(blockRoutes(), QString());
        // The tunnel does not run over the block's device: it stays up when the block goes.
        QTest::qWait(1000);
        QCOMPARE(controller.status(), TunnelState::connected);
        // On again while the tunnel is up: held at once; Disconnect ends it at once.
        controller.setBlockOutside(true);
        QTRY_VERIFY_WITH_TIMEOUT(controller.trafficBlockPresent(), 5000);
        QVERIFY(!controller.trafficBlocked());
        controller.disconnect();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.trafficBlockPresent(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(), TunnelState::disconnected, 15000);
        QVERIFY(sendOutside());
        QVERIFY(clearCount() > before);
    }

    // The block outlives a program that was killed while it held it.
    void survivesAKilledHolder()
    {
        QProcess holder;
        startHolder(holder);
        if (QTest::currentTestFailed())
            return;
        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished());
        QTest::qWait(500);
        QVERIFY2(rules().contains(catchAll), qPrintable(rules()));
        QVERIFY2(blockRoutes().startsWith(u"blackhole default"), qPrintable(blockRoutes()));
        const int before = clearCount();
        QVERIFY2(!sendOutside(),
                 qPrintable(rules() + u'\n' +
                            output(u"ip"_s, {u"route"_s, u"show"_s, u"table"_s, u"all"_s}) +
                            output(u"nmcli"_s, {u"-t"_s, u"c"_s, u"show"_s, u"--active"_s})));
        QCOMPARE(clearCount(), before);

        // kelvra-check shows it and lifts it.
        const QString shown = output(QStringLiteral(KELVRA_CHECK), {u"block"_s});
        QVERIFY2(shown.startsWith(u"{\"present\":true"_s), qPrintable(shown));
        QVERIFY2(shown.contains(u"\"0.0.0.0/0\""_s), qPrintable(shown));
        int lifted = -1;
        const QString after = output(QStringLiteral(KELVRA_CHECK), {u"lift-block"_s}, &lifted);
        QCOMPARE(lifted, 0);
        QCOMPARE(after, u"{\"present\":false,\"routes\":[],\"table\":4242}"_s);
        QVERIFY(sendOutside());
    }

    // A block left by an earlier run: the next start finds it, says so, and lifts it on
    // request.
    void aLeftOverBlockIsFound()
    {
        QProcess holder;
        startHolder(holder);
        if (QTest::currentTestFailed())
            return;
        holder.kill();
        QVERIFY(holder.waitForFinished());
        VPNController controller;
        QCoro::waitFor(controller.loadPreferences());
        QVERIFY(controller.trafficBlockLeftOver());
        QVERIFY(controller.trafficBlocked());
        controller.liftTrafficBlock();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.trafficBlockPresent(), 5000);
        QVERIFY(!controller.trafficBlockLeftOver());
        QCOMPARE(blockRoutes(), QString());
        QVERIFY(sendOutside());
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--hold") == 0)
        return holdAndWait(argc, argv);
    QCoreApplication app(argc, argv);
    TestTrafficBlockTunnel test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_traffic_block_tunnel.moc"
