// The traffic block's NetworkManager connection, without NetworkManager.

// moc cannot parse the standard headers that GLib's and ours pull in together; it needs none
// of them.
#ifndef Q_MOC_RUN
#include "libnm.h"
#include "nm_traffic_block.h"
#endif

#include <QTest>

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestNMTrafficBlock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A block left by an earlier run still says which server addresses it lets through: the
    // next run falls back on them when the name does not resolve under the block.
    void theServersReadBack()
    {
        const QList<QHostAddress> servers{QHostAddress(u"2001:db8::1"_s),
                                          QHostAddress(u"192.0.2.1"_s),
                                          QHostAddress(u"198.51.100.9"_s)};
        for (const bool local : {false, true}) {
            QString refused;
            const GOwned<NMConnection> connection =
                NMTrafficBlock::connectionFor({servers, local}, QString(), u"me"_s, true, &refused);
            QCOMPARE(refused, QString());
            GError* error = nullptr;
            QVERIFY2(nm_connection_verify(connection.get(), &error), error ? error->message : "");
            QVERIFY(NMTrafficBlock::isBlock(connection.get()));
            QCOMPARE(NMTrafficBlock::serversOf(connection.get()),
                     (QList<QHostAddress>{servers[1], servers[2], servers[0]}));
        }
        const GOwned<NMConnection> none =
            NMTrafficBlock::connectionFor({{}, true}, QString(), u"me"_s, false);
        QCOMPARE(NMTrafficBlock::serversOf(none.get()), QList<QHostAddress>());
    }
};

QTEST_GUILESS_MAIN(TestNMTrafficBlock)
#include "test_nm_traffic_block.moc"
