// The last tunnel failure, kept in the settings file for the connection doctor, over a scripted
// VPN service.

#include "failure_record.h"

#include "last_failure.h"
#include "settings_store.h"
#include "test_support.h"
#include "vpn/scripted_tunnel_service.h"
#include "vpn_controller.h"

#include <QTest>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

// Plays a failed connect, a dropped tunnel and a user's disconnect on a scripted service and
// checks which of them leave a failure in the settings. The service's signals reach the record
// through the controller, so both are set up before the first signal goes out. The result is read
// back with LastFailure::load(), apart from the record object itself.
class TestFailureRecord : public QObject
{
    Q_OBJECT

    TestHome m_home;

private Q_SLOTS:
    // Qt Test runs this before each data row, so a failure stored by one row cannot be taken for
    // the result of the next.
    void init() { QFile::remove(SettingsStore().fileName()); }

    void keepsTheLastFailureOnly_data()
    {
        QTest::addColumn<QString>("then"); // what ends the tunnel
        QTest::addColumn<bool>("kept");
        QTest::newRow("a connect fails") << u"fails"_s << true;
        QTest::newRow("the tunnel drops") << u"drops"_s << true;
        QTest::newRow("the user disconnects") << u"disconnect"_s << false;
    }

    void keepsTheLastFailureOnly()
    {
        QFETCH(QString, then);
        QFETCH(bool, kept);

        ScriptedTunnelService service;
        VPNController vpn{service};
        vpn.setConfig(VPNConfig{u"vpn.example.org"_s, QString(), u"alex"_s});
        FailureRecord record(&vpn);
        // One second of slack for a stored time without fractions: at 12:00:05.700 this is
        // 12:00:04.700, and a stored 12:00:05.000 still counts as later.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        // 9: NetworkManager's "login failed".
        if (then == u"fails") {
            Q_EMIT service.failed(ScriptedTunnelService::reason(9));
        } else {
            service.moveTo(TunnelState::connected);
            Q_EMIT service.connected();
            if (then == u"drops") {
                Q_EMIT service.dropped(ScriptedTunnelService::reason(9));
            } else {
                // The request comes before the service's reports, which makes this the user's own
                // disconnect and not a drop.
                vpn.disconnect();
                service.moveTo(TunnelState::disconnected);
                Q_EMIT service.disconnected(true);
            }
        }
        const std::optional<LastFailure> failure = LastFailure::load();
        QCOMPARE(failure.has_value(), kept);
        if (!kept)
            return;
        QCOMPARE(failure->reason, 9);
        QCOMPARE(failure->text, *vpn.lastError());
        QVERIFY(failure->at >= before && failure->at <= QDateTime::currentDateTimeUtc());
    }
};

QTEST_GUILESS_MAIN(TestFailureRecord)
#include "test_failure_record.moc"
