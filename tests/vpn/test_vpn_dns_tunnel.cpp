// Where names are resolved while the tunnel is up, on the real stack (tools/with-vpn-stack, with
// or without --full-tunnel; tools/with-secret-service): the profile asks NetworkManager for the
// tunnel's DNS servers alone, so the resolver configuration NetworkManager writes names only the
// pushed server and the local resolver gets no query, in a full tunnel and in a split one alike.

#include "vpn_controller.h"

#include "test_support.h"

#include <QFile>
#include <QProcess>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

QString run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

int dnsCount(const QString& which)
{
    return run(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"), {u"dns-count"_s, which}).toInt();
}

// The name servers of /etc/resolv.conf, which the stack keeps as NetworkManager writes it.
QStringList nameServers()
{
    QFile file(u"/etc/resolv.conf"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList servers;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("nameserver "))
            servers << QString::fromLatin1(line.mid(11).trimmed());
    return servers;
}

// A lookup by the C library, which takes the servers in turn, as resolvers that spread their
// queries over every server they are given do: a second server would get some of them.
QString lookUp(const QString& name)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"RES_OPTIONS"_s, u"rotate attempts:1 timeout:2"_s);
    return run(u"getent"_s, {u"ahostsv4"_s, name}, environment).section(u' ', 0, 0);
}

// The active VPN connection's UUID.
QString activeVpn()
{
    return run(u"nmcli"_s, {u"-g"_s, u"UUID,TYPE"_s, u"connection"_s, u"show"_s, u"--active"_s})
        .split(u'\n')
        .filter(u":vpn"_s)
        .value(0)
        .section(u':', 0, 0);
}

} // namespace

class TestVPNDnsTunnel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
            QSKIP("runs inside tools/with-vpn-stack");
    }

    void onlyTheTunnelsServerResolvesWhileItIsUp()
    {
        const QString inside = qEnvironmentVariable("KELVRA_VPN_INSIDE_DNS");
        const QString local = qEnvironmentVariable("KELVRA_VPN_LOCAL_DNS");
        const bool fullTunnel = qEnvironmentVariable("KELVRA_VPN_FULL_TUNNEL") == u"1"_s;
        qInfo("%s tunnel", fullTunnel ? "full" : "split");
        QTRY_COMPARE_WITH_TIMEOUT(nameServers(), QStringList{local}, 10000);

        // The first connect, then, in an application started afresh, one whose saved connection
        // lacks the DNS settings, as one saved by an older version does: the connect writes them
        // before NetworkManager starts it.
        QString uuid;
        for (const bool older : {false, true}) {
            qInfo("%s", older ? "a connection without the DNS settings" : "the first connect");
            if (older) {
                QProcess::execute(u"nmcli"_s,
                                  {u"connection"_s, u"modify"_s, uuid, u"ipv4.dns-priority"_s,
                                   u"0"_s, u"ipv4.dns-search"_s, QString(), u"ipv6.dns-priority"_s,
                                   u"0"_s, u"ipv6.dns-search"_s, QString()});
            }
            VPNController controller;
            controller.setConfig(VPNConfig{qEnvironmentVariable("KELVRA_VPN_SERVER"), QString(),
                                           qEnvironmentVariable("KELVRA_VPN_USER")});
            controller.setPassword(qEnvironmentVariable("KELVRA_VPN_PASSWORD"));
            QCoro::waitFor(controller.connect());
            QTRY_COMPARE_WITH_TIMEOUT(controller.status(), TunnelState::connected, 30000);

            // The pushed server alone, in a split tunnel too: it answers every name through the
            // tunnel.
            QTRY_VERIFY_WITH_TIMEOUT(nameServers().contains(inside), 10000);
            const int insideBefore = dnsCount(u"inside"_s);
            const int localBefore = dnsCount(u"local"_s);
            for (const QString& name : {u"one.test.kelvra"_s, u"two.test.kelvra"_s,
                                        u"three.test.kelvra"_s, u"four.test.kelvra"_s})
                QCOMPARE(lookUp(name), qEnvironmentVariable("KELVRA_VPN_INSIDE"));
            QCOMPARE(dnsCount(u"local"_s), localBefore);
            QVERIFY2(dnsCount(u"inside"_s) >= insideBefore + 4,
                     qPrintable(u"%1 queries inside"_s.arg(dnsCount(u"inside"_s) - insideBefore)));
            QCOMPARE(nameServers(), QStringList{inside});

            // What the profile asked NetworkManager for.
            uuid = activeVpn();
            QVERIFY(!uuid.isEmpty());
            for (const QString& family : {u"ipv4"_s, u"ipv6"_s}) {
                QStringList values;
                for (const QString& setting : {u".dns-priority"_s, u".dns-search"_s})
                    values << run(u"nmcli"_s,
                                  {u"-g"_s, family + setting, u"connection"_s, u"show"_s, uuid});
                QCOMPARE(values, (QStringList{u"-50"_s, u"~."_s}));
            }

            // Down again, the local resolver answers as before.
            controller.disconnect();
            QTRY_COMPARE_WITH_TIMEOUT(controller.status(), TunnelState::disconnected, 15000);
            QTRY_COMPARE_WITH_TIMEOUT(nameServers(), QStringList{local}, 10000);
            QCOMPARE(lookUp(u"after.test.kelvra"_s), qEnvironmentVariable("KELVRA_VPN_OUTSIDE"));
            QCOMPARE(dnsCount(u"local"_s), localBefore + 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestVPNDnsTunnel)
#include "test_vpn_dns_tunnel.moc"
