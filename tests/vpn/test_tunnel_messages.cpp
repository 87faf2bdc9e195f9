/*
 * Pins the sentences that TunnelMessages::reasonText() makes out of a TunnelReason: one table
 * supplies the reasons, and one body turns a row into a TunnelReason and compares the text. The
 * cause, the code and the plugin's failure travel as plain numbers, so the table needs no metatype
 * for the project's types. Whole sentences are compared, so new wording has to be entered in the
 * table as well.
 */
#include "libnm.h"
#include "tunnel_messages.h"

#include <QTest>

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestTunnelMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theSentencePrefersWhatIsKnown_data()
    {
        QTest::addColumn<int>("cause");
        QTest::addColumn<unsigned>("code");
        QTest::addColumn<int>("plugin"); // -1: none
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("expected");

        using Cause = TunnelReason::Cause;
        const int networkManager = int(Cause::networkManager);
        const QString login =
            u"The VPN server refused the login. Check the user name and the password."_s;
        QTest::newRow("login failed")
            << networkManager << unsigned(NM_VPN_CONNECTION_STATE_REASON_LOGIN_FAILED) << -1
            << QString() << login;
        // NetworkManager often says only "unknown" after the plugin said what went wrong.
        QTest::newRow("unknown, the plugin's login failure")
            << networkManager << unsigned(NM_VPN_CONNECTION_STATE_REASON_UNKNOWN)
            << int(NM_VPN_PLUGIN_FAILURE_LOGIN_FAILED) << QString() << login;
        QTest::newRow("unknown, the plugin did not reach the server")
            << networkManager << unsigned(NM_VPN_CONNECTION_STATE_REASON_UNKNOWN)
            << int(NM_VPN_PLUGIN_FAILURE_CONNECT_FAILED) << QString()
            << u"The VPN server could not be reached, or it could not be verified."_s;
        // NetworkManager's own reason wins over the plugin's.
        QTest::newRow("no secrets, whatever the plugin says")
            << networkManager << unsigned(NM_VPN_CONNECTION_STATE_REASON_NO_SECRETS)
            << int(NM_VPN_PLUGIN_FAILURE_LOGIN_FAILED) << QString()
            << u"No password was available for the VPN. Enter the password and connect again."_s;
        QTest::newRow("the plugin busy")
            << networkManager << unsigned(NM_VPN_CONNECTION_STATE_REASON_SERVICE_START_FAILED) << -1
            << QString()
            << u"NetworkManager's strongSwan VPN plugin is busy. Try again in a moment."_s;
        // Beyond the VPN reasons, the active connection's own.
        QTest::newRow("a reason only the active connection has")
            << networkManager << unsigned(NM_ACTIVE_CONNECTION_STATE_REASON_DEVICE_REMOVED) << -1
            << QString() << u"The VPN connection failed (NetworkManager gave reason 14)."_s;
        // Reason 0 is NetworkManager's "unknown". With no plugin failure to fall back on, the
        // sentence can offer no more than the number itself.
        QTest::newRow("nothing known")
            << networkManager << unsigned(NM_VPN_CONNECTION_STATE_REASON_UNKNOWN) << -1 << QString()
            << u"The VPN connection failed (NetworkManager gave reason 0)."_s;
        // The code is the one of the no-secrets row above, yet the sentence differs: with this
        // cause the detail is what counts, put behind a fixed introduction.
        QTest::newRow("the keyring's own words")
            << int(Cause::keyringFailed) << unsigned(NM_VPN_CONNECTION_STATE_REASON_NO_SECRETS)
            << -1 << u"The desktop keyring is locked."_s
            << u"The keyring could not give the VPN password: The desktop keyring is locked."_s;
        // Here the detail is the whole sentence, with no introduction, and the code 0 does not
        // turn it into the "gave reason 0" text.
        QTest::newRow("NetworkManager's refusal as it wrote it")
            << int(Cause::activationRefused) << 0u << -1 << u"No suitable device found."_s
            << u"No suitable device found."_s;
    }

    void theSentencePrefersWhatIsKnown()
    {
        QFETCH(int, cause);
        QFETCH(unsigned, code);
        QFETCH(int, plugin);
        QFETCH(QString, detail);
        QFETCH(QString, expected);
        // A negative plugin column becomes an empty optional. Zero could not serve as "none",
        // since libnm's login failure is plugin failure 0; the row that pairs it with an unknown
        // reason has to reach reasonText() as a present 0.
        const TunnelReason reason{TunnelReason::Cause(cause), code,
                                  plugin < 0 ? std::nullopt : std::optional(unsigned(plugin)),
                                  detail};
        QCOMPARE(TunnelMessages::reasonText(reason), expected);
    }
};

QTEST_GUILESS_MAIN(TestTunnelMessages)
#include "test_tunnel_messages.moc"
