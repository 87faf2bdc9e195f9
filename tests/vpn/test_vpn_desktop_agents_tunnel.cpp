// The application beside a desktop's own network agent, on the real stack (tools/with-vpn-stack,
// tools/with-secret-service): a second secret agent in a process of its own (desktop_agent)
// answers as the desktop's agents do, from the keyring item under NetworkManager's schema, and
// records what it is asked.

#include "libnm.h"
#include "tunnel_messages.h"
#include "vpn_controller.h"

#include "command_output.h"
#include "test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

QString control(const QStringList& verb)
{
    return commandOutput(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"), verb);
}

QByteArray logSinceStart(qint64 from)
{
    QFile file(qEnvironmentVariable("KELVRA_VPN_STACK_DIR") + u"/log/NetworkManager.log"_s);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(std::min(from, file.size())))
        return {};
    return file.readAll();
}

} // namespace

class TestVPNDesktopAgentsTunnel : public QObject
{
    Q_OBJECT

private:
    VPNController* m_controller = nullptr;
    QTemporaryDir m_dir;
    QProcess m_desktopAgent;
    QString m_password;
    QString m_uuid;
    qint64 m_logStart = 0;

    VPNController& controller() { return *m_controller; }
    QString recordPath() const { return m_dir.filePath(u"asked"_s); }
    QStringList desktopAgentAnswers() const
    {
        QFile file(recordPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList answers;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                answers << QString::fromUtf8(line);
        return answers;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
            QSKIP("runs inside tools/with-vpn-stack");
        QVERIFY(m_dir.isValid());
        m_password = qEnvironmentVariable("KELVRA_VPN_PASSWORD");
        m_logStart = logSinceStart(0).size();
        // Turn on the log line NetworkManager writes when an agent lacks the VPN-hints
        // capability.
        QVERIFY(QProcess::execute(u"nmcli"_s, {u"general"_s, u"logging"_s, u"level"_s, u"DEBUG"_s,
                                               u"domains"_s, u"VPN,AGENTS"_s}) == 0);

        m_controller = new VPNController(this);
        controller().setConfig(VPNConfig{qEnvironmentVariable("KELVRA_VPN_SERVER"), QString(),
                                         qEnvironmentVariable("KELVRA_VPN_USER")});
        controller().setPassword(u"an older password"_s);
        QCoro::waitFor(controller().apply());
        QCOMPARE(controller().lastError(), std::nullopt);
        m_uuid = commandOutput(u"nmcli"_s, {u"-g"_s, u"connection.uuid"_s, u"connection"_s,
                                            u"show"_s, u"id"_s, u"KelvraVPN"_s});
        QVERIFY(!m_uuid.isEmpty());

        // The desktop's agent starts after the application's, so NetworkManager asks it first
        // for a connect that no agent's process started.
        m_desktopAgent.start(QCoreApplication::applicationDirPath() + u"/desktop_agent"_s,
                             {recordPath()});
        QVERIFY(m_desktopAgent.waitForReadyRead(15000));
        QCOMPARE(m_desktopAgent.readLine().trimmed(), "registered");
    }

    void besideADesktopAgent_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("newPassword"); // applied before the connect; empty keeps
        QTest::addColumn<bool>("fromOutside");    // started by another program, not the app
        QTest::addColumn<bool>("errorStanding");  // an earlier error is still shown
        QTest::addColumn<QString>("error");       // expected; empty: none
        QTest::addColumn<QStringList>("desktopAgentAnswers");

        const QString user = qEnvironmentVariable("KELVRA_VPN_USER");
        QTest::newRow("app's connect without a password: its own message, no desktop dialog")
            << u"nobody-stored"_s << QString() << false << false
            << TunnelMessages::reasonText(NM_VPN_CONNECTION_STATE_REASON_NO_SECRETS)
            << QStringList();
        // The desktop agent holds a copy from the older password; the application's new one
        // replaces it. Coming up also clears the previous row's error.
        QTest::newRow("outside connect after a password change, clearing the old error")
            << user << m_password << true << true << QString()
            << QStringList{m_uuid + u" vpn keyring"_s};
        QTest::newRow("app's connect with its password")
            << user << QString() << false << false << QString() << QStringList();
    }

    void besideADesktopAgent()
    {
        QFETCH(QString, user);
        QFETCH(QString, newPassword);
        QFETCH(bool, fromOutside);
        QFETCH(bool, errorStanding);
        QFETCH(QString, error);
        QFETCH(QStringList, desktopAgentAnswers);

        QFile::remove(recordPath());
        controller().setConfig(
            VPNConfig{qEnvironmentVariable("KELVRA_VPN_SERVER"), QString(), user});
        controller().setPassword(newPassword);
        if (fromOutside) {
            QCoro::waitFor(controller().apply());
            QCOMPARE(controller().lastError().has_value(), errorStanding);
            QVERIFY(!control({u"up"_s, m_uuid}).isEmpty());
        } else {
            QCoro::waitFor(controller().connect());
        }

        if (error.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::connected, 30000);
            QCOMPARE(controller().lastError(), std::nullopt);
            controller().disconnect();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(controller().lastError().has_value(), 30000);
            QCOMPARE(*controller().lastError(), error);
        }
        QTRY_COMPARE_WITH_TIMEOUT(controller().status(), TunnelState::disconnected, 15000);
        QCOMPARE(this->desktopAgentAnswers(), desktopAgentAnswers);
    }

    void noAgentTurnsInteractiveVPNSecretsOff()
    {
        const QByteArray log = logSinceStart(m_logStart);
        QVERIFY(log.contains("agent-manager"));
        QVERIFY(!log.contains("not all agents support interactive secrets"));
    }

    void cleanupTestCase()
    {
        if (m_desktopAgent.state() != QProcess::NotRunning) {
            m_desktopAgent.terminate();
            m_desktopAgent.waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(TestVPNDesktopAgentsTunnel)
#include "test_vpn_desktop_agents_tunnel.moc"
