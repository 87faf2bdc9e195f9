// An older version's password item moving to the connection's item, against
// tools/secret-service-double on a private bus: a provider that fails a step on demand, between
// reading the older item and deleting it, which no real provider does.

#include "nm_connection_secrets.h"
#include "password_reference.h"
#include "password_store.h"

#include "secret_service_double.h"

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

const QString account = u"alice"_s;
const QString uuid = u"2b7c9e14-5a3d-4f60-8e21-c4d9f7a1b356"_s;
const QString olderIdentifier = u"5f0c1c52-7d7e-4b44-9a59-0e3a7c1f3b21"_s;

// What an older version left: its own item and the copy it kept for the desktop's agents.
QJsonArray olderVersionsItems()
{
    const QJsonObject own{{u"xdg:schema"_s, u"com.orvantis.vpn.Password"_s},
                          {u"service"_s, u"com.orvantis.vpn"_s},
                          {u"account"_s, account},
                          {u"item"_s, olderIdentifier}};
    const QJsonObject copy{{u"xdg:schema"_s, u"org.freedesktop.NetworkManager.Connection"_s},
                           {u"connection-uuid"_s, uuid},
                           {u"setting-name"_s, u"vpn"_s},
                           {u"setting-key"_s, u"password"_s}};
    return {QJsonObject{{u"label"_s, u"Kelvra VPN password for alice"_s},
                        {u"attributes"_s, own},
                        {u"secret"_s, u"current"_s}},
            QJsonObject{{u"label"_s, u"VPN password for KelvraVPN"_s},
                        {u"attributes"_s, copy},
                        {u"secret"_s, u"stale copy"_s}}};
}

// The secrets the double holds in items of schema.
QStringList secrets(const SecretServiceDouble& provider, const QString& schema)
{
    QStringList found;
    for (const QJsonValue item : provider.items())
        if (item[u"attributes"_s][u"xdg:schema"_s].toString() == schema)
            found << item[u"secret"_s].toString();
    return found;
}

QStringList olderItems(const SecretServiceDouble& provider)
{
    return secrets(provider, u"com.orvantis.vpn.Password"_s);
}

QStringList connectionItems(const SecretServiceDouble& provider)
{
    return secrets(provider, u"org.freedesktop.NetworkManager.Connection"_s);
}

QByteArray olderReference()
{
    PasswordReference reference;
    reference.path = u"/org/freedesktop/secrets/collection/login/1"_s;
    reference.account = account;
    reference.item = olderIdentifier;
    return reference.toBytes();
}

QString shown(const SecretResult<std::optional<QString>>& password)
{
    if (!password)
        return u"(failed: %1)"_s.arg(password.error().message);
    return password.value().value_or(u"(no item)"_s);
}

} // namespace

class TestPasswordMigration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KELVRA_SECRET_SERVICE_DOUBLE"))
            QFAIL("KELVRA_SECRET_SERVICE_DOUBLE names tools/secret-service-double");
        if (providerOnBus())
            QFAIL("run me through tools/with-secret-service --bus-only: a provider is on this bus");
    }

    void movesOnFirstUse_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QStringList>("olderAfterFirst"); // the older item after the first use
        QTest::addColumn<QStringList>("connectionAfterFirst");
        // Each send of a secret fails, in every session tried: the older item stays and gives
        // the password; a later use moves it.
        QTest::newRow("the write fails")
            << QStringList{u"--fail-sends"_s, u"3"_s} << QStringList{u"current"_s}
            << QStringList{u"stale copy"_s};
        // The connection's item holds the password; the older item goes at a later use.
        QTest::newRow("the delete fails") << QStringList{u"--fail-deletes"_s, u"1"_s}
                                          << QStringList{u"current"_s} << QStringList{u"current"_s};
        QTest::newRow("nothing fails")
            << QStringList() << QStringList() << QStringList{u"current"_s};
    }

    // Through the agent's lookup, with the reference an older version put in the connection.
    void movesOnFirstUse()
    {
        QFETCH(QStringList, faults);
        QFETCH(QStringList, olderAfterFirst);
        QFETCH(QStringList, connectionAfterFirst);
        SecretServiceDouble provider(faults, olderVersionsItems());
        QVERIFY(provider.started());
        {
            SecretStore store;
            QCOMPARE(shown(QCoro::waitFor(PasswordStore::password(uuid, olderReference(), store))),
                     u"current"_s);
            QCOMPARE(olderItems(provider), olderAfterFirst);
            QCOMPARE(connectionItems(provider), connectionAfterFirst);

            QCOMPARE(shown(QCoro::waitFor(PasswordStore::password(uuid, olderReference(), store))),
                     u"current"_s);
            QCOMPARE(olderItems(provider), QStringList());
            QCOMPARE(connectionItems(provider), QStringList{u"current"_s});
        }
    }

    // Through the application's save: the reference the connection gets names the new item
    // only once the password is there.
    void theReferenceFollowsTheMove_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("older"); // the reference still names the older item
        QTest::newRow("the write fails") << QStringList{u"--fail-sends"_s, u"3"_s} << true;
        QTest::newRow("the delete fails") << QStringList{u"--fail-deletes"_s, u"1"_s} << false;
        QTest::newRow("nothing fails") << QStringList() << false;
    }

    void theReferenceFollowsTheMove()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, older);
        SecretServiceDouble provider(faults, olderVersionsItems());
        QVERIFY(provider.started());
        SecretStore store;
        const auto reference = QCoro::waitFor(
            PasswordStore::passwordReference(uuid, account, olderReference(), store));
        QVERIFY(reference && reference.value());
        QCOMPARE(PasswordReference::fromBytes(*reference.value()).value().isOlder(), older);
        QCOMPARE(shown(QCoro::waitFor(PasswordStore::password(uuid, *reference.value(), store))),
                 u"current"_s);
    }
};

QTEST_GUILESS_MAIN(TestPasswordMigration)
#include "test_password_migration.moc"
