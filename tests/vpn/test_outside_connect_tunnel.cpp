// Connects that another program starts (the desktop's network menu, `nmcli connection up`) while
// the application's agent runs, on the real stack (tools/with-vpn-stack) with gnome-keyring and
// its prompter (tools/with-secret-service --provider gnome-keyring-prompter), where the person
// answers or dismisses the keyring's prompt.

#include "vpn_controller.h"

#include "command_output.h"
#include "test_support.h"

#include <QProcess>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

bool stack(const QStringList& verb)
{
    return QProcess::execute(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"), verb) == 0;
}

bool keyring(const QString& verb)
{
    return QProcess::execute(qEnvironmentVariable("KELVRA_KEYRING_CONTROL"), {verb}) == 0;
}

QString provider()
{
    return qEnvironmentVariable("KELVRA_KEYRING_PROVIDER", u"gnome-keyring"_s);
}

} // namespace

class TestOutsideConnectTunnel : public QObject
{
    Q_OBJECT

private:
    VPNController* m_controller = nullptr;

    VPNController& controller() { return *m_controller; }

    void save(const QString& user, const QString& password)
    {
        controller().setConfig(
            VPNConfig{qEnvironmentVariable("KELVRA_VPN_SERVER"), QString(), user});
        controller().setPassword(password);
        QCoro::waitFor(controller().apply());
        QCOMPARE(controller().lastError(), std::nullopt);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
            QSKIP("runs inside tools/with-vpn-stack");
        m_controller = new VPNController(this);
    }

    // The keyring is locked when a connect starts elsewhere, and the person dismisses its
    // prompt: the connect ends for want of the password, before the server is asked, and no
    // second prompt follows.
    void aDismissedPromptEndsTheConnectWithoutAnother()
    {
        if (provider() != u"gnome-keyring-prompter"_s)
            QSKIP("needs a keyring that prompts to unlock");
        save(qEnvironmentVariable("KELVRA_VPN_USER"), qEnvironmentVariable("KELVRA_VPN_PASSWORD"));
        const QString uuid =
            commandOutput(u"nmcli"_s, {u"-g"_s, u"connection.uuid"_s, u"connection"_s, u"show"_s,
                                       u"id"_s, u"KelvraVPN"_s});
        QVERIFY(!uuid.isEmpty());
        QVERIFY(keyring(u"lock"_s));
        QVERIFY(stack({u"mark"_s}));

        QProcess watch;
        watch.start(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"), {u"watch"_s});
        QVERIFY(watch.waitForStarted());
        QProcess person;
        person.start(qEnvironmentVariable("KELVRA_KEYRING_CONTROL"), {u"dismiss"_s, u"20"_s});
        QVERIFY(person.waitForStarted());
        QVERIFY(!commandOutput(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"), {u"up"_s, uuid})
                     .isEmpty());
        // The agent answers on this thread: waited for without blocking it.
        QTRY_COMPARE_WITH_TIMEOUT(person.state(), QProcess::NotRunning, 25000);
        QCOMPARE(person.exitCode(), 0);

        QByteArray states;
        QTRY_VERIFY_WITH_TIMEOUT((states += watch.readAllStandardOutput()).contains(" vpn FAILED "),
                                 30000);
        QVERIFY2(states.contains(" vpn FAILED NO_SECRETS"), states.constData());
        // A while for a second prompt that must not come.
        QTest::qWait(3000);
        QCOMPARE(commandOutput(qEnvironmentVariable("KELVRA_KEYRING_CONTROL"), {u"prompts"_s}),
                 u"0"_s);
        QVERIFY(!stack({u"saw-password"_s}));
        QCOMPARE(controller().status(), TunnelState::disconnected);
        watch.terminate();
        watch.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestOutsideConnectTunnel)
#include "test_outside_connect_tunnel.moc"
