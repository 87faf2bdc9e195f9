// Runs where no Secret Service can be reached: with no session bus at all, and on a bus that no
// keyring is on (tools/with-secret-service --bus-only).

#include "password_store.h"

#include "test_support.h"

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestKeychainUnavailable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failsWithTheReason();
};

void TestKeychainUnavailable::failsWithTheReason()
{
    // The cause, told at once rather than after waiting for the time-out.
    const QString cause = qEnvironmentVariable("KELVRA_EXPECTED_CAUSE");
    QVERIFY(!cause.isEmpty());
    SecretStore keyring;

    const auto stored = QCoro::waitFor(PasswordStore::setPassword(
        u"pw"_s, u"4f1d7c3e-2b8a-4e6f-9d05-7a3c1e9b2f48"_s, u"alice"_s, std::nullopt, keyring));
    QVERIFY(!stored);
    QVERIFY2(stored.error().message.contains(cause), qPrintable(stored.error().message));

    const auto reference = QCoro::waitFor(PasswordStore::passwordReference(
        u"4f1d7c3e-2b8a-4e6f-9d05-7a3c1e9b2f48"_s, u"alice"_s, std::nullopt, keyring));
    QVERIFY(!reference);
    QVERIFY2(reference.error().message.contains(cause), qPrintable(reference.error().message));
}

QTEST_GUILESS_MAIN(TestKeychainUnavailable)
#include "test_keychain_unavailable.moc"
