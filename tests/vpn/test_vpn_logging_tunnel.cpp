// The VPN side's log on the real stack (tools/with-vpn-stack, tools/with-secret-service), with
// every category on: a connect, a wrong password and a request our agent refuses. The log tells
// what happened and holds no password.

#include "password_store.h"
#include "secret_store.h"
#include "vpn_controller.h"

#include "test_support.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// Holds one entry for each message, as "category: message". linesOf picks from it by category, and
// the checks at the end search all of it joined.
QStringList captured;
// The handler that was in place before capture. capture calls it without a null check, so it has
// to be set from the return value of qInstallMessageHandler.
QtMessageHandler forward = nullptr;

// Keeps every line and hands it on, so that the stack's own scan of the output sees it too.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    captured << QString::fromLatin1(context.category ? context.category : "default") + u": "_s +
                    message;
    forward(type, context, message);
}

// Gives back only the trimmed standard output and never the exit code, so a caller sees a failure
// just as missing text. The wait blocks this thread for up to 30 seconds without running its event
// loop.
QString control(const QString& verb, const QString& argument = {})
{
    QProcess process;
    process.start(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"),
                  argument.isEmpty() ? QStringList{verb} : QStringList{verb, argument});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList linesOf(const char* category)
{
    // The ": " belongs to the prefix: "kelvra.vpn: " does not match a line that starts with
    // "kelvra.vpn.nm: ", so a parent category does not take in the lines of its children.
    const QString prefix = QString::fromLatin1(category) + u": "_s;
    QStringList lines;
    for (const QString& line : captured)
        if (line.startsWith(prefix))
            lines << line;
    return lines;
}

} // namespace

class TestVPNLoggingTunnel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips the test slot as well, so that slot never runs without the handler
        // installed.
        if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
            QSKIP("runs inside tools/with-vpn-stack");
        // With the categories off, a log without passwords would prove nothing.
        QVERIFY(qEnvironmentVariable("QT_LOGGING_RULES").contains(u"kelvra.*=true"_s));
        forward = qInstallMessageHandler(capture);
    }

    void theLogTellsWhatHappenedWithoutAPassword()
    {
        const QString password = qEnvironmentVariable("KELVRA_VPN_PASSWORD");
        // The wrong password is a random 64-bit number in base 36 behind a fixed word, so finding
        // it in the log cannot be chance.
        const QString typed = u"typed-%1"_s.arg(QRandomGenerator::global()->generate64(), 0, 36);
        const QString server = qEnvironmentVariable("KELVRA_VPN_SERVER");
        const QString user = qEnvironmentVariable("KELVRA_VPN_USER");
        {
            // The block ends the controller's life before the log is read, so whatever it logs
            // while going down is searched too.
            VPNController controller;
            controller.setConfig(VPNConfig{server, QString(), user});
            controller.setPassword(password);
            QCoro::waitFor(controller.connect());
            QTRY_COMPARE_WITH_TIMEOUT(controller.status(), TunnelState::connected, 30000);
            controller.disconnect();
            QTRY_COMPARE_WITH_TIMEOUT(controller.status(), TunnelState::disconnected, 15000);

            controller.setPassword(typed);
            QCoro::waitFor(controller.connect());
            // The status is still disconnected from the first round, so waiting for it alone could
            // pass before the second connect had failed. The failure is awaited first.
            QTRY_VERIFY_WITH_TIMEOUT(controller.tunnelFailed(), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(controller.status(), TunnelState::disconnected, 15000);

            // A copy of our connection asks our agent, which refuses.
            const QString copy = control(u"add-foreign"_s, u"copy"_s);
            QVERIFY(!copy.isEmpty());
            control(u"ask-secrets"_s, copy);
            // The copy is deleted only after the refusal is in the log, so the request cannot lose
            // its connection halfway.
            QTRY_VERIFY_WITH_TIMEOUT(
                linesOf("kelvra.vpn.agent").join(u'\n').contains(u"Refused connection "_s + copy),
                10000);
            QProcess::execute(u"nmcli"_s, {u"connection"_s, u"delete"_s, copy});
        }
        SecretStore store;
        QProcess nmcli;
        nmcli.start(u"nmcli"_s, {u"-g"_s, u"connection.uuid"_s, u"connection"_s, u"show"_s, u"id"_s,
                                 u"KelvraVPN"_s});
        QVERIFY(nmcli.waitForFinished(30000));
        const QString uuid = QString::fromUtf8(nmcli.readAllStandardOutput()).trimmed();
        const auto reference =
            QCoro::waitFor(PasswordStore::passwordReference(uuid, user, std::nullopt, store));
        QVERIFY(reference && reference.value());
        // The keyring lookup above is still captured. From here on the list stays fixed, and the
        // text of a failed check is not added to it.
        qInstallMessageHandler(forward);

        const QString log = captured.join(u'\n');
        // No secret, nor the reference that leads to it.
        QVERIFY(!log.contains(password));
        QVERIFY(!log.contains(typed));
        QVERIFY(!log.contains(QString::fromUtf8(*reference.value())));

        // Every component spoke, and the failed connect names NetworkManager's reason.
        for (const char* category :
             {"kelvra.vpn", "kelvra.vpn.nm", "kelvra.vpn.agent", "kelvra.keyring"})
            QVERIFY2(!linesOf(category).isEmpty(), category);
        const QString nm = linesOf("kelvra.vpn.nm").join(u'\n');
        QVERIFY2(nm.contains(u"Tunnel connected (active connection 2 (activated)"_s),
                 qPrintable(nm));
        // Any reason will do, but both its number and its lower-case name in brackets must be
        // there.
        static const QRegularExpression failure(
            uR"(The tunnel failed: NetworkManager's reason \d+ \([a-z-]+\))"_s);
        QVERIFY2(failure.match(nm).hasMatch(), qPrintable(nm));
        QVERIFY(linesOf("kelvra.vpn")
                    .join(u'\n')
                    .contains(u"The connect failed: The VPN server refused the login."_s));
        QVERIFY(linesOf("kelvra.vpn.agent").join(u'\n').contains(u"Gave the password"_s));
    }
};

QTEST_GUILESS_MAIN(TestVPNLoggingTunnel)
#include "test_vpn_logging_tunnel.moc"
