// The real program in a desktop session: a private session bus with a status notifier watcher
// and a notification server of the test's own, an X server (Xvfb) without a window manager.
// Two launches, Quit (also as the session asks for it, by a signal), and closing the last window
// with and without a tray.

#include "desktop_peers.h"
#include "x11_display.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

const QByteArray title = "Kelvra VPN";
const QString appId = u"com.orvantis.KelvraVPN"_s;

// One run of the program, with a home of its own.
class App
{
public:
    explicit App(const QString& home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        environment.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        environment.insert(u"NO_AT_BRIDGE"_s, u"1"_s);
        // Never the machine's NetworkManager.
        environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, u"unix:path=/nonexistent/system_bus"_s);
        // In the sanitizer build: the X libraries read strings by length, not up to a NUL; and
        // a load still waiting for the network when the program quits stays suspended, its
        // frame never freed before the process ends, which the leak check would count.
        if (environment.contains(u"ASAN_OPTIONS"_s)) {
            QString sanitizer = environment.value(u"ASAN_OPTIONS"_s);
            sanitizer.remove(u"strict_string_checks=1"_s)
                .replace(u"detect_leaks=1"_s, u"detect_leaks=0"_s);
            environment.insert(u"ASAN_OPTIONS"_s, sanitizer);
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~App()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments = {})
    {
        m_process.start(qEnvironmentVariable("KELVRA_APP"), arguments);
    }
    void sendSignal(int signalNumber) { ::kill(pid_t(m_process.processId()), signalNumber); }

    // Waits, running the test's event loop (the desktop's side of the bus lives in it).
    bool waitForExit(int ms = 10000)
    {
        return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, ms);
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    int exitCode() const
    {
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
};

// The settings every run starts from: a backend address nobody answers.
QString makeHome(QTemporaryDir& dir)
{
    const QString home = dir.path();
    QDir().mkpath(home + u"/.config/Kelvra"_s);
    QFile settings(home + u"/.config/Kelvra/kelvra-vpn.conf"_s);
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[General]\nvpnBaseURL=http://127.0.0.1:9/\n");
    return home;
}

bool ownsName()
{
    return desktopBus().interface()->isServiceRegistered(appId);
}

} // namespace

class TestDesktopSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void aSecondLaunchHandsOver_data();
    void aSecondLaunchHandsOver();
    void quitEndsTheProcess_data();
    void quitEndsTheProcess();
    void closingTheLastWindow_data();
    void closingTheLastWindow();

private:
    std::unique_ptr<X11Display> m_display;
};

void TestDesktopSession::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs under Xvfb");
    m_display = std::make_unique<X11Display>();
    QVERIFY(m_display->isOpen());
    QVERIFY(desktopBus().isConnected());
}

void TestDesktopSession::aSecondLaunchHandsOver_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<int>("windows"); // then on screen
    QTest::newRow("opens a window") << QStringList{u"--hidden"_s} << QStringList() << 1;
    QTest::newRow("raises the open one") << QStringList() << QStringList() << 1;
    QTest::newRow("hidden, does nothing")
        << QStringList{u"--hidden"_s} << QStringList{u"--hidden"_s} << 0;
}

void TestDesktopSession::aSecondLaunchHandsOver()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(int, windows);

    QTemporaryDir dir;
    const QString home = makeHome(dir);
    App running(home);
    running.start(first);
    QVERIFY2(QTest::qWaitFor(ownsName, 20000), "the first launch owns the name");
    const qsizetype before = first.isEmpty() ? 1 : 0;
    QTRY_COMPARE_WITH_TIMEOUT(m_display->windows(title).size(), before, 20000);

    App again(home);
    again.start(second);
    QVERIFY2(again.waitForExit(), "the second launch ends");
    QCOMPARE(again.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_display->windows(title).size(), qsizetype(windows), 20000);
    QTest::qWait(500); // and no more
    QCOMPARE(m_display->windows(title).size(), qsizetype(windows));
    QVERIFY(running.isRunning());
}

void TestDesktopSession::quitEndsTheProcess_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("Ctrl+Q") << u"keys"_s << false;
    QTest::newRow("the tray's menu") << u"tray"_s << false;
    QTest::newRow("the tray's menu, no window") << u"tray"_s << true;
    // Logout, `systemctl --user stop`, `kill`; Ctrl+C in a terminal.
    QTest::newRow("SIGTERM") << u"SIGTERM"_s << false;
    QTest::newRow("SIGINT, no window") << u"SIGINT"_s << true;
}

void TestDesktopSession::quitEndsTheProcess()
{
    QFETCH(QString, how);
    QFETCH(bool, hidden);

    StatusNotifierWatcher watcher;
    QVERIFY(watcher.start());
    QTemporaryDir dir;
    App app(makeHome(dir));
    app.start(hidden ? QStringList{u"--hidden"_s} : QStringList());
    if (how != u"keys")
        QVERIFY2(QTest::qWaitFor([&] { return !watcher.items.isEmpty(); }, 20000),
                 "the tray icon registers");
    if (!hidden)
        QTRY_COMPARE_WITH_TIMEOUT(m_display->windows(title).size(), 1, 20000);

    if (how == u"keys") {
        // Pressed again, as a user would, should the window not have taken input yet.
        for (int press = 0; press < 3 && app.isRunning(); ++press) {
            const QList<xcb_window_t> windows = m_display->windows(title);
            QVERIFY(!windows.isEmpty());
            QVERIFY(m_display->pressWithControl(windows.first(), 'q'));
            app.waitForExit(3000);
        }
    } else if (how == u"tray") {
        QVERIFY(TrayHostView(watcher.items.first().service).click(u"Quit"_s));
    } else {
        app.sendSignal(how == u"SIGTERM" ? SIGTERM : SIGINT);
    }
    QVERIFY2(app.waitForExit(), "Quit ends the process");
    // Ended by itself, not by the signal.
    QCOMPARE(app.exitCode(), 0);
    QVERIFY(!ownsName());
}

void TestDesktopSession::closingTheLastWindow_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("no tray: it quits") << false;
    QTest::newRow("a tray: it stays") << true;
}

void TestDesktopSession::closingTheLastWindow()
{
    QFETCH(bool, tray);

    NotificationServer notifications;
    QVERIFY(notifications.start());
    StatusNotifierWatcher watcher;
    if (tray)
        QVERIFY(watcher.start());
    QTemporaryDir dir;
    const QString home = makeHome(dir);
    App app(home);
    app.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_display->windows(title).size(), 1, 20000);
    // The title bar names the screen, then the app, once.
    QCOMPARE(QString::fromUtf8(m_display->name(m_display->windows(title).first())),
             u"Dashboard \u2014 Kelvra VPN"_s);
    // The app knows whether a tray shows its icon once it asked the watcher.
    if (tray)
        QVERIFY(QTest::qWaitFor([&] { return watcher.hostQueries > 0; }, 20000));
    QTest::qWait(500);

    m_display->close(m_display->windows(title).first());
    QTRY_COMPARE_WITH_TIMEOUT(m_display->windows(title).size(), 0, 10000);
    if (!tray) {
        QVERIFY2(app.waitForExit(), "closing the last window ends it");
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(notifications.summaries(), QStringList());
        return;
    }

    QTRY_COMPARE_WITH_TIMEOUT(notifications.summaries(),
                              QStringList{u"Kelvra VPN is still running"_s}, 10000);
    QVERIFY2(!app.waitForExit(2000), "it keeps running in the tray");
    const NotificationServer::Received& notice = notifications.received.first();
    QCOMPARE(notice.appName, u"Kelvra VPN"_s);
    QCOMPARE(notice.hints.value(u"desktop-entry"_s).toString(), appId);

    // A click on the icon brings the window back; closing it again says nothing more.
    const TrayHostView host(watcher.items.first().service);
    QVERIFY(host.activate());
    QTRY_COMPARE_WITH_TIMEOUT(m_display->windows(title).size(), 1, 20000);
    m_display->close(m_display->windows(title).first());
    QTRY_COMPARE_WITH_TIMEOUT(m_display->windows(title).size(), 0, 10000);
    QVERIFY(!app.waitForExit(1000));
    QCOMPARE(notifications.received.size(), 1);

    QVERIFY(host.click(u"Quit"_s));
    QVERIFY(app.waitForExit());
    QCOMPARE(app.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestDesktopSession)
#include "test_desktop_session.moc"
