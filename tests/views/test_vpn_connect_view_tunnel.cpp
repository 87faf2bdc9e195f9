// The connection screen on the real stack (tools/with-vpn-stack, tools/with-secret-service):
// the profile and password typed in, Connect pressed, the tunnel up.

#include "screen_fixture.h"
#include "vpn_controller.h"

#include "test_support.h"

#include <QQmlExtensionPlugin>

// Drives the connection screen through one full cycle against a live VPN server: it fills in the
// form, connects, checks the status text and button label, then disconnects. A real controller is
// handed to the screen as its "vpn" property, so the button presses act on actual tunnels.
Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestVPNConnectViewTunnel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingAProfileAndConnecting()
    {
        // Skipping comes before the controller is built, so a plain run touches no VPN service.
        if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
            QSKIP("runs inside tools/with-vpn-stack");
        VPNController controller;
        ScreenFixture screen;
        screen.load(u"VPNConnectView"_s, {{u"vpn"_s, QVariant::fromValue(&controller)}});
        // The named item wraps the control that takes the keys, so typing goes to its inner
        // "field".
        auto field = [&](const QString& name) {
            return findItem(screen.item(name), u"field"_s);
        };

        screen.type(field(u"serverField"_s), qEnvironmentVariable("KELVRA_VPN_SERVER"));
        screen.type(field(u"usernameField"_s), qEnvironmentVariable("KELVRA_VPN_USER"));
        screen.type(field(u"passwordField"_s), qEnvironmentVariable("KELVRA_VPN_PASSWORD"));
        QQuickItem* button = screen.item(u"connectButton"_s);
        QVERIFY(button->isEnabled());
        screen.click(button);

        QTRY_COMPARE_WITH_TIMEOUT(text(screen.item(u"statusText"_s)), u"Connected"_s, 30000);
        QCOMPARE(text(button), u"Disconnect"_s);
        QVERIFY(!screen.item(u"lastErrorSection"_s)->isVisible());

        // The same button now disconnects, so the test ends with the tunnel down.
        screen.click(button);
        QTRY_COMPARE_WITH_TIMEOUT(text(screen.item(u"statusText"_s)), u"Disconnected"_s, 15000);
        QCOMPARE(text(button), u"Connect"_s);
    }
};

QTEST_MAIN(TestVPNConnectViewTunnel)
#include "test_vpn_connect_view_tunnel.moc"
