// The notices on a real tunnel: NetworkManager with the strongSwan plugin and a strongSwan
// server in network namespaces (tools/with-vpn-stack), a throwaway keyring and a notification
// server of the test's own on a private session bus (tools/with-secret-service).

#include "session_notices.h"

#include "desktop_peers.h"
#include "test_support.h"

#include <QProcess>
#include <QTest>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

class TestSessionNoticesTunnel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theTunnelsNews_data();
    void theTunnelsNews();
    void everyWrongPasswordIsToldAlike();
    void cleanup();

private:
    NotificationServer m_server;
    std::unique_ptr<DesktopNotifications> m_notifications;
    // The one controller on the application's shared manager, as in the app.
    std::unique_ptr<VPNController> m_vpn;
    std::unique_ptr<SessionNotices> m_notices;
};

void TestSessionNoticesTunnel::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
        QSKIP("runs inside tools/with-vpn-stack");
    QVERIFY(m_server.start());
    m_notifications = std::make_unique<DesktopNotifications>(
        u"Kelvra VPN"_s, u"com.orvantis.KelvraVPN"_s, u"com.orvantis.KelvraVPN"_s);
    m_vpn = std::make_unique<VPNController>();
    m_notices = std::make_unique<SessionNotices>(m_vpn.get(), nullptr, m_notifications.get());
    QCoro::waitFor(m_vpn->loadPreferences());
}

void TestSessionNoticesTunnel::theTunnelsNews_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("then"); // how the tunnel ends
    QTest::addColumn<QStringList>("expected");

    const QString server = qEnvironmentVariable("KELVRA_VPN_SERVER");
    const QString password = qEnvironmentVariable("KELVRA_VPN_PASSWORD");
    const QString connected = u"Connected|"_s + server;
    QTest::newRow("up, then the user disconnects")
        << password << u"disconnect"_s << QStringList{connected};
    QTest::newRow("up, then the network under it goes")
        << password << u"network goes"_s
        << QStringList{connected,
                       u"VPN disconnected|The network connection under the VPN went down."_s};
    QTest::newRow("the login is refused")
        << u"not the password"_s << QString()
        << QStringList{u"Connection failed|The VPN server refused the login. Check the user "
                       u"name and the password."_s};
}

void TestSessionNoticesTunnel::theTunnelsNews()
{
    QFETCH(QString, password);
    QFETCH(QString, then);
    QFETCH(QStringList, expected);

    m_server.received.clear();
    m_vpn->setConfig(VPNConfig{qEnvironmentVariable("KELVRA_VPN_SERVER"), QString(),
                               qEnvironmentVariable("KELVRA_VPN_USER")});
    m_vpn->setPassword(password);
    QCoro::waitFor(m_vpn->connect());
    if (then.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(m_vpn->lastError().has_value(), 30000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_vpn->status(), TunnelState::connected, 30000);
        if (then == u"disconnect") {
            m_vpn->disconnect();
            QTRY_COMPARE_WITH_TIMEOUT(m_vpn->status(), TunnelState::disconnected, 30000);
        } else {
            // The tunnel was wanted: the app tries to bring it back, telling only the drop.
            QVERIFY(run(u"nmcli"_s, {u"connection"_s, u"down"_s, u"kelvra-wired"_s}));
            QTRY_COMPARE_WITH_TIMEOUT(m_vpn->status(), TunnelState::reconnecting, 30000);
            QTest::qWait(3000);
        }
    }
    // Anything that would still come.
    QTest::qWait(1000);
    QTRY_VERIFY(!m_notifications->isSending());
    QStringList received;
    for (const NotificationServer::Received& notice : m_server.received)
        received << notice.summary + u'|' + notice.body;
    QCOMPARE(received, expected);
}

// The plugin may report a generic failure before the login failure that explains it: what the
// user is told must not depend on which of the two came first.
void TestSessionNoticesTunnel::everyWrongPasswordIsToldAlike()
{
    m_vpn->setConfig(VPNConfig{qEnvironmentVariable("KELVRA_VPN_SERVER"), QString(),
                               qEnvironmentVariable("KELVRA_VPN_USER")});
    m_vpn->setPassword(u"not the password"_s);
    m_server.received.clear();
    constexpr int tries = 10;
    for (int attempt = 0; attempt < tries; ++attempt) {
        QCoro::waitFor(m_vpn->connect());
        QTRY_VERIFY_WITH_TIMEOUT(m_vpn->lastError().has_value(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_vpn->status(), TunnelState::disconnected, 15000);
    }
    QTRY_VERIFY(!m_notifications->isSending());
    QStringList received;
    for (const NotificationServer::Received& notice : m_server.received)
        received << notice.summary + u'|' + notice.body;
    QCOMPARE(received, QStringList(tries, u"Connection failed|The VPN server refused the login. "
                                          u"Check the user name and the password."_s));
}

void TestSessionNoticesTunnel::cleanup()
{
    // The network under the tunnel is up again, the tunnel down.
    QVERIFY(run(u"nmcli"_s, {u"connection"_s, u"up"_s, u"kelvra-wired"_s}));
    m_vpn->disconnect();
    QTRY_COMPARE_WITH_TIMEOUT(m_vpn->status(), TunnelState::disconnected, 15000);
    QTest::qWait(1000);
}

QTEST_GUILESS_MAIN(TestSessionNoticesTunnel)
#include "test_session_notices_tunnel.moc"
