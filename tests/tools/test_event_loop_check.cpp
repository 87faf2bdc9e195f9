// The programs refuse to start, in one line, when Qt does not run GLib's main context: the
// keyring and NetworkManager calls would never finish there.

#include "glib_event_loop.h"

#include "test_support.h"

#include <QProcess>

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestEventLoopCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // As in the app: a GUI application, whose event loop comes from its platform plugin. The
    // tools' plain one is checked by every run of kelvra-check in its own tests.
    void aGuiApplicationRunsOnGLib() { QVERIFY(GLibEventLoop::isRunning()); }

    void refusesWithoutGLib_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("the app") << QStringLiteral(KELVRA_APP) << QStringList() << 1;
        QTest::newRow("kelvra-check")
            << QStringLiteral(KELVRA_CHECK) << QStringList{u"newer"_s, u"2"_s, u"1"_s} << 3;
    }

    void refusesWithoutGLib()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_NO_GLIB"_s, u"1"_s);
        process.setProcessEnvironment(environment);
        process.start(program, args);
        QVERIFY2(process.waitForFinished(10000), "it ran on instead of stopping");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        // One line says why (Qt may add its own warnings around it).
        const QString said = QString::fromUtf8(process.readAllStandardError());
        const QStringList why = said.split(u'\n').filter(u"GLib's event loop"_s);
        QVERIFY2(why.size() == 1, qPrintable(said));
        QVERIFY2(why.first().endsWith(u"which the keyring and NetworkManager need."_s),
                 qPrintable(said));
    }
};

QTEST_MAIN(TestEventLoopCheck)
#include "test_event_loop_check.moc"
