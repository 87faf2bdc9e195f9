// The command line: read by the parser, and the real program's answers with no display.

#include "command_line.h"

#include <QProcess>
#include <QTest>

using namespace kelvra;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(kelvra::CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheOptions_data();
    void readsTheOptions();
    void informationalOptionsNeedNoDisplay_data();
    void informationalOptionsNeedNoDisplay();
};

void TestCommandLine::readsTheOptions_data()
{
    using Action = CommandLine::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("text"); // contained in the text

    QTest::newRow("nothing") << QStringList() << true << Action::run << false << QString();
    QTest::newRow("hidden") << QStringList{u"--hidden"_s} << true << Action::run << true
                            << QString();
    QTest::newRow("help") << QStringList{u"--help"_s} << false << Action::showHelp << false
                          << u"Usage: kelvra-vpn [options]\n"_s;
    QTest::newRow("-h lists --hidden")
        << QStringList{u"-h"_s} << false << Action::showHelp << false << u"  --hidden "_s;
    QTest::newRow("version") << QStringList{u"--version"_s} << false << Action::showVersion << false
                             << u"kelvra-vpn 1.0.0\n"_s;
    QTest::newRow("-v") << QStringList{u"-v"_s} << true << Action::showVersion << false
                        << u"kelvra-vpn 1.0.0\n"_s;
    // Before the application object took them out, Qt's own options pass.
    QTest::newRow("Qt's option, early")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"--hidden"_s} << false << Action::run
        << true << QString();
    QTest::newRow("help beside Qt's option")
        << QStringList{u"-style"_s, u"Fusion"_s, u"--help"_s} << false << Action::showHelp << false
        << u"--version"_s;
    QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << true << Action::fail << false
                                    << u"kelvra-vpn: Unknown option 'bogus'."_s;
    QTest::newRow("stray argument") << QStringList{u"extra"_s} << true << Action::fail << false
                                    << u"Unexpected argument: extra"_s;
}

void TestCommandLine::readsTheOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, strict);
    QFETCH(CommandLine::Action, action);
    QFETCH(bool, hidden);
    QFETCH(QString, text);

    const CommandLine commandLine =
        CommandLine::parse(QStringList{u"kelvra-vpn"_s} + arguments, strict);
    QCOMPARE(commandLine.action, action);
    QCOMPARE(commandLine.hidden, hidden);
    QVERIFY2(commandLine.text.contains(text), qPrintable(commandLine.text));
    QCOMPARE(commandLine.exitCode(), action == CommandLine::Action::fail ? 1 : 0);
}

void TestCommandLine::informationalOptionsNeedNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("output"); // the first line
    QTest::newRow("--help") << u"--help"_s << u"Usage: kelvra-vpn [options]"_s;
    QTest::newRow("--version") << u"--version"_s << u"kelvra-vpn 1.0.0"_s;
}

void TestCommandLine::informationalOptionsNeedNoDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, output);

    // No display, no platform named, no session bus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(qEnvironmentVariable("KELVRA_APP"), {option});
    QVERIFY2(app.waitForFinished(20000), "the program did not end");
    const QString error = QString::fromLocal8Bit(app.readAllStandardError());
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QVERIFY2(app.exitCode() == 0, qPrintable(error));
    QCOMPARE(QString::fromLocal8Bit(app.readAllStandardOutput()).section(u'\n', 0, 0), output);
    QCOMPARE(error, QString());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
