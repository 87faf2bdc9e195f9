// The tray icon over the VPN controller, read as a tray host reads it on a private session bus.

#include "tray_icon.h"

#include "desktop_peers.h"
#include "test_support.h"
#include "vpn/scripted_tunnel_service.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// Drives the tray icon from a scripted VPN service and reads it back over the session bus, as a
// desktop's tray would. State goes from the service through the controller to the icon, and clicks
// go from the host view back to service calls or to the icon's own signals. Tray holds both ends.
// Its show() has to succeed before the icon or the host is used, as both are empty until then.
const VPNConfig complete{u"vpn.example.org"_s, QString(), u"alex"_s};

struct Tray
{
    StatusNotifierWatcher watcher;
    ScriptedTunnelService service;
    VPNController vpn{service};
    // Optional, because the icon is made only once the watcher runs, and the host only once the
    // icon has registered. Both are destroyed before the controller and the service they depend
    // on.
    std::optional<TrayIcon> icon;
    std::optional<TrayHostView> host;

    bool show()
    {
        if (!watcher.start())
            return false;
        icon.emplace(&vpn);
        // Registering goes over the bus to a watcher in this same process, so the wait has to keep
        // the event loop running.
        if (!icon->show() || !QTest::qWaitFor([this] { return icon->isShown(); }, 5000))
            return false;
        // Uses the service name the icon registered under. This relies on the wait above, as
        // first() must not be called on an empty list.
        host.emplace(watcher.items.first().service);
        return true;
    }

    QStringList menuLabels() const
    {
        QStringList labels;
        for (const TrayHostView::MenuEntry& entry : host->menu())
            labels << (entry.separator ? u"-"_s : entry.label);
        return labels;
    }

    // Entry 0 is the status line and entry 1 the Connect or Disconnect item. With a shorter menu,
    // value() gives a default entry where an index would run past the end.
    bool toggleEnabled() const { return host->menu().value(1).enabled; }
};

} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheVPNsState_data();
    void showsTheVPNsState();
    void theMenuAndAClickAct();
    void onlyAFailedTunnelTurnsItRed();

private:
    TestHome m_home;
};

void TestTrayIcon::showsTheVPNsState_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failure"); // empty: none
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<bool>("toggleEnabled");

    // The column is an int; the test turns it back into a TunnelState.
    const auto status = [](TunnelState status) {
        return int(status);
    };
    const QString refused = u"The VPN server refused the login."_s;
    QTest::newRow("not configured")
        << false << status(TunnelState::notSaved) << QString() << u"disconnected"_s
        << u"Not configured"_s << u"Connect"_s << false;
    QTest::newRow("disconnected") << true << status(TunnelState::disconnected) << QString()
                                  << u"disconnected"_s << u"Disconnected"_s << u"Connect"_s << true;
    QTest::newRow("connecting") << true << status(TunnelState::connecting) << QString()
                                << u"connecting"_s << u"Connecting\u2026"_s << u"Connect"_s
                                << false;
    QTest::newRow("connected") << true << status(TunnelState::connected) << QString()
                               << u"connected"_s << u"Connected"_s << u"Disconnect"_s << true;
    // Shares the icon of "connecting". The item reads "Connect" but is disabled, so it can be used
    // neither to stop nor to start a tunnel on its way down.
    QTest::newRow("disconnecting")
        << true << status(TunnelState::disconnecting) << QString() << u"connecting"_s
        << u"Disconnecting\u2026"_s << u"Connect"_s << false;
    QTest::newRow("failed") << true << status(TunnelState::disconnected) << refused << u"failed"_s
                            << u"Disconnected"_s << u"Connect"_s << true;
    // Differs from the row above only in the missing configuration: the failure still shows, but
    // there is nothing to connect with, so the item stays disabled.
    QTest::newRow("failed, not configured")
        << false << status(TunnelState::disconnected) << refused << u"failed"_s << u"Disconnected"_s
        << u"Connect"_s << false;
}

void TestTrayIcon::showsTheVPNsState()
{
    QFETCH(bool, configured);
    QFETCH(int, status);
    QFETCH(QString, failure);
    QFETCH(QString, icon);
    QFETCH(QString, text);
    QFETCH(QString, toggle);
    QFETCH(bool, toggleEnabled);

    Tray tray;
    QVERIFY(tray.show());
    if (configured)
        tray.vpn.setConfig(complete);
    tray.service.moveTo(TunnelState(status));
    if (!failure.isEmpty())
        Q_EMIT tray.service.failed(ScriptedTunnelService::saying(failure));

    // The path is read from the icon object itself; over the bus the test checks only that some
    // pixmaps arrive.
    QCOMPARE(tray.icon->item().iconSource(), u":/kelvra/tray/%1.svg"_s.arg(icon));
    QVERIFY(!tray.host->iconPixmaps().isEmpty());
    QCOMPARE(tray.host->toolTip().title, u"Kelvra VPN"_s);
    QCOMPARE(tray.host->toolTip().text, text);
    QCOMPARE(tray.menuLabels(),
             QStringList({text, toggle, u"-"_s, u"Open Kelvra VPN"_s, u"-"_s, u"Quit"_s}));
    QCOMPARE(tray.host->menu().first().enabled, false); // the status line
    QCOMPARE(tray.toggleEnabled(), toggleEnabled);
}

void TestTrayIcon::theMenuAndAClickAct()
{
    Tray tray;
    QVERIFY(tray.show());
    tray.vpn.setConfig(complete);
    QSignalSpy open(&*tray.icon, &TrayIcon::openRequested);
    QSignalSpy quit(&*tray.icon, &TrayIcon::quitRequested);

    QVERIFY(tray.host->click(u"Connect"_s));
    // Polled, since the click may return before the controller has called the service.
    QTRY_VERIFY(tray.service.calls.contains(u"start"_s));
    // The item is called "Disconnect" only while connected, so the state has to move before the
    // next click can find it.
    tray.service.moveTo(TunnelState::connected);
    QVERIFY(tray.host->click(u"Disconnect"_s));
    QTRY_VERIFY(tray.service.calls.contains(u"stop"_s));

    QVERIFY(tray.host->click(u"Open Kelvra VPN"_s));
    QTRY_COMPARE(open.size(), 1);
    QVERIFY(tray.host->activate());
    // The spy keeps counting: the menu item made it one, the click on the icon makes it two.
    QTRY_COMPARE(open.size(), 2);
    QCOMPARE(quit.size(), 0);
    QVERIFY(tray.host->click(u"Quit"_s));
    QTRY_COMPARE(quit.size(), 1);
}

void TestTrayIcon::onlyAFailedTunnelTurnsItRed()
{
    Tray tray;
    QVERIFY(tray.show());
    tray.vpn.setConfig(complete);
    const auto icon = [&] {
        return tray.icon->item().iconSource();
    };
    const QString failed = u":/kelvra/tray/failed.svg"_s;
    const QString disconnected = u":/kelvra/tray/disconnected.svg"_s;

    // An error from saving is an error on the connection screen, not a failed tunnel.
    tray.service.saveOutcome = u"Saving was refused."_s;
    QCoro::waitFor(tray.vpn.apply());
    // Makes sure there is an error at all, so that the unchanged icon below means it was left out
    // on purpose.
    QVERIFY(tray.vpn.lastError());
    QCOMPARE(icon(), disconnected);
    // Cleared so that the connect at the end does not meet the same refusal.
    tray.service.saveOutcome.reset();

    Q_EMIT tray.service.dropped(ScriptedTunnelService::reason(3));
    QCOMPARE(icon(), failed);
    // Until the next connect.
    QCoro::waitFor(tray.vpn.connect());
    // The scripted service has reported no new state since the drop, so it is the connect itself
    // that clears the red icon.
    QCOMPARE(icon(), disconnected);
}

QTEST_MAIN(TestTrayIcon)
#include "test_tray_icon.moc"
