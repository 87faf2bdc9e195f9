// The notices the application sends, to a notification server of the test's own on a private
// session bus, over a scripted VPN service and a view model that checks a local update feed.

#include "session_notices.h"

#include "desktop_peers.h"
#include "dev_backend.h"
#include "test_support.h"
#include "vpn/scripted_tunnel_service.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// Feeds tunnel events, update checks and tray hints into a SessionNotices and compares what
// arrives at a notification server on the bus. A Session holds one run's worth of connected
// objects, and the tunnel rows are lists of step words that it turns into service signals or
// controller calls. The server has to be started before the first step. Two Sessions made one
// after the other in a test stand for a restart of the application.
const QString server = u"vpn.example.org"_s;

// The order of the members matters: the controller is built on the service, and the notices take
// pointers to three members above them. Being last, the notices are built after those and
// destroyed before them.
struct Session
{
    NotificationServer notificationServer;
    DesktopNotifications notifications{u"Kelvra VPN"_s, u"com.orvantis.KelvraVPN"_s,
                                       u"com.orvantis.KelvraVPN"_s};
    ScriptedTunnelService service;
    VPNController vpn{service};
    AppViewModel viewModel;
    SessionNotices notices{&vpn, &viewModel, &notifications};

    Session() { vpn.setConfig(VPNConfig{server, QString(), u"alex"_s}); }

    // What the server got so far, as "summary|body".
    QStringList received()
    {
        QStringList list;
        // Sending is asynchronous, so the list is read once nothing is under way. After five
        // seconds the marker goes in as an extra entry, which no row expects, so a timeout shows
        // up in the failed comparison.
        if (!QTest::qWaitFor([this] { return !notifications.isSending(); }, 5000))
            list << u"(still sending)"_s;
        // Nothing clears the server's list, so a later call returns the earlier notices as well.
        for (const NotificationServer::Received& notice : notificationServer.received)
            list << notice.summary + u'|' + notice.body;
        return list;
    }

    // One step of a script: a state the system reports, an event it reports, or what the
    // user or the application does.
    bool run(const QString& step)
    {
        // Plain state names only move the state. "connected" is therefore a state found or
        // regained, while "came up" below also emits the service's connected signal.
        static const QHash<QString, TunnelState> states{
            {u"disconnected"_s, TunnelState::disconnected},
            {u"connecting"_s, TunnelState::connecting},
            {u"connected"_s, TunnelState::connected},
            {u"disconnecting"_s, TunnelState::disconnecting},
            {u"reconnecting"_s, TunnelState::reconnecting}};
        if (states.contains(step)) {
            service.moveTo(states.value(step));
        } else if (step == u"came up") {
            service.moveTo(TunnelState::connected);
            Q_EMIT service.connected();
        } else if (step.startsWith(u"fail:")) {
            // Both prefixes are five characters long, so "fail:Refused" passes on "Refused".
            Q_EMIT service.failed(ScriptedTunnelService::saying(step.mid(5)));
        } else if (step.startsWith(u"drop:")) {
            Q_EMIT service.dropped(ScriptedTunnelService::saying(step.mid(5)));
        } else if (step == u"taken down") {
            Q_EMIT service.disconnected(true);
        } else if (step == u"connect") {
            QCoro::waitFor(vpn.connect());
        } else if (step == u"connect refused") {
            // Set for this one call: waitFor() returns when the connect has finished, and only
            // then is the outcome cleared for the steps that follow.
            service.startOutcome = u"No network connection to run the VPN over."_s;
            QCoro::waitFor(vpn.connect());
            service.startOutcome.reset();
        } else if (step == u"save fails" || step == u"connect, save fails") {
            // The same refusal for two ways of saving: apply() on its own, or as part of a
            // connect.
            service.saveOutcome = u"Saving was refused."_s;
            QCoro::waitFor(step == u"save fails" ? vpn.apply() : vpn.connect());
            service.saveOutcome.reset();
        } else if (step == u"disconnect") {
            vpn.disconnect();
        } else if (step == u"quit") {
            notices.quitting();
        } else {
            // An unknown word fails the row, with the step as its message, so a misspelt step is
            // not silently skipped.
            return false;
        }
        return true;
    }
};

} // namespace

class TestSessionNotices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theTunnelsNews_data();
    void theTunnelsNews();
    void anUpdateIsToldOncePerVersion();
    void theTrayIsExplainedOnce();

private:
    TestHome m_home;
};

void TestSessionNotices::theTunnelsNews_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");

    const QString connected = u"Connected|"_s + server;
    const QString refused = u"The VPN server refused the login."_s;
    // The rows that build on this expect the "Connected" notice first.
    const QStringList up{u"disconnected"_s, u"connect"_s, u"connecting"_s, u"came up"_s};

    // The first state reported is no news, whichever it is: no change has been seen yet.
    QTest::newRow("found up at start") << QStringList{u"connected"_s} << QStringList();
    QTest::newRow("found down at start") << QStringList{u"disconnected"_s} << QStringList();
    QTest::newRow("a connect comes up") << up << QStringList{connected};
    // No "connect" step here, yet the notice is expected: it is the change from down to up that
    // counts, not who asked for it.
    QTest::newRow("up from another tool")
        << QStringList{u"disconnected"_s, u"connecting"_s, u"came up"_s} << QStringList{connected};
    QTest::newRow("the user's own disconnect")
        << up + QStringList{u"disconnect"_s, u"disconnecting"_s, u"disconnected"_s, u"taken down"_s}
        << QStringList{connected};
    QTest::newRow("dropped") << up + QStringList{u"drop:"_s + refused, u"disconnected"_s}
                             << QStringList{connected, u"VPN disconnected|"_s + refused};
    // The failed save leaves an error on the controller while the tunnel is up. Going through
    // reconnecting and back must neither turn that error into a "VPN disconnected" notice nor
    // repeat "Connected".
    QTest::newRow("an error while up is no drop")
        << up + QStringList{u"save fails"_s, u"reconnecting"_s, u"connected"_s}
        << QStringList{connected};
    QTest::newRow("a connect whose profile was not saved, up all the same")
        << QStringList{u"disconnected"_s, u"connect, save fails"_s, u"connecting"_s, u"came up"_s}
        << QStringList{connected};
    // No "connecting" state follows, so the notice has to come from the refused connect alone.
    QTest::newRow("a connect refused at once")
        << QStringList{u"disconnected"_s, u"connect refused"_s}
        << QStringList{u"Connection failed|No network connection to run the VPN over."_s};
    QTest::newRow("a connect NetworkManager gives up")
        << QStringList{u"disconnected"_s, u"connect"_s, u"connecting"_s, u"fail:"_s + refused,
                       u"disconnected"_s}
        << QStringList{u"Connection failed|"_s + refused};
    QTest::newRow("an error with no connect")
        << QStringList{u"disconnected"_s, u"save fails"_s} << QStringList();
    QTest::newRow("quit while up")
        << up + QStringList{u"quit"_s}
        << QStringList{connected, u"The VPN stays connected|Kelvra VPN has quit; the tunnel to "_s +
                                      server + u" stays up. Open Kelvra VPN to disconnect."_s};
    QTest::newRow("quit while down") << QStringList{u"disconnected"_s, u"quit"_s} << QStringList();
}

void TestSessionNotices::theTunnelsNews()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    Session session;
    QVERIFY(session.notificationServer.start());
    for (const QString& step : steps)
        QVERIFY2(session.run(step), qPrintable(step));
    QCOMPARE(session.received(), expected);
}

void TestSessionNotices::anUpdateIsToldOncePerVersion()
{
    DevBackend backend;
    QVERIFY(backend.listen());
    // Serves a feed with the given version and waits for one check of it. The pieces join to
    // {"version":"1.4.0"}, and setting the route again lets the next check find another version.
    const auto check = [&](Session& session, const QByteArray& version) {
        backend.setRoute("/apps/vpn/appcast.json", 200, R"({"version":")" + version + R"("})");
        session.viewModel.setUpdateCheckEnabled(true);
        session.viewModel.setUpdateFeedURL(
            backend.baseUrl().resolved(QUrl(u"/apps/vpn/appcast.json"_s)));
        QCoro::waitFor(session.viewModel.checkForUpdates());
    };
    const QString update = u"Update available|Kelvra VPN %1 is available."_s;

    {
        // The scope ends this session before the next is made, so only what was stored outside its
        // objects can carry over.
        Session session;
        QVERIFY(session.notificationServer.start());
        check(session, "1.4.0");
        check(session, "1.4.0");
        QCOMPARE(session.received(), QStringList{update.arg(u"1.4.0")});
        check(session, "1.5.0");
        // Two entries, because the 1.4.0 notice from before is still in the list.
        QCOMPARE(session.received(), QStringList({update.arg(u"1.4.0"), update.arg(u"1.5.0")}));
    }
    // Also after a restart.
    Session later;
    QVERIFY(later.notificationServer.start());
    check(later, "1.5.0");
    // Proves that the check found the update. Without this, the empty list below would also pass
    // if the check had simply failed.
    QVERIFY(later.viewModel.update().has_value());
    QCOMPARE(later.received(), QStringList());
}

void TestSessionNotices::theTrayIsExplainedOnce()
{
    const QString told = u"Kelvra VPN is still running|It stays in the tray to keep the VPN "
                         u"working. Choose Quit in its menu to end it."_s;
    {
        Session session;
        QVERIFY(session.notificationServer.start());
        session.notices.keepsRunningInTray();
        session.notices.keepsRunningInTray();
        QCOMPARE(session.received(), QStringList{told});
    }
    // A new object with no memory of the first: its silence has to come from something that
    // outlived that session.
    Session later;
    QVERIFY(later.notificationServer.start());
    later.notices.keepsRunningInTray();
    QCOMPARE(later.received(), QStringList());
}

QTEST_GUILESS_MAIN(TestSessionNotices)
#include "test_session_notices.moc"
