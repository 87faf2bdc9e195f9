// Runs against a real Secret Service provider on a private session bus
// (tools/with-secret-service): gnome-keyring by default, each of the others as a run of its own.

#include "password_reference.h"
#include "password_store.h"

#include "secret_tool_search.h"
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
    static SecretStore store;
    return store;
}

bool control(const QString& command)
{
    return QProcess::execute(qEnvironmentVariable("KELVRA_KEYRING_CONTROL"), {command}) == 0;
}

// A restart, tried twice: under load kwalletd5 and KeePassXC now and then fail to come back
// in the time the harness gives them.
bool restart()
{
    return control(u"restart"_s) || control(u"restart"_s);
}

QString provider()
{
    return qEnvironmentVariable("KELVRA_KEYRING_PROVIDER");
}

// Whether the provider asks the person before a client may read an item.
bool confirmsAccess()
{
    return provider() == u"keepassxc-confirm"_s;
}

// Whether the provider shows prompts a person can answer (it runs with a display).
bool prompts()
{
    return provider() != u"gnome-keyring"_s;
}

// The person at the provider's prompts meanwhile: "answer" or "dismiss" what comes up in time.
class Person
{
public:
    explicit Person(const QString& verb, int seconds = 10)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(qEnvironmentVariable("KELVRA_KEYRING_CONTROL"),
                        {verb, QString::number(seconds)});
        m_process.waitForStarted();
    }
    ~Person() { m_process.waitForFinished(30000); }
    // When what they were there for is done.
    void leave()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

// Runs a call to the keyring; with a provider that confirms each access, someone allows it.
template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<Person> allowing;
    if (confirmsAccess())
        allowing.emplace(u"answer"_s, 10);
    T result = QCoro::waitFor(std::move(task));
    if (allowing)
        allowing->leave();
    return result;
}

template <typename T>
QString reason(const SecretResult<T>& result)
{
    return result ? u"(success)"_s : result.error().message;
}

// What a password lookup gave, as a text a failed comparison can show.
QString shown(const SecretResult<std::optional<QString>>& password)
{
    if (!password)
        return u"(failed: %1)"_s.arg(password.error().message);
    return password.value().value_or(u"(no item)"_s);
}

// A keyring call that must succeed; the failure says why it did not.
#define VERIFY_DONE(call)                                                                          \
    do {                                                                                           \
        const auto result = (call);                                                                \
        QVERIFY2(result, qPrintable(reason(result)));                                              \
    } while (false)

// What the keyring holds for an account, read by another client of the Secret Service.
QList<ClientItem> keyringItems(const QString& account)
{
    std::optional<Person> allowing;
    if (confirmsAccess())
        allowing.emplace(u"answer"_s, 10);
    const QList<ClientItem> items =
        secretToolSearch({u"service"_s, u"com.orvantis.vpn"_s, u"account"_s, account});
    if (allowing)
        allowing->leave();
    return items;
}

// Adds an item for account as another client would, without our own item identifier; its
// copy attribute keeps it apart from the other items added so.
bool addItemElsewhere(const QString& account, const QString& copy, const QByteArray& secret)
{
    QProcess tool;
    tool.start(u"secret-tool"_s, {u"store"_s, u"--label"_s, u"older"_s, u"service"_s,
                                  u"com.orvantis.vpn"_s, u"account"_s, account, u"copy"_s, copy});
    tool.write(secret);
    tool.closeWriteChannel();
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

// The object path of account's item, as our own reference names it.
QString itemPath(const QString& account)
{
    const auto reference = run(PasswordStore::passwordReference(account, keyring()));
    if (!reference || !reference.value())
        return {};
    return PasswordReference::fromBytes(*reference.value()).value().path;
}

} // namespace

class TestPasswordStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void replacesThePassword();
    void replacingLeavesNoOlderItem();
    void storesAnEmptyPassword();
    void hasNoReferenceWithoutAnItem();
    void resolvesAReferenceToItsOwnItemOnly();
    void findsItsItemAfterTheProviderRestarts();
    void failsInTimeWhenTheKeyringHangs();
    void failsClearlyWhenTheKeyringIsLocked();
    void waitsForThePersonAtAPrompt_data();
    void waitsForThePersonAtAPrompt();
};

void TestPasswordStore::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("KELVRA_KEYRING_CONTROL"))
        QFAIL("run me through tools/with-secret-service");
}

void TestPasswordStore::replacesThePassword()
{
    QCOMPARE(reason(run(PasswordStore::setPassword(u"first"_s, u"alice"_s, keyring()))),
             u"(success)"_s);
    QCOMPARE(reason(QCoro::waitFor(
                 PasswordStore::setPassword(u"s\u00e9cond pw"_s, u"alice"_s, keyring()))),
             u"(success)"_s);

    const QList<ClientItem> items = keyringItems(u"alice"_s);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().secret, u"s\u00e9cond pw"_s);
    QCOMPARE(items.first().label, u"Kelvra VPN password for alice"_s);

    const auto reference = run(PasswordStore::passwordReference(u"alice"_s, keyring()));
    QVERIFY(reference && reference.value());
    QVERIFY(!reference.value()->contains("s\xc3\xa9"
                                         "cond")); // a reference holds no secret
    const auto password = run(PasswordStore::password(*reference.value(), keyring()));
    QVERIFY2(password, qPrintable(reason(password)));
    QCOMPARE(shown(password), u"s\u00e9cond pw"_s);
}

void TestPasswordStore::replacingLeavesNoOlderItem()
{
    // Two items for one account, as an older version could leave them.
    QVERIFY(addItemElsewhere(u"olga"_s, u"1"_s, "older one"));
    QVERIFY(addItemElsewhere(u"olga"_s, u"2"_s, "oldest one"));
    QCOMPARE(keyringItems(u"olga"_s).size(), 2);

    VERIFY_DONE(run(PasswordStore::setPassword(u"new"_s, u"olga"_s, keyring())));
    const QList<ClientItem> items = keyringItems(u"olga"_s);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().secret, u"new"_s);
}

void TestPasswordStore::storesAnEmptyPassword()
{
    VERIFY_DONE(run(PasswordStore::setPassword(QString(), u"empty"_s, keyring())));
    const QList<ClientItem> items = keyringItems(u"empty"_s);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().secret, QString());

    const auto reference = run(PasswordStore::passwordReference(u"empty"_s, keyring()));
    QVERIFY(reference && reference.value());
    const auto password = run(PasswordStore::password(*reference.value(), keyring()));
    QVERIFY2(password, qPrintable(reason(password)));
    QCOMPARE(shown(password), QString());
}

void TestPasswordStore::hasNoReferenceWithoutAnItem()
{
    const auto reference = run(PasswordStore::passwordReference(u"nobody"_s, keyring()));
    QVERIFY2(reference, qPrintable(reason(reference)));
    QVERIFY(!reference.value());
    // Nor does a reference that is no reference name anything.
    QCOMPARE(run(PasswordStore::password("garbage", keyring())).value(), std::nullopt);
}

void TestPasswordStore::resolvesAReferenceToItsOwnItemOnly()
{
    VERIFY_DONE(run(PasswordStore::setPassword(u"carol's"_s, u"carol"_s, keyring())));
    const auto stale = run(PasswordStore::passwordReference(u"carol"_s, keyring()));
    QVERIFY(stale && stale.value());
    const QString carolPath = itemPath(u"carol"_s);
    QVERIFY(!carolPath.isEmpty());

    // carol's item goes away and the daemon restarts; it hands her address to the next item.
    VERIFY_DONE(QCoro::waitFor(keyring().remove(u"com.orvantis.vpn"_s, u"carol"_s)));
    QVERIFY(restart());
    if (provider().startsWith(u"keepassxc"_s))
        QSKIP("KeePassXC never reuses the address of an item");
    QString davePath;
    for (int i = 0; i < 20 && davePath != carolPath; ++i) {
        const QString account = u"dave%1"_s.arg(i);
        const auto stored = run(PasswordStore::setPassword(u"dave's"_s, account, keyring()));
        QVERIFY2(stored, qPrintable(reason(stored)));
        davePath = itemPath(account);
    }
    QCOMPARE(davePath, carolPath);

    const auto resolved = run(PasswordStore::password(*stale.value(), keyring()));
    QVERIFY2(resolved, qPrintable(reason(resolved)));
    QCOMPARE(resolved.value(), std::nullopt);
}

void TestPasswordStore::findsItsItemAfterTheProviderRestarts()
{
    // More than one item, so that a provider that renumbers its items on start moves ours.
    for (const QString& account : {u"gina"_s, u"hank"_s}) {
        const auto stored = run(PasswordStore::setPassword(account + u"'s"_s, account, keyring()));
        QVERIFY2(stored, qPrintable(reason(stored)));
    }
    const auto reference = run(PasswordStore::passwordReference(u"hank"_s, keyring()));
    QVERIFY(reference && reference.value());

    QVERIFY(restart());
    const auto resolved = run(PasswordStore::password(*reference.value(), keyring()));
    QVERIFY2(resolved, qPrintable(reason(resolved)));
    QCOMPARE(shown(resolved), u"hank's"_s);
}

void TestPasswordStore::failsInTimeWhenTheKeyringHangs()
{
    QVERIFY(control(u"freeze"_s));
    SecretStore impatient(300ms);
    const auto stored = run(PasswordStore::setPassword(u"pw"_s, u"erin"_s, impatient));
    const auto reference = run(PasswordStore::passwordReference(u"erin"_s, impatient));
    QVERIFY(control(u"thaw"_s));

    QCOMPARE(reason(stored), u"The desktop keyring did not answer in time."_s);
    QCOMPARE(reason(reference), u"The desktop keyring did not answer in time."_s);
    // Once it answers again, so do we.
    VERIFY_DONE(run(PasswordStore::setPassword(u"pw"_s, u"erin"_s, keyring())));
}

void TestPasswordStore::failsClearlyWhenTheKeyringIsLocked()
{
    if (prompts())
        QSKIP("this provider asks the person to unlock it: see waitsForThePersonAtAPrompt");
    VERIFY_DONE(QCoro::waitFor(PasswordStore::setPassword(u"pw"_s, u"frank"_s, keyring())));
    const auto reference = QCoro::waitFor(PasswordStore::passwordReference(u"frank"_s, keyring()));
    QVERIFY(reference && reference.value());

    // gnome-keyring with no prompter to ask anyone dismisses its own prompts at once.
    QVERIFY(control(u"lock"_s));
    const QString locked = u"The desktop keyring was not unlocked: its request was dismissed."_s;
    QCOMPARE(reason(QCoro::waitFor(PasswordStore::setPassword(u"new"_s, u"frank"_s, keyring()))),
             locked);
    QCOMPARE(reason(QCoro::waitFor(PasswordStore::passwordReference(u"frank"_s, keyring()))),
             locked);
    QCOMPARE(reason(QCoro::waitFor(PasswordStore::password(*reference.value(), keyring()))),
             locked);

    QVERIFY(restart()); // unlocks it again
}

void TestPasswordStore::waitsForThePersonAtAPrompt_data()
{
    QTest::addColumn<bool>("storing"); // else resolving a reference made before the lock
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("outcome");
    const QString dismissed = u"The desktop keyring was not unlocked: its request was dismissed."_s;
    QTest::newRow("store, accepted") << true << u"answer"_s << u"(success)"_s;
    QTest::newRow("store, dismissed") << true << u"dismiss"_s << dismissed;
    QTest::newRow("resolve, accepted") << false << u"answer"_s << u"(success)"_s;
    // Not "no password": the item is there, behind the lock.
    QTest::newRow("resolve, dismissed") << false << u"dismiss"_s << dismissed;
}

void TestPasswordStore::waitsForThePersonAtAPrompt()
{
    QFETCH(bool, storing);
    QFETCH(QString, verb);
    QFETCH(QString, outcome);
    if (!prompts())
        QSKIP("this provider runs with no display: nobody can be asked");
    VERIFY_DONE(run(PasswordStore::setPassword(u"old"_s, u"ivy"_s, keyring())));
    const auto reference = run(PasswordStore::passwordReference(u"ivy"_s, keyring()));
    QVERIFY(reference && reference.value());
    QVERIFY(control(u"lock"_s));

    // Slower than the deadline, which must not cut the prompt short.
    SecretStore impatient(300ms);
    QList<bool> waiting;
    QObject::connect(&impatient, &SecretStore::waitingChanged, &impatient,
                     [&] { waiting << impatient.waiting(); });
    Person person(verb);
    QTest::qWait(1000);
    bool changed = false;
    if (storing) {
        const auto stored =
            QCoro::waitFor(PasswordStore::setPassword(u"new"_s, u"ivy"_s, impatient));
        QCOMPARE(reason(stored), outcome);
        changed = bool(stored);
    } else {
        const auto resolved =
            QCoro::waitFor(PasswordStore::password(*reference.value(), impatient));
        QCOMPARE(reason(resolved), outcome);
        if (resolved)
            QCOMPARE(shown(resolved), u"old"_s);
    }
    QCOMPARE(waiting.value(0), true); // a prompt was open, and the store said so
    QCOMPARE(waiting.last(), false);
    QVERIFY(!impatient.waiting());
    QProcess open; // no prompt of ours is left on the screen
    open.start(qEnvironmentVariable("KELVRA_KEYRING_CONTROL"), {u"prompts"_s});
    QVERIFY(open.waitForFinished(10000));
    QCOMPARE(open.readAllStandardOutput().trimmed(), "0");

    QVERIFY(restart()); // unlocked again
    const QList<ClientItem> items = keyringItems(u"ivy"_s);
    QCOMPARE(items.size(), 1);
    // Read by ourselves: another client may meet KWallet still locked just after its start.
    const auto now = run(PasswordStore::password(*reference.value(), keyring()));
    QVERIFY2(now, qPrintable(reason(now)));
    QCOMPARE(shown(now), changed ? u"new"_s : u"old"_s);
}

QTEST_GUILESS_MAIN(TestPasswordStore)
#include "test_password_store.moc"
