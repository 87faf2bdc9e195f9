// The traffic block on the real stack (tools/with-vpn-stack --full-tunnel): NetworkManager holds
// it, the kernel's rules and routes show it, and the host outside the tunnel counts what still
// reaches it in the clear.

#include "nm_traffic_block.h"
#include "vpn_controller.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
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

// The controller's settings for a connect to server (an address or a name) with the block on.
void configure(VPNController& controller, const QString& server)
{
    controller.setConfig(VPNConfig{server, QString(), qEnvironmentVariable("KELVRA_VPN_USER")});
    controller.setPassword(qEnvironmentVariable("KELVRA_VPN_PASSWORD"));
    controller.setBlockOutside(true);
}

// As a child process: connects to the server by its name with the block on, says so, and waits
// to be killed.
int connectAndWait(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    VPNController controller;
    configure(controller, qEnvironmentVariable("KELVRA_VPN_SERVER_NAME"));
    QObject::connect(&controller, &VPNController::statusChanged, &app, [&] {
        if (controller.status() == TunnelState::connected)
            std::cout << "connected" << std::endl;
    });
    QTimer::singleShot(0, &app, [&] { controller.connect(); });
    return app.exec();
}

// What our VPN connection tells the strongSwan plugin: its data items, KEY = VALUE.
QStringList tunnelData()
{
    return output(u"nmcli"_s, {u"-g"_s, u"vpn.data"_s, u"connection"_s, u"show"_s, u"KelvraVPN"_s})
        .split(u", "_s);
}

// Waits for the tunnel to be up (or for the connect to have failed, when a failure ends the
// wait: a reconnect is tried after one), sending to the outside host meanwhile; true when it is
// up.
bool connectsSending(VPNController& controller, int limitMs, bool untilFailed = true)
{
    QElapsedTimer waited;
    waited.start();
    while (controller.status() != TunnelState::connected &&
           !(untilFailed && controller.tunnelFailed()) && waited.elapsed() < limitMs) {
        sendOutside();
        QTest::qWait(200);
    }
    return controller.status() == TunnelState::connected;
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
        configure(controller, qEnvironmentVariable("KELVRA_VPN_SERVER"));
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

    // The server given by its name, with the block on: the block lets the name's addresses
    // through, the strongSwan plugin dials one of them and checks the server's certificate
    // against the name; nothing goes out in the clear meanwhile, also through a dead server and
    // the reconnect.
    void connectsByName_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("connects");
        QTest::newRow("the server's name") << qEnvironmentVariable("KELVRA_VPN_SERVER_NAME")
                                           << qEnvironmentVariable("KELVRA_VPN_SERVER") << true;
        // Its certificate names its address alone.
        QTest::newRow("a certificate for another name")
            << qEnvironmentVariable("KELVRA_VPN_OTHER_SERVER_NAME")
            << qEnvironmentVariable("KELVRA_VPN_OTHER_SERVER") << false;
    }

    void connectsByName()
    {
        QFETCH(QString, server);
        QFETCH(QString, address);
        QFETCH(bool, connects);
        VPNController controller;
        configure(controller, server);
        const int before = clearCount();
        QCoro::waitFor(controller.connect());
        QVERIFY(controller.trafficBlockPresent());
        QTRY_VERIFY2_WITH_TIMEOUT(rules().contains(serverRule.arg(address)), qPrintable(rules()),
                                  5000);
        QCOMPARE(connectsSending(controller, 45000), connects);
        QCOMPARE(clearCount(), before);
        const QStringList data = tunnelData();
        QVERIFY2(data.contains(u"address = "_s + address), qPrintable(data.join(u'\n')));
        QVERIFY2(data.contains(u"remote-identity = "_s + server), qPrintable(data.join(u'\n')));
        if (!connects) {
            QVERIFY(controller.tunnelFailed());
            // Refused for its certificate, which does not name it.
            QFile log(qEnvironmentVariable("KELVRA_VPN_STACK_DIR") + u"/log/charon-nm.log"_s);
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(log.readAll().contains("no trusted ECDSA public key found for '" +
                                           server.toUtf8() + '\''));
            controller.disconnect();
            return;
        }
        const int tunnelled = tunnelCount();
        QVERIFY(sendOutside());
        QVERIFY(tunnelCount() > tunnelled);

        QVERIFY(succeeds(u"kill-server"_s));
        QTRY_VERIFY_WITH_TIMEOUT(controller.trafficBlocked(), 20000);
        QElapsedTimer down;
        down.start();
        while (down.elapsed() < 3000)
            QVERIFY(!sendOutside());
        QVERIFY(succeeds(u"start-server"_s));
        QVERIFY(connectsSending(controller, 90000, false));
        QCOMPARE(clearCount(), before);
        controller.disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(), TunnelState::disconnected, 15000);
    }

    // An application killed while connected by name leaves the block; started again, it finds
    // the block, whose rules still let the server through, and connects by name through it.
    void connectsByNameAfterAKilledApp()
    {
        QProcess first;
        first.start(QCoreApplication::applicationFilePath(), {u"--connect"_s});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(first.canReadLine() || first.state() != QProcess::Running, 45000);
        QCOMPARE(first.readLine().trimmed(), "connected");
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished());
        // The tunnel goes too, as after a restart of the machine; the block stays.
        output(u"nmcli"_s, {u"connection"_s, u"down"_s, u"KelvraVPN"_s});
        QVERIFY2(rules().contains(catchAll), qPrintable(rules()));
        const int before = clearCount();
        QVERIFY(!sendOutside());

        VPNController controller;
        QCoro::waitFor(controller.loadPreferences());
        QVERIFY(controller.trafficBlockLeftOver());
        configure(controller, qEnvironmentVariable("KELVRA_VPN_SERVER_NAME"));
        QCoro::waitFor(controller.connect());
        QVERIFY(connectsSending(controller, 45000));
        QCOMPARE(clearCount(), before);
        QVERIFY2(rules().contains(serverRule.arg(qEnvironmentVariable("KELVRA_VPN_SERVER"))),
                 qPrintable(rules()));
        controller.disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(controller.status(), TunnelState::disconnected, 15000);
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
    if (argc > 1 && qstrcmp(argv[1], "--connect") == 0)
        return connectAndWait(argc, argv);
    QCoreApplication app(argc, argv);
    TestTrafficBlockTunnel test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_traffic_block_tunnel.moc"
