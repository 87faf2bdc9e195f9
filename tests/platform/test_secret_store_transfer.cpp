// Secrets that do not cross a session, against tools/secret-service-double on a private bus: the
// faults of a provider whose session keys differ from libsecret's, which KWallet shows now and
// then but no real provider shows on demand.

#include "secret_store.h"

#include "secret_service_double.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

const QString service = u"com.orvantis.vpn"_s;
const QString account = u"alice"_s;
const QString storedIdentifier = u"5f0c1c52-7d7e-4b44-9a59-0e3a7c1f3b21"_s;
const QString storedPath = u"/org/freedesktop/secrets/collection/login/1"_s;

// Our item for service and account as the provider would hold it.
QJsonArray storedItem(const QString& secret)
{
    const QJsonObject attributes{{u"xdg:schema"_s, u"com.orvantis.vpn.Password"_s},
                                 {u"service"_s, service},
                                 {u"account"_s, account},
                                 {u"item"_s, storedIdentifier}};
    return {QJsonObject{{u"label"_s, u"Kelvra VPN password for alice"_s},
                        {u"attributes"_s, attributes},
                        {u"secret"_s, secret}}};
}

template <typename T>
QString reason(const SecretResult<T>& result)
{
    return result ? u"(success)"_s : result.error().message;
}

} // namespace

class TestSecretStoreTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void saveRetriesASecretTheProviderCouldNotDecrypt_data();
    void saveRetriesASecretTheProviderCouldNotDecrypt();
    void findRetriesASecretWeCouldNotDecrypt_data();
    void findRetriesASecretWeCouldNotDecrypt();
    void keepsOneSessionForEveryCall();
    void opensANewSessionAfterTheProviderRestarts();
};

void TestSecretStoreTransfer::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("KELVRA_SECRET_SERVICE_DOUBLE"))
        QFAIL("KELVRA_SECRET_SERVICE_DOUBLE names tools/secret-service-double");
    if (providerOnBus())
        QFAIL("run me through tools/with-secret-service --bus-only: a provider is on this bus");
}

void TestSecretStoreTransfer::saveRetriesASecretTheProviderCouldNotDecrypt_data()
{
    QTest::addColumn<bool>("stored"); // whether our item is there already (else it is new)
    QTest::addColumn<int>("brokenSessions");
    QTest::addColumn<QString>("error");   // empty: the save succeeds
    QTest::addColumn<QString>("held");    // the item's secret afterwards; empty: no item
    QTest::addColumn<int>("failedSends"); // how many sends the provider failed

    const QString problem =
        u"The desktop keyring reported a problem: Can't find session /org/freedesktop/secrets/session/"_s;
    // CreateItem adds the item before it fails; that empty item goes, and the next session
    // adds it anew.
    QTest::newRow("new item, first send fails") << false << 1 << QString() << u"new"_s << 1;
    QTest::newRow("new item, two sends fail") << false << 2 << QString() << u"new"_s << 2;
    // No empty item is left to be read as an empty password.
    QTest::newRow("new item, every send fails") << false << 5 << problem << QString() << 3;
    QTest::newRow("stored item, first send fails") << true << 1 << QString() << u"new"_s << 1;
    QTest::newRow("stored item, every send fails") << true << 5 << problem << u"old"_s << 3;
}

void TestSecretStoreTransfer::saveRetriesASecretTheProviderCouldNotDecrypt()
{
    QFETCH(bool, stored);
    QFETCH(int, brokenSessions);
    QFETCH(QString, error);
    QFETCH(QString, held);
    QFETCH(int, failedSends);

    SecretServiceDouble keyring({u"--fail-sends"_s, QString::number(brokenSessions)},
                                stored ? storedItem(u"old"_s) : QJsonArray());
    QVERIFY(keyring.started());
    SecretStore store;

    const auto saved = QCoro::waitFor(
        store.save(service, account, u"Kelvra VPN password for alice"_s, QByteArray("new")));

    if (error.isEmpty()) {
        QVERIFY2(saved, qPrintable(reason(saved)));
        QCOMPARE(saved.value().secret, QByteArray("new"));
    } else {
        QVERIFY2(!saved, "the save succeeded");
        QCOMPARE(saved.error().kind, SecretError::Kind::failed);
        QVERIFY2(saved.error().message.startsWith(error), qPrintable(saved.error().message));
    }
    // Each try in a session of its own, up to three, and the broken ones closed.
    QCOMPARE(keyring.state()[u"failedSends"_s].toInt(), failedSends);
    QVERIFY(keyring.state()[u"openSessions"_s].toInt() <= 1);
    // At most one item, whatever the tries did, and none with a password we did not store.
    const QJsonArray items = keyring.items();
    QCOMPARE(items.size(), held.isEmpty() ? 0 : 1);
    if (items.isEmpty())
        return;
    const QJsonObject item = items.first().toObject();
    QCOMPARE(item[u"secret"_s].toString(), held);
    if (saved) {
        QCOMPARE(saved.value().item, item[u"attributes"_s][u"item"_s].toString());
        if (stored) {
            QCOMPARE(saved.value().path, storedPath);
            QCOMPARE(saved.value().item, storedIdentifier);
        }
    }
}

void TestSecretStoreTransfer::findRetriesASecretWeCouldNotDecrypt_data()
{
    QTest::addColumn<QString>("secret"); // what the provider holds
    QTest::addColumn<int>("brokenSessions");
    QTest::addColumn<QString>("error");    // empty: the item is found with its secret
    QTest::addColumn<int>("garbledReads"); // how many secrets the provider garbled

    QTest::newRow("first read garbled") << u"right secret"_s << 1 << QString() << 1;
    QTest::newRow("two reads garbled") << u"right secret"_s << 2 << QString() << 2;
    // Not an empty password: libsecret leaves the secret out, which must not read as one.
    QTest::newRow("every read garbled")
        << u"right secret"_s << 5 << u"The desktop keyring did not hand over the password."_s << 3;
    // An empty password that did cross is one.
    QTest::newRow("empty password") << QString() << 0 << QString() << 0;
}

void TestSecretStoreTransfer::findRetriesASecretWeCouldNotDecrypt()
{
    QFETCH(QString, secret);
    QFETCH(int, brokenSessions);
    QFETCH(QString, error);
    QFETCH(int, garbledReads);

    SecretServiceDouble keyring({u"--garble-reads"_s, QString::number(brokenSessions)},
                                storedItem(secret));
    QVERIFY(keyring.started());
    SecretStore store;

    const auto found =
        QCoro::waitFor(store.find(service, account, storedIdentifier, SecretStore::Secrets::load));

    if (error.isEmpty()) {
        QVERIFY2(found, qPrintable(reason(found)));
        QCOMPARE(found.value().size(), 1);
        QCOMPARE(found.value().first().secret, secret.toUtf8());
        QCOMPARE(found.value().first().path, storedPath);
        QCOMPARE(found.value().first().item, storedIdentifier);
    } else {
        if (found)
            QFAIL(qPrintable(found.value().isEmpty() ? u"found nothing"_s
                                                     : u"found a password of %1 bytes"_s.arg(
                                                           found.value().first().secret.size())));
        QCOMPARE(found.error().kind, SecretError::Kind::failed);
        QCOMPARE(found.error().message, error);
    }
    // Each try in a session of its own, up to three, and the broken ones closed.
    QCOMPARE(keyring.state()[u"garbledReads"_s].toInt(), garbledReads);
    QVERIFY(keyring.state()[u"openSessions"_s].toInt() <= 1);
}

void TestSecretStoreTransfer::keepsOneSessionForEveryCall()
{
    SecretServiceDouble keyring({}, storedItem(u"old"_s));
    QVERIFY(keyring.started());
    // Two stores, as the controller and the secret agent have, and every kind of call.
    SecretStore first;
    SecretStore second;
    for (int i = 0; i < 5; ++i) {
        const auto saved =
            QCoro::waitFor(first.save(service, account, u"Kelvra VPN password for alice"_s, "pw"));
        QVERIFY2(saved, qPrintable(reason(saved)));
        const auto found = QCoro::waitFor(
            second.find(service, account, storedIdentifier, SecretStore::Secrets::load));
        QVERIFY2(found, qPrintable(reason(found)));
        QCOMPARE(found.value().size(), 1);
        QCOMPARE(found.value().first().secret, QByteArray("pw"));
        QVERIFY(QCoro::waitFor(first.find(service, u"nobody"_s)));
        QVERIFY(QCoro::waitFor(second.remove(service, u"nobody"_s)));
    }
    QCOMPARE(keyring.state()[u"sessions"_s].toInt(), 1);
    QCOMPARE(keyring.state()[u"openSessions"_s].toInt(), 1);
}

void TestSecretStoreTransfer::opensANewSessionAfterTheProviderRestarts()
{
    SecretStore store;
    {
        SecretServiceDouble keyring({}, storedItem(u"before"_s));
        QVERIFY(keyring.started());
        QVERIFY(QCoro::waitFor(store.find(service, account)));
    }
    // Another process at the name, which knows nothing of the earlier session.
    SecretServiceDouble restarted({}, storedItem(u"after"_s));
    QVERIFY(restarted.started());
    const auto found =
        QCoro::waitFor(store.find(service, account, storedIdentifier, SecretStore::Secrets::load));
    QVERIFY2(found, qPrintable(reason(found)));
    QCOMPARE(found.value().size(), 1);
    QCOMPARE(found.value().first().secret, QByteArray("after"));
    QCOMPARE(restarted.state()[u"sessions"_s].toInt(), 1);
}

QTEST_GUILESS_MAIN(TestSecretStoreTransfer)
#include "test_secret_store_transfer.moc"
