// Notifications against a notification server of the test's own on a private session bus.

#include "desktop_notifications.h"

#include "desktop_peers.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestDesktopNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendsWhatTheDesktopGroupsBy();
    void bodyIsPlainText_data();
    void bodyIsPlainText();
    void aTopicReplacesItsNotice();
    void missingOrSlowServerHoldsNothingUp_data();
    void missingOrSlowServerHoldsNothingUp();
    void aClickOnOurNoticeIsReported();

private:
    // Built in place in the caller's variable: a QObject cannot be copied, but returning an
    // unnamed one needs no copy.
    static DesktopNotifications make()
    {
        return DesktopNotifications(u"Kelvra VPN"_s, u"com.orvantis.KelvraVPN"_s,
                                    u"com.orvantis.KelvraVPN"_s);
    }
};

void TestDesktopNotifications::sendsWhatTheDesktopGroupsBy()
{
    NotificationServer server;
    QVERIFY(server.start());
    DesktopNotifications notifications = make();
    QSignalSpy sent(&notifications, &DesktopNotifications::sent);
    notifications.show({u"Connected"_s, u"vpn.example.org"_s, {}});
    // show() returns before the server has answered, so the notice still counts as being sent
    // here; the sent signal marks the end.
    QVERIFY(notifications.isSending());
    QVERIFY(sent.wait(5000));
    QVERIFY(!notifications.isSending());

    QCOMPARE(server.received.size(), 1);
    const NotificationServer::Received& notice = server.received.first();
    QCOMPARE(notice.appName, u"Kelvra VPN"_s);
    QCOMPARE(notice.appIcon, u"com.orvantis.KelvraVPN"_s);
    QCOMPARE(notice.summary, u"Connected"_s);
    QCOMPARE(notice.body, u"vpn.example.org"_s);
    QCOMPARE(notice.hints.value(u"desktop-entry"_s).toString(), u"com.orvantis.KelvraVPN"_s);
    // The urgency hint travels as a byte, hence uchar; 1 is normal.
    QCOMPARE(notice.hints.value(u"urgency"_s).value<uchar>(), uchar(1));
    // The action key a server reports when the notice itself is clicked.
    QCOMPARE(notice.actions.value(0), u"default"_s);
    // -1 leaves it to the server when the notice goes away, and the replaced id 0 below means that
    // this is a new one.
    QCOMPARE(notice.timeout, -1);
    QCOMPARE(notice.replacesId, 0u);
}

void TestDesktopNotifications::bodyIsPlainText_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");

    const QString markup = u"<b>bold</b> & <a href=\"http://x\">link</a>"_s;
    const QStringList plain{u"body"_s};
    const QStringList reads{u"body"_s, u"body-markup"_s};
    QTest::newRow("server without markup") << plain << markup << markup;
    // This server reads tags, so they are escaped to show as typed. The one above does not, and
    // escaping there would put the entities on the screen.
    QTest::newRow("server with markup")
        << reads << markup
        << u"&lt;b&gt;bold&lt;/b&gt; &amp; &lt;a href=&quot;http://x&quot;&gt;link&lt;/a&gt;"_s;
    // The ellipsis counts toward maxBodyLength, so one letter fewer than that is kept in front of
    // it.
    QTest::newRow("long body is cut")
        << plain << QString(1000, u'x')
        << QString(DesktopNotifications::maxBodyLength - 1, u'x') + u'\u2026';
}

void TestDesktopNotifications::bodyIsPlainText()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);
    QFETCH(QString, expected);

    NotificationServer server;
    // Set before start(), so the client cannot ask while the default list is still in place.
    server.capabilities = capabilities;
    QVERIFY(server.start());
    DesktopNotifications notifications = make();
    QSignalSpy sent(&notifications, &DesktopNotifications::sent);
    notifications.show({u"Connection failed"_s, body, {}});
    QVERIFY(sent.wait(5000));
    QCOMPARE(server.received.size(), 1);
    QCOMPARE(server.received.first().body, expected);
}

void TestDesktopNotifications::aTopicReplacesItsNotice()
{
    NotificationServer server;
    QVERIFY(server.start());
    DesktopNotifications notifications = make();
    QSignalSpy sent(&notifications, &DesktopNotifications::sent);
    // Waits for each answer, because the server's id in it is what a later notice of the same
    // topic replaces.
    const auto show = [&](const QString& summary, const QString& topic) {
        notifications.show({summary, {}, topic});
        return sent.wait(5000);
    };
    // The third notice replaces the first although "update" came between: ids are kept per topic.
    // An empty topic replaces nothing.
    QVERIFY(show(u"Connected"_s, u"vpn"_s));
    QVERIFY(show(u"Update available"_s, u"update"_s));
    QVERIFY(show(u"VPN disconnected"_s, u"vpn"_s));
    QVERIFY(show(u"Once"_s, {}));
    QCOMPARE(server.received.size(), 4);
    QCOMPARE(server.received[0].replacesId, 0u);
    QCOMPARE(server.received[1].replacesId, 0u);
    QCOMPARE(server.received[2].replacesId, server.received[0].id);
    QCOMPARE(server.received[3].replacesId, 0u);

    // Once the user closed it, the next one is new.
    QDBusMessage closed =
        QDBusMessage::createSignal(u"/org/freedesktop/Notifications"_s,
                                   u"org.freedesktop.Notifications"_s, u"NotificationClosed"_s);
    // The arguments are the id and the reason, 2 being dismissed by the user.
    closed << server.received[2].id << 2u;
    QVERIFY(desktopBus().send(closed));
    // A signal has no reply to wait for; this gives it time to arrive before the next show().
    QTest::qWait(200);
    QVERIFY(show(u"Connected"_s, u"vpn"_s));
    QCOMPARE(server.received.last().replacesId, 0u);
}

void TestDesktopNotifications::missingOrSlowServerHoldsNothingUp_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("replyDelayMs");
    QTest::newRow("missing") << false << 0;
    // The reply takes 3 s, far over the 100 ms that three calls of show() may take together below.
    QTest::newRow("slow") << true << 3000;
}

void TestDesktopNotifications::missingOrSlowServerHoldsNothingUp()
{
    QFETCH(bool, present);
    QFETCH(int, replyDelayMs);

    NotificationServer server;
    server.replyDelayMs = replyDelayMs;
    if (present)
        QVERIFY(server.start());
    DesktopNotifications notifications = make();
    QSignalSpy sent(&notifications, &DesktopNotifications::sent);

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i)
        notifications.show({u"Connected"_s, u"vpn.example.org"_s, u"vpn"_s});
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));

    // The event loop keeps running meanwhile.
    bool ticked = false;
    QTimer::singleShot(10, [&ticked] { ticked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 500);

    // sent comes once, when nothing is left to send, and not once per notice. With no server it
    // still has to come, so nobody waits for it in vain.
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, DesktopNotifications::callTimeout + 2000);
    QCOMPARE(server.received.size(), present ? 3 : 0);
}

void TestDesktopNotifications::aClickOnOurNoticeIsReported()
{
    NotificationServer server;
    QVERIFY(server.start());
    DesktopNotifications notifications = make();
    QSignalSpy sent(&notifications, &DesktopNotifications::sent);
    QSignalSpy clicked(&notifications, &DesktopNotifications::clicked);
    notifications.show({u"Connected"_s, {}, u"vpn"_s});
    // Sent as the app ends: a click could not open it.
    notifications.show({u"Quit"_s, {}, u"session"_s, false});
    QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), 2, 5000);
    // sent may have come while the line above was still waiting; waiting for another would then
    // time out.
    QVERIFY(!notifications.isSending() || sent.wait(5000));
    QCOMPARE(server.received.at(1).actions, QStringList());

    // Click signals go to every listener on the bus, so an id that is not ours must be ignored.
    server.click(server.received.first().id + 100); // another application's
    server.click(server.received.first().id);
    QVERIFY(clicked.wait(2000));
    // Leaves time for a second, wrong report to show up before the count is taken.
    QTest::qWait(100);
    QCOMPARE(clicked.size(), 1);
    // The click is reported by topic, not by the server's id.
    QCOMPARE(clicked.first().first().toString(), u"vpn"_s);
}

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "test_desktop_notifications.moc"
