// The controller on the real stack: NetworkManager with the strongSwan plugin on a private
// system bus, a strongSwan responder in another network namespace (tools/with-vpn-stack) and a
// throwaway keyring (tools/with-secret-service).

#include "libnm.h"
#include "password_store.h"
#include "secret_store.h"
#include "tunnel_messages.h"
#include "vpn_controller.h"

#include "test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// A NetworkManager keyfile: section → key → value.
using Keyfile = QMap<QString, QMap<QString, QString>>;

Keyfile readKeyfile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Keyfile keyfile;
    QString section;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']'))
            section = line.mid(1, line.size() - 2);
        else if (const qsizetype equals = line.indexOf(u'='); equals > 0)
            keyfile[section][line.left(equals)] = line.mid(equals + 1);
    }
    return keyfile;
}

// The keyfiles of the connections this application made.
QStringList ourKeyfiles()
{
    QStringList found;
    QDirIterator files(qEnvironmentVariable("KELVRA_NM_KEYFILE_DIR"), QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        if (readKeyfile(path).value(u"user"_s).value(u"com.orvantis.vpn.profile"_s) ==
            u"kelvra-vpn")
            found << path;
    }
    return found;
}

// Whether one ping reaches the address behind the server.
bool pingInside()
{
    QProcess ping;
    ping.setStandardOutputFile(QProcess::nullDevice());
    ping.setStandardErrorFile(QProcess::nullDevice());
    ping.start(u"ping"_s, {u"-c1"_s, u"-W2"_s, qEnvironmentVariable("KELVRA_VPN_INSIDE")});
    return ping.waitForFinished(10000) && ping.exitStatus() == QProcess::NormalExit &&
           ping.exitCode() == 0;
}

bool control(const QString& verb, const QStringList& arguments = {})
{
    return QProcess::execute(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"),
                             QStringList{verb} + arguments) == 0;
}

// What a control verb prints, trimmed.
QString controlOutput(const QString& verb, const QString& argument)
{
    QProcess process;
    process.start(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"), {verb, argument});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool deleteConnection(const QString& uuid)
{
    return QProcess::execute(u"nmcli"_s, {u"connection"_s, u"delete"_s, uuid}) == 0;
}

int keyringItemsOf(const QString& account)
{
    SecretStore store;
    const auto items =
        QCoro::waitFor(store.find(QString::fromLatin1(PasswordStore::service), account));
    return items ? int(items.value().size()) : -1;
}

// The files under dir that contain text.
QStringList filesContaining(const QString& dir, const QByteArray& text)
{
    QStringList found;
    QDirIterator files(dir, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

VPNConfig profile(const QString& user)
{
    return VPNConfig{qEnvironmentVariable("KELVRA_VPN_SERVER"), QString(), user};
}

} // namespace

class TestVPNControllerTunnel : public QObject
{
    Q_OBJECT

private:
    // The one controller, on the application's shared manager, as in the app.
    VPNController* m_controller = nullptr;
    QString m_password;

    VPNController& controller() { return *m_controller; }

    void connectAndWait(TunnelState expected)
    {
        QCoro::waitFor(controller().connect());
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), expected, 30000);
    }

    void disconnectAndWait()
    {
        controller().disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::disconnected, 15000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
            QSKIP("runs inside tools/with-vpn-stack");
        m_password = qEnvironmentVariable("KELVRA_VPN_PASSWORD");
        m_controller = new VPNController(this);
        QCOMPARE(controller().statusText(), u"Not configured"_s);
    }

    void fiveConnectsInOneTickMakeOneConnection()
    {
        controller().setConfig(profile(qEnvironmentVariable("KELVRA_VPN_USER")));
        controller().setPassword(m_password);
        std::vector<QCoro::Task<>> presses;
        for (int press = 0; press < 5; ++press)
            presses.push_back(controller().connect());
        for (QCoro::Task<>& press : presses)
            QCoro::waitFor(std::move(press));
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::connected, 30000);
        QCOMPARE(controller().lastError(), std::nullopt);
        QCOMPARE(ourKeyfiles().size(), 1);
        QCOMPARE(keyringItemsOf(qEnvironmentVariable("KELVRA_VPN_USER")), 1);
        disconnectAndWait();
    }

    void applyWritesTheConnectionWithoutThePassword()
    {
        controller().setConfig(profile(qEnvironmentVariable("KELVRA_VPN_USER")));
        controller().setPassword(m_password);
        QCoro::waitFor(controller().apply());
        QCOMPARE(controller().lastError(), std::nullopt);
        QCOMPARE(controller().status(), TunnelState::disconnected);

        QStringList files = ourKeyfiles();
        QCOMPARE(files.size(), 1);
        Keyfile keyfile = readKeyfile(files.first());
        const QString server = qEnvironmentVariable("KELVRA_VPN_SERVER");
        const QString user = qEnvironmentVariable("KELVRA_VPN_USER");
        const QMap<QString, QString> vpn = keyfile.value(u"vpn"_s);
        QCOMPARE(keyfile[u"connection"_s][u"id"_s], u"KelvraVPN"_s);
        QCOMPARE(keyfile[u"connection"_s][u"type"_s], u"vpn"_s);
        QCOMPARE(keyfile[u"connection"_s][u"autoconnect"_s], u"false"_s);
        QCOMPARE(keyfile[u"connection"_s][u"permissions"_s], u"user:root:;"_s);
        QCOMPARE(vpn[u"service-type"_s], u"org.freedesktop.NetworkManager.strongswan"_s);
        QCOMPARE(vpn[u"address"_s], server);
        QCOMPARE(vpn[u"method"_s], u"eap"_s);
        QCOMPARE(vpn[u"user"_s], user);
        QCOMPARE(vpn[u"local-identity"_s], user);
        QCOMPARE(vpn[u"remote-identity"_s], server);
        QCOMPARE(vpn[u"virtual"_s], u"yes"_s);
        QCOMPARE(vpn[u"password-flags"_s], u"1"_s);
        QVERIFY(!keyfile.contains(u"vpn-secrets"_s));
        QVERIFY(keyfile[u"user"_s].contains(u"com.orvantis.vpn.password-reference"_s));

        // Applying again updates the same connection, with the empty password field keeping
        // the stored password.
        VPNConfig edited = controller().config();
        edited.remoteID = server;
        controller().setConfig(edited);
        controller().setPassword(QString());
        QCoro::waitFor(controller().apply());
        QCOMPARE(controller().lastError(), std::nullopt);
        files = ourKeyfiles();
        QCOMPARE(files.size(), 1);
        keyfile = readKeyfile(files.first());
        QCOMPARE(keyfile[u"vpn"_s][u"remote-identity"_s], server);
        QVERIFY(keyfile[u"user"_s].contains(u"com.orvantis.vpn.password-reference"_s));
    }

    void connectBringsTheTunnelUpAndDisconnectTakesItDown()
    {
        QVERIFY2(!pingInside(), "the inside address must be unreachable without the tunnel");
        for (int round = 0; round < 2; ++round) {
            QSignalSpy changes(&controller(), &VPNController::statusChanged);
            QList<TunnelState> seen;
            QObject::connect(&controller(), &VPNController::statusChanged, this,
                             [&] { seen << controller().status(); });
            connectAndWait(TunnelState::connected);
            QObject::disconnect(&controller(), &VPNController::statusChanged, this, nullptr);
            QVERIFY(seen.contains(TunnelState::connecting));
            QCOMPARE(controller().lastError(), std::nullopt);
            QVERIFY2(pingInside(), "the inside address must answer through the tunnel");

            // Down all the way, without "Connected" in between.
            seen.clear();
            QObject::connect(&controller(), &VPNController::statusChanged, this,
                             [&] { seen << controller().status(); });
            disconnectAndWait();
            QObject::disconnect(&controller(), &VPNController::statusChanged, this, nullptr);
            QVERIFY(!seen.contains(TunnelState::connected));
            QVERIFY(!pingInside());
            QCOMPARE(controller().lastError(), std::nullopt);
        }
    }

    void disconnectWhileSavingStopsTheStart()
    {
        controller().setPassword(QString());
        QCoro::Task<> pressed = controller().connect();
        controller().disconnect();
        QCoro::waitFor(std::move(pressed));
        QTest::qWait(3000);
        QCOMPARE(controller().status(), TunnelState::disconnected);
        QVERIFY(!pingInside());
    }

    // Copies of our connection carry its marker and its password reference, yet get nothing;
    // so does ours with plugin data the application did not write.
    void theAgentRefuses_data()
    {
        QTest::addColumn<QString>("kind");   // a copy to add, or none: ours, changed
        QTest::addColumn<QString>("change"); // plugin data set on ours
        QTest::addColumn<bool>("activate");
        QTest::newRow("a copy under another UUID") << u"copy"_s << QString() << true;
        QTest::newRow("a copy pointed elsewhere") << u"elsewhere"_s << QString() << true;
        QTest::newRow("another VPN service") << u"other-service"_s << QString() << false;
        const QString other = u"198.18.0.77"_s;
        QTest::newRow("ours with another server's identity")
            << QString() << u"remote-identity="_s + other << true;
        QTest::newRow("ours switched to a pre-shared key") << QString() << u"method=psk"_s << true;
        QTest::newRow("ours with a CA certificate of someone else")
            << QString() << u"certificate=/tmp/x"_s << true;
        QTest::newRow("ours on another port") << QString() << u"server-port=4501"_s << true;
        QTest::newRow("ours with weak proposals")
            << QString() << u"proposal=yes, ike=3des-md5-modp768"_s << true;
    }

    void theAgentRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, change);
        QFETCH(bool, activate);
        QString uuid;
        QString keyfile;
        QByteArray saved;
        if (kind.isEmpty()) {
            QCOMPARE(ourKeyfiles().size(), 1);
            keyfile = ourKeyfiles().constFirst();
            uuid = readKeyfile(keyfile).value(u"connection"_s).value(u"uuid"_s);
            QFile original(keyfile);
            QVERIFY(original.open(QIODevice::ReadOnly));
            saved = original.readAll();
            QCOMPARE(QProcess::execute(
                         u"nmcli"_s, {u"connection"_s, u"modify"_s, uuid, u"+vpn.data"_s, change}),
                     0);
        } else {
            uuid = controlOutput(u"add-foreign"_s, kind);
        }
        QVERIFY(!uuid.isEmpty());
        QVERIFY(control(u"mark"_s));
        const bool answered = control(u"ask-secrets"_s, {uuid});
        if (activate) {
            QVERIFY(!controlOutput(u"up"_s, uuid).isEmpty());
            QTest::qWait(4000);
        }
        const bool handedOver = control(u"saw-password"_s);
        const bool loggedIn = control(u"saw-login"_s);
        if (kind.isEmpty()) {
            // Ours as it was.
            QFile restored(keyfile);
            QVERIFY(restored.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(restored.write(saved), saved.size());
            restored.close();
            QCOMPARE(QProcess::execute(u"nmcli"_s, {u"connection"_s, u"load"_s, keyfile}), 0);
        } else {
            QVERIFY(deleteConnection(uuid));
        }
        QVERIFY(!answered);
        QVERIFY(!handedOver);
        QVERIFY(!loggedIn);
        // Ours still works.
        connectAndWait(TunnelState::connected);
        disconnectAndWait();
    }

    void aFailedTunnelSaysWhy_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");

        QTest::newRow("wrong password")
            << qEnvironmentVariable("KELVRA_VPN_USER") << u"not the password"_s
            << TunnelMessages::reasonText(NM_VPN_CONNECTION_STATE_REASON_LOGIN_FAILED);
        // No keyring item for this user: the agent has nothing to give.
        QTest::newRow("no password stored")
            << u"nobody-stored"_s << QString()
            << TunnelMessages::reasonText(NM_VPN_CONNECTION_STATE_REASON_NO_SECRETS);
    }

    void aFailedTunnelSaysWhy()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, expected);

        controller().setConfig(profile(user));
        controller().setPassword(password);
        QCoro::waitFor(controller().connect());
        QTRY_VERIFY_WITH_TIMEOUT(controller().lastError().has_value(), 30000);
        QCOMPARE(*controller().lastError(), expected);
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::disconnected, 15000);
    }

    void networkManagerNotRunningIsReported()
    {
        // The working profile first, so that NetworkManager keeps it.
        controller().setConfig(profile(qEnvironmentVariable("KELVRA_VPN_USER")));
        controller().setPassword(m_password);
        connectAndWait(TunnelState::connected);
        QCOMPARE(controller().lastError(), std::nullopt);
        disconnectAndWait();

        QVERIFY(control(u"stop-nm"_s));
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::notSaved, 10000);
        const QString expected = u"NetworkManager is not running. The name "
                                 u"org.freedesktop.NetworkManager was not provided by any "
                                 u".service files"_s;
        QCoro::waitFor(controller().loadPreferences());
        QCOMPARE(controller().lastError(), std::optional(expected));
        QCoro::waitFor(controller().connect());
        QCOMPARE(controller().lastError(), std::optional(expected));

        // Back up again, the controller finds its connection without help.
        QVERIFY(control(u"start-nm"_s));
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::disconnected, 15000);
        connectAndWait(TunnelState::connected);
        disconnectAndWait();
    }

    void networkManagerKilledMidConnectComesBack()
    {
        QCoro::Task<> pressed = controller().connect();
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::connecting, 10000);
        QVERIFY(control(u"kill-nm"_s));
        QCoro::waitFor(std::move(pressed));
        QVERIFY(control(u"start-nm"_s));
        // The Connect still stands: once NetworkManager is back the tunnel comes up without
        // another press (the plugin, still in the old tunnel's state at first, gets its start
        // tried again).
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::connected, 30000);
        QCOMPARE(controller().lastError(), std::nullopt);
        disconnectAndWait();
    }

    void aConnectionRemovedBehindOurBackIsReported()
    {
        connectAndWait(TunnelState::connected);
        const QStringList files = ourKeyfiles();
        QCOMPARE(files.size(), 1);
        const QString uuid = readKeyfile(files.first())[u"connection"_s][u"uuid"_s];
        QVERIFY(deleteConnection(uuid));
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::notSaved, 15000);
        QCOMPARE(controller().lastError(), std::optional(TunnelMessages::reasonText(
                                               NM_VPN_CONNECTION_STATE_REASON_CONNECTION_REMOVED)));
        // Connecting makes it anew.
        connectAndWait(TunnelState::connected);
        QCOMPARE(ourKeyfiles().size(), 1);
        disconnectAndWait();
    }

    void cleanupTestCase()
    {
        if (m_password.isEmpty())
            return;
        // The password lives in the keyring only: not in settings, logs or NetworkManager.
        const QByteArray secret = m_password.toUtf8();
        for (const char* dir : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                "KELVRA_VPN_STACK_DIR"}) {
            const QStringList leaks = filesContaining(qEnvironmentVariable(dir), secret);
            QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u", ")));
        }
    }
};

QTEST_GUILESS_MAIN(TestVPNControllerTunnel)
#include "test_vpn_controller_tunnel.moc"
