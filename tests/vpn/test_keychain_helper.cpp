// Runs against a real gnome-keyring-daemon on a private session bus (tools/with-secret-service).

#include "vpn/keychain_helper.h"
#include "vpn/password_reference.h"

#include "test_support.h"

#include <QProcess>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The keyring the tests read and write through.
SecretStore& keyring()
{
    // Built on the first call and kept to the end of the run, so the tests share one store, which
    // has to go on working after the daemon restarts, hangs or locks.
    static SecretStore store;
    return store;
}

struct KeyringItem
{
    QString label;
    QString secret;
};

// What the keyring holds for an account, read by another client of the Secret Service.
QList<KeyringItem> keyringItems(const QString& account)
{
    QProcess tool;
    // Without --all, secret-tool prints only one match, and a duplicate item would go unnoticed by
    // the tests that count items.
    tool.start(u"secret-tool"_s, {u"search"_s, u"--all"_s, u"service"_s, u"com.orvantis.vpn"_s,
                                  u"account"_s, account});
    tool.waitForFinished(10000);
    QList<KeyringItem> items;
    // A line starting with "[" opens an item, and the label and secret lines after it fill that
    // item. The numbers cut off the prefixes: "label = " is 8 characters and "secret = " is 9, so
    // "secret = first" gives "first". An empty secret gives an empty string.
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(u'['))
            items.append(KeyringItem());
        else if (!items.isEmpty() && line.startsWith(u"label = "))
            items.last().label = line.mid(8);
        else if (!items.isEmpty() && line.startsWith(u"secret = "))
            items.last().secret = line.mid(9);
    }
    return items;
}

// The object path of account's item, as our own reference names it.
QString itemPath(const QString& account)
{
    // Empty both when the lookup fails and when the account has no item, so callers check for an
    // empty path or compare it with a known one.
    const auto reference = QCoro::waitFor(KeychainHelper::passwordReference(account, keyring()));
    if (!reference || !reference.value())
        return {};
    return PasswordReference::fromBytes(*reference.value()).value().path;
}

// Runs the keyring's control program with one command and blocks until it exits. False also when
// the program cannot be started or crashes, since execute() then returns a negative number.
bool control(const QString& command)
{
    return QProcess::execute(qEnvironmentVariable("KELVRA_KEYRING_CONTROL"), {command}) == 0;
}

// Turns a result into one string, so that a failed QCOMPARE shows the error's message instead of
// just false.
template <typename T>
QString reason(const SecretResult<T>& result)
{
    return result ? u"(success)"_s : result.error().message;
}

} // namespace

// Qt Test runs the slots in the order declared, against one keyring that keeps its items between
// them. Each test therefore uses account names of its own, and those that freeze or lock the
// daemon bring it back before they end.
class TestKeychainHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void replacesThePassword();
    void storesAnEmptyPassword();
    void hasNoReferenceWithoutAnItem();
    void resolvesAReferenceToItsOwnItemOnly();
    void failsInTimeWhenTheKeyringHangs();
    void failsClearlyWhenTheKeyringIsLocked();
};

void TestKeychainHelper::initTestCase()
{
    // A failure here makes Qt Test skip all the other tests.
    if (qEnvironmentVariableIsEmpty("KELVRA_KEYRING_CONTROL"))
        QFAIL("run me through tools/with-secret-service");
}

void TestKeychainHelper::replacesThePassword()
{
    QCOMPARE(reason(QCoro::waitFor(KeychainHelper::setPassword(u"first"_s, u"alice"_s, keyring()))),
             u"(success)"_s);
    QCOMPARE(reason(QCoro::waitFor(
                 KeychainHelper::setPassword(u"s\u00e9cond pw"_s, u"alice"_s, keyring()))),
             u"(success)"_s);

    const QList<KeyringItem> items = keyringItems(u"alice"_s);
    // One item after two saves: the second replaced the first rather than adding to it.
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().secret, u"s\u00e9cond pw"_s);
    QCOMPARE(items.first().label, u"Kelvra VPN password for alice"_s);

    const auto reference = QCoro::waitFor(KeychainHelper::passwordReference(u"alice"_s, keyring()));
    QVERIFY(reference && reference.value());
    // The literal is split because a hex escape takes every hex digit that follows, and the "c" of
    // "cond" is one.
    QVERIFY(!reference.value()->contains("s\xc3\xa9"
                                         "cond")); // a reference holds no secret
    const auto password = QCoro::waitFor(KeychainHelper::password(*reference.value(), keyring()));
    QCOMPARE(password.value(), std::optional<QString>(u"s\u00e9cond pw"_s));
}

void TestKeychainHelper::storesAnEmptyPassword()
{
    QVERIFY(QCoro::waitFor(KeychainHelper::setPassword(QString(), u"empty"_s, keyring())));
    const QList<KeyringItem> items = keyringItems(u"empty"_s);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().secret, QString());

    const auto reference = QCoro::waitFor(KeychainHelper::passwordReference(u"empty"_s, keyring()));
    QVERIFY(reference && reference.value());
    // An optional holding an empty string, not nullopt: an empty password must stay distinct from
    // no item.
    QCOMPARE(QCoro::waitFor(KeychainHelper::password(*reference.value(), keyring())).value(),
             std::optional<QString>(QString()));
}

void TestKeychainHelper::hasNoReferenceWithoutAnItem()
{
    const auto reference =
        QCoro::waitFor(KeychainHelper::passwordReference(u"nobody"_s, keyring()));
    // A missing item is a success with nothing in it; only a keyring that fails gives an error.
    QVERIFY2(reference, qPrintable(reason(reference)));
    QVERIFY(!reference.value());
    // Nor does a reference that is no reference name anything.
    QCOMPARE(QCoro::waitFor(KeychainHelper::password("garbage", keyring())).value(), std::nullopt);
}

void TestKeychainHelper::resolvesAReferenceToItsOwnItemOnly()
{
    QVERIFY(QCoro::waitFor(KeychainHelper::setPassword(u"carol's"_s, u"carol"_s, keyring())));
    // Taken while the item exists, as it cannot be had once the item is cleared.
    const auto stale = QCoro::waitFor(KeychainHelper::passwordReference(u"carol"_s, keyring()));
    QVERIFY(stale && stale.value());
    const QString carolPath = itemPath(u"carol"_s);
    QVERIFY(!carolPath.isEmpty());

    // carol's item goes away and the daemon restarts; it hands her address to the next item.
    QCOMPARE(QProcess::execute(u"secret-tool"_s, {u"clear"_s, u"service"_s, u"com.orvantis.vpn"_s,
                                                  u"account"_s, u"carol"_s}),
             0);
    QVERIFY(control(u"restart"_s));
    QString davePath;
    // Each round uses a new account, because saving to the same one would replace its item and not
    // take another path. Up to 20 accounts, dave0 to dave19, are tried.
    for (int i = 0; i < 20 && davePath != carolPath; ++i) {
        const QString account = u"dave%1"_s.arg(i);
        QVERIFY(QCoro::waitFor(KeychainHelper::setPassword(u"dave's"_s, account, keyring())));
        davePath = itemPath(account);
    }
    // Unless the path was really reused, the check below would pass merely because nothing is
    // there.
    QCOMPARE(davePath, carolPath);

    const auto resolved = QCoro::waitFor(KeychainHelper::password(*stale.value(), keyring()));
    QVERIFY2(resolved, qPrintable(reason(resolved)));
    // An item does exist at the path, but it is another account's, so the answer must be nothing
    // and not "dave's".
    QCOMPARE(resolved.value(), std::nullopt);
}

void TestKeychainHelper::failsInTimeWhenTheKeyringHangs()
{
    QVERIFY(control(u"freeze"_s));
    SecretStore impatient(300ms);
    const auto stored = QCoro::waitFor(KeychainHelper::setPassword(u"pw"_s, u"erin"_s, impatient));
    const auto reference = QCoro::waitFor(KeychainHelper::passwordReference(u"erin"_s, impatient));
    // Thawed before the results are compared, because a failing QCOMPARE returns at once and would
    // leave the daemon frozen for the next test.
    QVERIFY(control(u"thaw"_s));

    QCOMPARE(reason(stored), u"The desktop keyring did not answer in time."_s);
    QCOMPARE(reason(reference), u"The desktop keyring did not answer in time."_s);
    // Once it answers again, so do we.
    QVERIFY(QCoro::waitFor(KeychainHelper::setPassword(u"pw"_s, u"erin"_s, keyring())));
}

void TestKeychainHelper::failsClearlyWhenTheKeyringIsLocked()
{
    QVERIFY(QCoro::waitFor(KeychainHelper::setPassword(u"pw"_s, u"frank"_s, keyring())));
    // Fetched before locking, since the lookup itself fails on a locked keyring and password()
    // below needs a real reference.
    const auto reference = QCoro::waitFor(KeychainHelper::passwordReference(u"frank"_s, keyring()));
    QVERIFY(reference && reference.value());

    QVERIFY(control(u"lock"_s));
    const QString locked = u"The desktop keyring is locked. Unlock it and try again."_s;
    QCOMPARE(reason(QCoro::waitFor(KeychainHelper::setPassword(u"new"_s, u"frank"_s, keyring()))),
             locked);
    QCOMPARE(reason(QCoro::waitFor(KeychainHelper::passwordReference(u"frank"_s, keyring()))),
             locked);
    QCOMPARE(reason(QCoro::waitFor(KeychainHelper::password(*reference.value(), keyring()))),
             locked);

    QVERIFY(control(u"restart"_s)); // unlocks it again
}

QTEST_GUILESS_MAIN(TestKeychainHelper)
#include "test_keychain_helper.moc"
