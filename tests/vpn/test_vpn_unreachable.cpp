// The controller when NetworkManager cannot be used at all: tools/with-vpn-stack --no-nm (a
// system bus without NetworkManager) or --no-bus (no system bus). KELVRA_EXPECTED_START is the
// readable sentence the message must begin with, before the system's own words.

#include "vpn_controller.h"

#include "test_support.h"

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestVPNUnreachable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theMessageSaysWhatIsMissing()
    {
        if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
            QSKIP("runs inside tools/with-vpn-stack");
        const QString expected = qEnvironmentVariable("KELVRA_EXPECTED_START");
        VPNController controller;
        QCoro::waitFor(controller.loadPreferences());
        QVERIFY(controller.lastError());
        const QString message = *controller.lastError();
        QVERIFY2(message.startsWith(expected) && message.size() > expected.size() + 1,
                 qPrintable(message));

        controller.setConfig(VPNConfig{u"vpn.example.net"_s, QString(), u"alice"_s});
        QCoro::waitFor(controller.connect());
        QVERIFY(controller.lastError());
        QVERIFY2(controller.lastError()->startsWith(expected), qPrintable(*controller.lastError()));
    }
};

QTEST_GUILESS_MAIN(TestVPNUnreachable)
#include "test_vpn_unreachable.moc"
