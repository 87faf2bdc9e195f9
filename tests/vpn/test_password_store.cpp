// Runs against a real Secret Service provider on a private session bus
// (tools/with-secret-service): gnome-keyring by default, each of the others as a run of its own.

#include "nm_connection_secrets.h"
#include "password_reference.h"
#include "password_store.h"

#include "secret_tool_search.h"
#include "test_support.h"

#include <QProcess>
#include <QUuid>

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

// A connection's UUID for each name the tests use.
QString uuidOf(const QString& name)
{
    return QUuid::createUuidV5(QUuid(), name).toString(QUuid::WithoutBraces);
}

QList<ClientItem> clientSearch(const QStringList& attributes)
{
    std::optional<Person> allowing;
    if (confirmsAccess())
        allowing.emplace(u"answer"_s, 10);
    const QList<ClientItem> items = secretToolSearch(attributes);
    if (allowing)
        allowing->leave();
    return items;
}

// The items a desktop's network agent finds for connection name's VPN password, read by
// another client of the Secret Service.
QList<ClientItem> keyringItems(const QString& name)
{
    return clientSearch({u"xdg:schema"_s, u"org.freedesktop.NetworkManager.Connection"_s,
                         u"connection-uuid"_s, uuidOf(name), u"setting-name"_s, u"vpn"_s,
                         u"setting-key"_s, u"password"_s});
}

// The items an older version kept for account under our own service.
QList<ClientItem> olderItems(const QString& account)
{
    return clientSearch({u"service"_s, u"com.orvantis.vpn"_s, u"account"_s, account});
}

// Adds an item for connection name as another client would; its copy attribute keeps it apart
// from the other items added so.
bool addItemElsewhere(const QString& name, const QString& copy, const QByteArray& secret)
{
    QProcess tool;
    tool.start(u"secret-tool"_s,
               {u"store"_s, u"--label"_s, u"older"_s, u"xdg:schema"_s,
                u"org.freedesktop.NetworkManager.Connection"_s, u"connection-uuid"_s, uuidOf(name),
                u"setting-name"_s, u"vpn"_s, u"setting-key"_s, u"password"_s, u"copy"_s, copy});
    tool.write(secret);
    tool.closeWriteChannel();
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

QCoro::Task<SecretResult<Done>> setPassword(const QString& password, const QString& name,
                                            SecretStore& store = keyring())
{
    return PasswordStore::setPassword(password, uuidOf(name), name, std::nullopt, store);
}

QCoro::Task<SecretResult<std::optional<QByteArray>>>
passwordReference(const QString& name, SecretStore& store = keyring())
{
    return PasswordStore::passwordReference(uuidOf(name), name, std::nullopt, store);
}

// What our agent answers for connection name.
QCoro::Task<SecretResult<std::optional<QString>>>
password(const QString& name, const QByteArray& reference, SecretStore& store = keyring())
{
    return PasswordStore::password(uuidOf(name), reference, store);
}

// The object path of connection name's item.
QString itemPath(const QString& name)
{
    const auto found = run(keyring().findForeign(NMConnectionSecrets::vpnPassword(uuidOf(name)),
                                                 SecretStore::Secrets::skip));
    return found && !found.value().isEmpty() ? found.value().first().path : QString();
}

// An item as an older version stored it under our own service, and the reference to it that
// version put in the connection.
QByteArray storeAsOlderVersion(const QString& account, const QByteArray& secret)
{
    const auto stored = run(keyring().save(u"com.orvantis.vpn"_s, account,
                                           u"Kelvra VPN password for %1"_s.arg(account), secret));
    if (!stored)
        return {};
    const auto found = run(keyring().find(u"com.orvantis.vpn"_s, account));
    if (!found || found.value().isEmpty())
        return {};
    PasswordReference reference;
    reference.path = found.value().first().path;
    reference.account = account;
    reference.item = found.value().first().item;
    return reference.toBytes();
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
    void movesAnOlderVersionsItem();
    void failsInTimeWhenTheKeyringHangs();
    void failsClearlyWhenTheKeyringIsLocked();
    void waitsForThePersonAtAPrompt_data();
    void waitsForThePersonAtAPrompt();
    void endsACallWhoseKeyringLeavesDuringAPrompt();
};

void TestPasswordStore::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("KELVRA_KEYRING_CONTROL"))
        QFAIL("run me through tools/with-secret-service");
}

void TestPasswordStore::replacesThePassword()
{
    QCOMPARE(reason(run(setPassword(u"first"_s, u"alice"_s))), u"(success)"_s);
    QCOMPARE(reason(QCoro::waitFor(setPassword(u"s\u00e9cond pw"_s, u"alice"_s))), u"(success)"_s);

    // One item, the one the desktop's agents read too.
    const QList<ClientItem> items = keyringItems(u"alice"_s);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().secret, u"s\u00e9cond pw"_s);
    QCOMPARE(items.first().label, u"Kelvra VPN password for alice"_s);
    QCOMPARE(olderItems(u"alice"_s).size(), 0);

    const auto reference = run(passwordReference(u"alice"_s));
    QVERIFY(reference && reference.value());
    QVERIFY(!reference.value()->contains("s\xc3\xa9"
                                         "cond")); // a reference holds no secret
    const auto given = run(password(u"alice"_s, *reference.value()));
    QVERIFY2(given, qPrintable(reason(given)));
    QCOMPARE(shown(given), u"s\u00e9cond pw"_s);
}

void TestPasswordStore::replacingLeavesNoOlderItem()
{
    // Two items for one connection, as other clients could leave them.
    QVERIFY(addItemElsewhere(u"olga"_s, u"1"_s, "older one"));
    QVERIFY(addItemElsewhere(u"olga"_s, u"2"_s, "oldest one"));
    QCOMPARE(keyringItems(u"olga"_s).size(), 2);

    VERIFY_DONE(run(setPassword(u"new"_s, u"olga"_s)));
    const QList<ClientItem> items = keyringItems(u"olga"_s);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().secret, u"new"_s);
}

void TestPasswordStore::storesAnEmptyPassword()
{
    VERIFY_DONE(run(setPassword(QString(), u"empty"_s)));
    const QList<ClientItem> items = keyringItems(u"empty"_s);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().secret, QString());

    const auto reference = run(passwordReference(u"empty"_s));
    QVERIFY(reference && reference.value());
    const auto given = run(password(u"empty"_s, *reference.value()));
    QVERIFY2(given, qPrintable(reason(given)));
    QCOMPARE(shown(given), QString());
}

void TestPasswordStore::hasNoReferenceWithoutAnItem()
{
    const auto reference = run(passwordReference(u"nobody"_s));
    QVERIFY2(reference, qPrintable(reason(reference)));
    QVERIFY(!reference.value());
    // Nor does a reference that is no reference name anything.
    QCOMPARE(run(password(u"nobody"_s, "garbage")).value(), std::nullopt);
}

void TestPasswordStore::resolvesAReferenceToItsOwnItemOnly()
{
    VERIFY_DONE(run(setPassword(u"carol's"_s, u"carol"_s)));
    const auto stale = run(passwordReference(u"carol"_s));
    QVERIFY(stale && stale.value());
    const QString carolPath = itemPath(u"carol"_s);
    QVERIFY(!carolPath.isEmpty());

    // carol's item goes away and the daemon restarts; it hands her address to the next item.
    VERIFY_DONE(QCoro::waitFor(
        keyring().removeForeign(NMConnectionSecrets::vpnPassword(uuidOf(u"carol"_s)))));
    QVERIFY(restart());
    if (provider().startsWith(u"keepassxc"_s))
        QSKIP("KeePassXC never reuses the address of an item");
    QString davePath;
    for (int i = 0; i < 20 && davePath != carolPath; ++i) {
        const QString account = u"dave%1"_s.arg(i);
        const auto stored = run(setPassword(u"dave's"_s, account));
        QVERIFY2(stored, qPrintable(reason(stored)));
        davePath = itemPath(account);
    }
    QCOMPARE(davePath, carolPath);

    const auto resolved = run(password(u"carol"_s, *stale.value()));
    QVERIFY2(resolved, qPrintable(reason(resolved)));
    QCOMPARE(resolved.value(), std::nullopt);
}

// What our agent gives after a restart that renumbers the items is the stored password, and
// it is what the desktop's agents read; an older version's reference into the renumbered
// items moves its item and still gives its own password.
void TestPasswordStore::findsItsItemAfterTheProviderRestarts()
{
    // More than one item, so that a provider that renumbers its items on start moves ours.
    for (const QString& account : {u"gina"_s, u"hank"_s}) {
        const auto stored = run(setPassword(account + u"'s"_s, account));
        QVERIFY2(stored, qPrintable(reason(stored)));
    }
    const QByteArray older = storeAsOlderVersion(u"ivan"_s, "ivan's");
    QVERIFY(!older.isEmpty());
    const auto reference = run(passwordReference(u"hank"_s));
    QVERIFY(reference && reference.value());

    QVERIFY(restart());
    const auto resolved = run(password(u"hank"_s, *reference.value()));
    QVERIFY2(resolved, qPrintable(reason(resolved)));
    QCOMPARE(shown(resolved), u"hank's"_s);
    const auto moved = run(password(u"ivan"_s, older));
    QVERIFY2(moved, qPrintable(reason(moved)));
    QCOMPARE(shown(moved), u"ivan's"_s);
    QCOMPARE(keyringItems(u"hank"_s).value(0).secret, u"hank's"_s);
    QCOMPARE(keyringItems(u"ivan"_s).value(0).secret, u"ivan's"_s);
}

// The item of an older version moves on first use to the connection's item, replacing the
// out-of-date copy that version kept there for the desktop's agents, and goes.
void TestPasswordStore::movesAnOlderVersionsItem()
{
    const QByteArray older = storeAsOlderVersion(u"jane"_s, "jane's current");
    QVERIFY(!older.isEmpty());
    const ForeignSecret copy = NMConnectionSecrets::vpnPassword(uuidOf(u"jane"_s));
    VERIFY_DONE(run(keyring().saveForeign(copy, u"VPN password for KelvraVPN"_s, "stale copy")));

    const auto given = run(password(u"jane"_s, older));
    QVERIFY2(given, qPrintable(reason(given)));
    QCOMPARE(shown(given), u"jane's current"_s);
    const QList<ClientItem> items = keyringItems(u"jane"_s);
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().secret, u"jane's current"_s);
    QCOMPARE(olderItems(u"jane"_s).size(), 0);

    // The older reference still resolves, now to the connection's item; the application's
    // next save replaces it.
    QCOMPARE(shown(run(password(u"jane"_s, older))), u"jane's current"_s);
    const auto reference =
        run(PasswordStore::passwordReference(uuidOf(u"jane"_s), u"jane"_s, older, keyring()));
    QVERIFY(reference && reference.value());
    QVERIFY(!PasswordReference::fromBytes(*reference.value()).value().isOlder());
}

void TestPasswordStore::failsInTimeWhenTheKeyringHangs()
{
    QVERIFY(control(u"freeze"_s));
    SecretStore impatient(300ms);
    const auto stored = run(setPassword(u"pw"_s, u"erin"_s, impatient));
    const auto reference = run(passwordReference(u"erin"_s, impatient));
    QVERIFY(control(u"thaw"_s));

    QCOMPARE(reason(stored), u"The desktop keyring did not answer in time."_s);
    QCOMPARE(reason(reference), u"The desktop keyring did not answer in time."_s);
    // Once it answers again, so do we.
    VERIFY_DONE(run(setPassword(u"pw"_s, u"erin"_s)));
}

void TestPasswordStore::failsClearlyWhenTheKeyringIsLocked()
{
    if (prompts())
        QSKIP("this provider asks the person to unlock it: see waitsForThePersonAtAPrompt");
    VERIFY_DONE(QCoro::waitFor(setPassword(u"pw"_s, u"frank"_s)));
    const auto reference = QCoro::waitFor(passwordReference(u"frank"_s));
    QVERIFY(reference && reference.value());

    // gnome-keyring with no prompter to ask anyone dismisses its own prompts at once.
    QVERIFY(control(u"lock"_s));
    const QString locked = u"The desktop keyring was not unlocked: its request was dismissed."_s;
    QCOMPARE(reason(QCoro::waitFor(setPassword(u"new"_s, u"frank"_s))), locked);
    QCOMPARE(reason(QCoro::waitFor(passwordReference(u"frank"_s))), locked);
    QCOMPARE(reason(QCoro::waitFor(password(u"frank"_s, *reference.value()))), locked);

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
    VERIFY_DONE(run(setPassword(u"old"_s, u"ivy"_s)));
    const auto reference = run(passwordReference(u"ivy"_s));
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
        const auto stored = QCoro::waitFor(setPassword(u"new"_s, u"ivy"_s, impatient));
        QCOMPARE(reason(stored), outcome);
        changed = bool(stored);
    } else {
        const auto resolved = QCoro::waitFor(password(u"ivy"_s, *reference.value(), impatient));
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
    const auto now = run(password(u"ivy"_s, *reference.value()));
    QVERIFY2(now, qPrintable(reason(now)));
    QCOMPARE(shown(now), changed ? u"new"_s : u"old"_s);
}

// The provider goes while its prompt is open: nobody can answer any more, and the call must end
// rather than wait for an answer that never comes.
void TestPasswordStore::endsACallWhoseKeyringLeavesDuringAPrompt()
{
    if (!prompts())
        QSKIP("this provider runs with no display: nobody can be asked");
    VERIFY_DONE(run(setPassword(u"old"_s, u"kate"_s)));
    QVERIFY(control(u"lock"_s));

    SecretStore store(300ms);
    std::optional<QString> outcome;
    const auto call = [&]() -> QCoro::Task<> {
        const auto stored = co_await setPassword(u"new"_s, u"kate"_s, store);
        outcome = reason(stored);
    };
    const QCoro::Task<> running = call();
    QTRY_VERIFY_WITH_TIMEOUT(store.waiting(), 10000); // its prompt is open
    QVERIFY(control(u"stop"_s));
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
    QVERIFY2(*outcome != u"(success)"_s, qPrintable(*outcome));
    QVERIFY(!store.waiting());

    QVERIFY(control(u"start"_s) || restart());
    const auto reference = run(passwordReference(u"kate"_s));
    QVERIFY(reference && reference.value());
    const auto now = run(password(u"kate"_s, *reference.value()));
    QCOMPARE(shown(now), u"old"_s);
}

QTEST_GUILESS_MAIN(TestPasswordStore)
#include "test_password_store.moc"
