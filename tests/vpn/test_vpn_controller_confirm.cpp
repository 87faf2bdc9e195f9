// The controller with KeePassXC as it comes (tools/with-secret-service --provider
// keepassxc-confirm): every client must be allowed each entry in an "Access Request" dialog, which
// the person here answers or cancels.

#include "scripted_tunnel_service.h"
#include "secret_tool_search.h"
#include "vpn_controller.h"

#include "test_support.h"

#include <QProcess>
#include <QXmlStreamReader>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

const VPNConfig alice{u"vpn.example.net"_s, QString(), u"alice"_s};

// The person at the provider's dialogs meanwhile: "answer" (allow this one and each one after
// it) or "dismiss" (cancel the first one).
class Person
{
public:
    explicit Person(const QString& verb)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(qEnvironmentVariable("KELVRA_KEYRING_CONTROL"), {verb, u"10"_s});
        m_process.waitForStarted();
    }
    ~Person()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

// What a desktop's network agent reads as the connection's VPN password, allowed by the person.
QStringList desktopAgentItems(const QString& uuid)
{
    const Person allowing(u"answer"_s);
    return desktopAgentSecrets(uuid);
}

// The entries of KeePassXC's database file as its own XML export shows them, title and
// password: those in its groups, the recycle bin's too, but not the entries' own history.
QList<std::pair<QString, QString>> databaseEntries()
{
    QProcess cli;
    cli.start(u"keepassxc-cli"_s,
              {u"export"_s, u"-q"_s, u"-f"_s, u"xml"_s,
               qEnvironmentVariable("KELVRA_KEYRING_DIR") + u"/keepassxc/Passwords.kdbx"_s});
    cli.write(qEnvironmentVariable("KELVRA_KEYRING_PASSWORD").toUtf8() + '\n');
    cli.closeWriteChannel();
    if (!cli.waitForFinished(20000) || cli.exitCode() != 0)
        return {};
    QList<std::pair<QString, QString>> entries;
    QXmlStreamReader xml(cli.readAllStandardOutput());
    int history = 0; // inside an entry's history
    QString key;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.name();
        if (xml.isStartElement()) {
            if (name == u"History")
                ++history;
            else if (name == u"Entry" && !history)
                entries.append(std::pair<QString, QString>());
            else if (name == u"Key")
                key = xml.readElementText();
            else if (name == u"Value" && !history && !entries.isEmpty() &&
                     (key == u"Title" || key == u"Password")) {
                (key == u"Title" ? entries.last().first : entries.last().second) =
                    xml.readElementText();
            }
        } else if (xml.isEndElement() && name == u"History") {
            --history;
        }
    }
    return entries;
}

} // namespace

class TestVPNControllerConfirm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("KELVRA_KEYRING_PROVIDER") != u"keepassxc-confirm"_s)
            QSKIP("runs with KeePassXC confirming each access");
    }
    void init() { QVERIFY(!VPNConfig().save()); }

    // A new password saved after an earlier one is what the desktop's agents read, once the
    // person allowed the one access the save needs.
    void aSecondSaveReachesTheDesktopAgents()
    {
        ScriptedTunnelService manager;
        manager.uuid = u"9a4e2c71-3f5b-4d08-b6e1-7c2f0a9d3e54"_s;
        VPNController controller(manager);
        controller.setConfig(alice);
        for (const QString& password : {u"first"_s, u"second"_s}) {
            const Person allowing(u"answer"_s);
            controller.setPassword(password);
            QCoro::waitFor(controller.apply());
            QCOMPARE(controller.lastError(), std::nullopt);
        }
        // KeePassXC writes its database a moment after a change.
        QTest::qWait(2000);
        QCOMPARE(desktopAgentItems(manager.uuid), QStringList{u"second"_s});
    }

    // What KeePassXC writes into its database file after two Saves, a while later: one entry
    // holds the second password, and no entry, in the recycle bin neither, the first.
    void theDatabaseFileHoldsTheSecondPassword()
    {
        ScriptedTunnelService manager;
        manager.uuid = u"c81d5e3a-0b7f-4e29-a6d4-52f9e1b03c87"_s;
        VPNController controller(manager);
        controller.setConfig(alice);
        const QStringList saved{u"first to the file"_s, u"second to the file"_s};
        for (const QString& password : saved) {
            const Person allowing(u"answer"_s);
            controller.setPassword(password);
            QCoro::waitFor(controller.apply());
            QCOMPARE(controller.lastError(), std::nullopt);
        }
        QTest::qWait(12000);
        QStringList holding;
        for (const auto& [title, password] : databaseEntries())
            if (saved.contains(password))
                holding << title + u": "_s + password;
        // Joined, so that a failure shows them.
        QCOMPARE(holding.join(u"; "_s), u"Kelvra VPN password for alice: second to the file"_s);
    }

    // A connect with a new password in place of one stored earlier: the person cancels KeePassXC's
    // dialog once, and the connect ends with one error, without a second dialog or the tunnel's
    // start.
    void oneCancelEndsTheConnectWithOneError()
    {
        ScriptedTunnelService manager;
        manager.uuid = u"3d6f1b80-8c2e-4a57-91f4-e0b5a2c7d619"_s;
        VPNController controller(manager);
        controller.setConfig(alice);
        // Stored by another process, as by the application's earlier run: KeePassXC asks
        // before this one may touch it.
        QProcess tool;
        tool.start(u"secret-tool"_s,
                   {u"store"_s, u"--label"_s, u"Kelvra VPN password for alice"_s, u"xdg:schema"_s,
                    u"org.freedesktop.NetworkManager.Connection"_s, u"connection-uuid"_s,
                    manager.uuid, u"setting-name"_s, u"vpn"_s, u"setting-key"_s, u"password"_s});
        tool.write("stored before");
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(10000) && tool.exitCode() == 0);
        manager.calls.clear();
        int prompts = 0;
        QObject::connect(&controller, &VPNController::keyringWaitingChanged, &controller, [&] {
            if (controller.keyringWaiting())
                ++prompts;
        });
        QList<QString> errors;
        QObject::connect(&controller, &VPNController::connectFailed, &controller,
                         [&](const QString& error) { errors << error; });
        {
            const Person cancelling(u"dismiss"_s);
            controller.setPassword(u"typed"_s);
            QCoro::waitFor(controller.connect());
        }
        QCOMPARE(prompts, 1);
        QCOMPARE(
            errors,
            QList<QString>{u"The desktop keyring was not unlocked: its request was dismissed."_s});
        QVERIFY(controller.tunnelFailed());
        QVERIFY(!manager.calls.contains(u"start"_s));
        // Nothing out of step: the desktop's agents read the one password there is, and the
        // typed one waits in the field for the next try.
        QCOMPARE(desktopAgentItems(manager.uuid), QStringList{u"stored before"_s});
        QCOMPARE(controller.password(), u"typed"_s);
    }
};

QTEST_GUILESS_MAIN(TestVPNControllerConfirm)
#include "test_vpn_controller_confirm.moc"
