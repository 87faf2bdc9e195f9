// The doctor on the real stack (tools/with-vpn-stack, tools/with-secret-service): a fault made on
// purpose is named by `kelvra-check doctor --json`, with its advice, within the doctor's ten
// seconds; and the report copied for a support ticket of a real run gives no one away.
//
// KELVRA_DOCTOR_FAULT selects the one row that a run of the stack with an option stands for
// (without-eap-identity, without-vpn-plugin); without it every other row runs.

#include "app_settings.h"
#include "doctor.h"
#include "doctor_report.h"
#include "log_ring.h"
#include "vpn_controller.h"

#include "dev_backend.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 doctorBoundMs = 10000;

// "stack:VERB" or "keyring:VERB": a verb of the stack's or of the keyring's control script.
bool control(const QString& step)
{
    const qsizetype colon = step.indexOf(u':');
    const QString script = qEnvironmentVariable(
        step.startsWith(u"keyring:"_s) ? "KELVRA_KEYRING_CONTROL" : "KELVRA_VPN_STACK_CONTROL");
    return QProcess::execute(script, {step.mid(colon + 1)}) == 0;
}

struct Check
{
    QString status;
    QString seen;
    QString advice;
};

struct DoctorRun
{
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QHash<QString, Check> checks;
    QStringList order;
};

// kelvra-check doctor --json where NetworkManager's files are, as a user's session sees them.
DoctorRun runDoctor(const QUrl& feed)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_LOGGING_RULES"_s, u"kelvra.doctor*=true"_s);
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(qEnvironmentVariable("KELVRA_VPN_STACK_CONTROL"),
                  {u"as-nm"_s, QStringLiteral(KELVRA_CHECK), u"doctor"_s, u"--json"_s, u"--feed"_s,
                   feed.toString()});
    // The event loop runs meanwhile: the backend of this process answers the doctor.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(3 * doctorBoundMs, &loop, &QEventLoop::quit);
    loop.exec();
    DoctorRun run;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.elapsedMs = clock.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QJsonObject document = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    for (const QJsonValue& value : document.value(u"checks"_s).toArray()) {
        const QJsonObject check = value.toObject();
        const QString id = check.value(u"id"_s).toString();
        run.order << id;
        run.checks.insert(id,
                          {check.value(u"status"_s).toString(), check.value(u"seen"_s).toString(),
                           check.value(u"advice"_s).toString()});
    }
    return run;
}

QString describe(const DoctorRun& run)
{
    QStringList lines;
    for (const QString& id : run.order) {
        const Check& check = run.checks[id];
        lines << u"%1 %2: %3 / %4"_s.arg(check.status, id, check.seen, check.advice);
    }
    return lines.join(u'\n');
}

// A loopback port that nobody listens on.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

class TestDoctorTunnel : public QObject
{
    Q_OBJECT

private:
    DevBackend m_backend;
    VPNConfig m_config;
    VPNController* m_controller = nullptr;
    LogRing m_log;
    QString m_fault;

    QUrl feedURL() const { return m_backend.baseUrl().resolved(QUrl(u"/feed"_s)); }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
            QSKIP("runs inside tools/with-vpn-stack");
        m_fault = qEnvironmentVariable("KELVRA_DOCTOR_FAULT");
        QLoggingCategory::setFilterRules(u"kelvra.*=true"_s);
        m_log.install();
        QVERIFY(m_backend.listen());
        m_backend.setRoute("/feed", 200, R"({"version":"1.0"})");
        AppSettings().setBaseURL(m_backend.baseUrl().toString());
        // The profile and its password saved as the app saves them, for kelvra-check to find.
        m_config = VPNConfig{qEnvironmentVariable("KELVRA_VPN_SERVER"), QString(),
                             qEnvironmentVariable("KELVRA_VPN_USER")};
        m_controller = new VPNController(this);
        m_controller->setConfig(m_config);
        m_controller->setPassword(qEnvironmentVariable("KELVRA_VPN_PASSWORD"));
        QCoro::waitFor(m_controller->apply());
    }

    void aFaultIsNamedWithItsAdvice_data()
    {
        QTest::addColumn<QStringList>("make"); // control steps that make the fault
        QTest::addColumn<QStringList>("mend"); // and those that mend it
        QTest::addColumn<QString>("server");   // the profile's server, if not the stack's
        QTest::addColumn<bool>("backendDown"); // the backend's address on a closed port
        QTest::addColumn<QString>("id");       // the check that names the fault; empty: none
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("advice"); // how its advice begins

        const QStringList none;
        if (m_fault == u"without-eap-identity"_s) {
            QTest::newRow("an EAP plugin missing")
                << none << none << QString() << false << u"strongswan-plugins"_s << u"fail"_s
                << u"Install the Debian package libcharon-extra-plugins."_s;
            return;
        }
        if (m_fault == u"without-vpn-plugin"_s) {
            QTest::newRow("the VPN plugin's .name file hidden")
                << none << none << QString() << false << u"vpn-plugin"_s << u"fail"_s
                << u"Install the Debian package network-manager-strongswan, then restart "
                   u"NetworkManager."_s;
            return;
        }
        QTest::newRow("healthy") << none << none << QString() << false << QString() << u"pass"_s
                                 << QString();
        QTest::newRow("NetworkManager stopped")
            << QStringList{u"stack:stop-nm"_s} << QStringList{u"stack:start-nm"_s} << QString()
            << false << u"network-manager"_s << u"fail"_s
            << u"Start NetworkManager: sudo systemctl start NetworkManager."_s;
        QTest::newRow("server killed")
            << QStringList{u"stack:kill-server"_s} << QStringList{u"stack:start-server"_s}
            << QString() << false << u"ike-500"_s << u"fail"_s
            << u"Ask the server's operator to start its IKE service"_s;
        QTest::newRow("server frozen")
            << QStringList{u"stack:freeze-server"_s} << QStringList{u"stack:thaw-server"_s}
            << QString() << false << u"ike-500"_s << u"fail"_s << u"Try again later"_s;
        QTest::newRow("server name does not resolve")
            << none << none << u"no-such-server.invalid"_s << false << u"server-name"_s << u"fail"_s
            << u"Check the server's name in the profile"_s;
        QTest::newRow("backend down") << none << none << QString() << true << u"backend"_s
                                      << u"fail"_s << u"Check the backend's address in Settings"_s;
        // Last: the keyring's restart unlocks it again.
        QTest::newRow("keyring locked")
            << QStringList{u"keyring:lock"_s} << QStringList{u"keyring:restart"_s} << QString()
            << false << u"keyring"_s << u"warn"_s << u"Unlock the keyring"_s;
    }

    void aFaultIsNamedWithItsAdvice()
    {
        QFETCH(QStringList, make);
        QFETCH(QStringList, mend);
        QFETCH(QString, server);
        QFETCH(bool, backendDown);
        QFETCH(QString, id);
        QFETCH(QString, status);
        QFETCH(QString, advice);

        for (const QString& step : make)
            QVERIFY2(control(step), qPrintable(step));
        if (!server.isEmpty())
            QCOMPARE((VPNConfig{server, QString(), m_config.username}.save()), std::nullopt);
        if (backendDown)
            AppSettings().setBaseURL(u"http://127.0.0.1:%1"_s.arg(closedPort()));

        const DoctorRun run = runDoctor(feedURL());

        for (const QString& step : mend)
            QVERIFY2(control(step), qPrintable(step));
        QCOMPARE(m_config.save(), std::nullopt);
        AppSettings().setBaseURL(m_backend.baseUrl().toString());

        qInfo("the doctor took %lld ms:\n%s", run.elapsedMs, qPrintable(describe(run)));
        QVERIFY2(run.elapsedMs > 0 && run.elapsedMs < doctorBoundMs,
                 qPrintable(u"%1 ms"_s.arg(run.elapsedMs)));
        QVERIFY(!run.checks.isEmpty());
        if (id.isEmpty()) {
            QCOMPARE(run.exitCode, 0);
            for (const QString& check : run.order)
                QVERIFY2(run.checks[check].status == status, qPrintable(check));
            return;
        }
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.checks.contains(id), qPrintable(id));
        const Check& named = run.checks[id];
        QCOMPARE(named.status, status);
        QVERIFY2(named.advice.startsWith(advice), qPrintable(named.advice));
        QVERIFY(!named.seen.isEmpty());
    }

    // The report of a run beside a tunnel that is up, with the app's log of its connect.
    void theCopiedReportGivesNoOneAway()
    {
        if (!m_fault.isEmpty())
            QSKIP("this run stands for one fault alone");
        const QString password = qEnvironmentVariable("KELVRA_VPN_PASSWORD");
        QCoro::waitFor(m_controller->connect());
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->status(), TunnelState::connected, 30000);

        Doctor::Inputs inputs = Doctor::defaults({m_config.server, QString(), m_config.username});
        inputs.backendBaseURL = m_backend.baseUrl().toString();
        inputs.feedURL = feedURL();
        inputs.logLines = m_log.lines();
        Doctor doctor(std::move(inputs));
        const CheckResults results = QCoro::waitFor(doctor.run());
        const auto tunnel = std::find_if(results.begin(), results.end(),
                                         [](const CheckResult& r) { return r.id == u"tunnel"_s; });
        QVERIFY(tunnel != results.end());
        QCOMPARE(tunnel->status, CheckResult::Status::pass);

        const DoctorReport::Identifying identifying{
            m_config.username, m_config.server, QString(), {m_config.server}, {password}};
        const QString plain = DoctorReport::supportText(results, m_log.lines(), {}, true);
        // Unmasked, the report does name the user and the server: the masking has work to do.
        QVERIFY(plain.contains(m_config.username));
        QVERIFY(plain.contains(m_config.server));
        const QString masked =
            DoctorReport::supportText(results, m_log.lines(), identifying, false);
        QVERIFY(!masked.contains(password));
        QVERIFY2(!masked.contains(m_config.username, Qt::CaseInsensitive), qPrintable(masked));
        QVERIFY(!masked.contains(m_config.server));
        QVERIFY(masked.contains(u"<user>"_s));
        const QString detailed =
            DoctorReport::supportText(results, m_log.lines(), identifying, true);
        QVERIFY(!detailed.contains(password));
        QVERIFY(detailed.contains(m_config.username));
    }

    // The server gone while the tunnel is up, then a disconnect: the plugin still tries to say
    // goodbye, and a connect now would fail.
    void thePreviousTunnelStillClosingIsNamed()
    {
        if (!m_fault.isEmpty())
            QSKIP("this run stands for one fault alone");
        QCOMPARE(m_controller->status(), TunnelState::connected);
        QVERIFY(control(u"stack:kill-server"_s));
        m_controller->disconnect();
        const DoctorRun run = runDoctor(feedURL());
        QVERIFY(control(u"stack:start-server"_s));
        qInfo("the doctor took %lld ms:\n%s", run.elapsedMs, qPrintable(describe(run)));
        QVERIFY(run.elapsedMs < doctorBoundMs);
        QCOMPARE(run.exitCode, 1);
        const Check tunnel = run.checks.value(u"tunnel"_s);
        QCOMPARE(tunnel.status, u"warn"_s);
        QVERIFY2(tunnel.advice.startsWith(u"Wait"_s), qPrintable(tunnel.advice));
    }
};

QTEST_GUILESS_MAIN(TestDoctorTunnel)
#include "test_doctor_tunnel.moc"
