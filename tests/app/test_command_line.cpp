// The command line: read by the parser, and the real program's answers with no display.

#include "command_line.h"

#include <QProcess>
#include <QTest>

using namespace kelvra;
using namespace Qt::StringLiterals;

// QTest carries table values as metatypes, so Action needs this to be a column type and to come
// back through QFETCH.
Q_DECLARE_METATYPE(kelvra::CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls a slot's _data partner first to fill the table, then runs the slot once per row.
    void readsTheOptions_data();
    void readsTheOptions();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
};

void TestCommandLine::readsTheOptions_data()
{
    using Action = CommandLine::Action;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("text"); // contained in the text

    // Rows with QString() as text check no wording, since every string contains the empty one.
    QTest::newRow("nothing") << QStringList() << Action::run << false << QString();
    QTest::newRow("hidden") << QStringList{u"--hidden"_s} << Action::run << true << QString();
    QTest::newRow("help") << QStringList{u"--help"_s} << Action::showHelp << false
                          << u"Usage: kelvra-vpn [options]\n"_s;
    QTest::newRow("-h lists --hidden")
        << QStringList{u"-h"_s} << Action::showHelp << false << u"  --hidden "_s;
    QTest::newRow("version") << QStringList{u"--version"_s} << Action::showVersion << false
                             << u"kelvra-vpn 1.0.0\n"_s;
    QTest::newRow("-v") << QStringList{u"-v"_s} << Action::showVersion << false
                        << u"kelvra-vpn 1.0.0\n"_s;
    // Qt's own options pass with their values, for Qt to take.
    QTest::newRow("Qt's option") << QStringList{u"-platform"_s, u"offscreen"_s, u"--hidden"_s}
                                 << Action::run << true << QString();
    // -platform and -style take the next argument, -reverse takes none and -qmljsdebugger has its
    // value after the equals sign, so neither xcb nor Fusion may count as a stray argument.
    QTest::newRow("Qt's options, one or two dashes")
        << QStringList{u"--platform"_s, u"xcb"_s,   u"-reverse"_s, u"-qmljsdebugger=port:1234"_s,
                       u"-style"_s,     u"Fusion"_s}
        << Action::run << false << QString();
    QTest::newRow("help beside Qt's option") << QStringList{u"-style"_s, u"Fusion"_s, u"--help"_s}
                                             << Action::showHelp << false << u"--version"_s;
    QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << Action::fail << false
                                    << u"kelvra-vpn: Unknown option 'bogus'."_s;
    // One dash before several letters still makes one long name: the message says 'bogus', not
    // 'b'.
    QTest::newRow("unknown option beside Qt's")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"-bogus"_s} << Action::fail << false
        << u"kelvra-vpn: Unknown option 'bogus'."_s;
    // -reverse takes no value, so "extra" is left over rather than swallowed.
    QTest::newRow("stray argument") << QStringList{u"-reverse"_s, u"extra"_s} << Action::fail
                                    << false << u"Unexpected argument: extra"_s;
    // With nothing after it, -platform is reported as unknown; the earlier --hidden then no longer
    // shows in the result, which has hidden false.
    QTest::newRow("Qt's option without its value")
        << QStringList{u"--hidden"_s, u"-platform"_s} << Action::fail << false
        << u"Unknown option 'platform'."_s;
}

void TestCommandLine::readsTheOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(bool, hidden);
    QFETCH(QString, text);

    // The parser expects the program's name first, as in argv, so it is put before the row's
    // arguments.
    const CommandLine commandLine = CommandLine::parse(QStringList{u"kelvra-vpn"_s} + arguments);
    QCOMPARE(commandLine.action, action);
    QCOMPARE(commandLine.hidden, hidden);
    QVERIFY2(commandLine.text.contains(text), qPrintable(commandLine.text));
    QCOMPARE(commandLine.exitCode(), action == CommandLine::Action::fail ? 1 : 0);
}

void TestCommandLine::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // the first line, on stdout for 0, else on stderr
    QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << u"Usage: kelvra-vpn [options]"_s;
    QTest::newRow("--version") << QStringList{u"--version"_s} << 0 << u"kelvra-vpn 1.0.0"_s;
    QTest::newRow("unknown option")
        << QStringList{u"--bogus"_s} << 1 << u"kelvra-vpn: Unknown option 'bogus'."_s;
    // The bad argument must be answered before the xcb platform is loaded, which could not start
    // without a display.
    QTest::newRow("stray argument beside Qt's option")
        << QStringList{u"-platform"_s, u"xcb"_s, u"extra"_s} << 1
        << u"kelvra-vpn: Unexpected argument: extra"_s;
}

void TestCommandLine::answersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    // No display, no platform named, no session bus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, because a test run set to offscreen would hide a program that
    // needs a display just to answer.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(qEnvironmentVariable("KELVRA_APP"), arguments);
    // Also false when the program could not be started, for example with KELVRA_APP unset.
    QVERIFY2(app.waitForFinished(20000), "the program did not end");
    const QString out = QString::fromLocal8Bit(app.readAllStandardOutput());
    const QString error = QString::fromLocal8Bit(app.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QVERIFY2(app.exitCode() == exitCode, qPrintable(error));
    // Cuts at the first newline: the help's "Usage: kelvra-vpn [options]\n" and what follows leave
    // just the usage line.
    QCOMPARE((exitCode == 0 ? out : error).section(u'\n', 0, 0), output);
    // The other stream must stay empty, so even a stray warning on stderr fails the help and
    // version rows.
    QCOMPARE(exitCode == 0 ? error : out, QString());
}

// Runs on a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
