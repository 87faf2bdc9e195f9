// The NetworkManager side of the deletion table, on the real stack (tools/with-vpn-stack) with a
// throwaway keyring (tools/with-secret-service): the manager and the secret agent are deleted
// in the middle of each of their operations, while NetworkManager or the keyring is busy.

#include "libnm.h"
#include "nm_secret_agent.h"
#include "nm_tunnel_service.h"
#include "nm_vpn_profile.h"
#include "password_store.h"
#include "secret_store.h"

#include "test_support.h"

#include <QProcess>

#include <QCoroTask>

#include <chrono>
#include <memory>

using namespace kelvra;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

bool keyring(const QString& verb)
{
    return QProcess::execute(qEnvironmentVariable("KELVRA_KEYRING_CONTROL"), {verb}) == 0;
}

// What the test sees of an agent's password lookups.
struct Lookups
{
    int asked = 0;
    int ended = 0;
};

QCoro::Task<SecretResult<std::optional<QString>>>
lookUp(QString uuid, QByteArray reference, SecretStore& store, std::shared_ptr<Lookups> lookups)
{
    ++lookups->asked;
    auto found = co_await PasswordStore::password(std::move(uuid), std::move(reference), store);
    ++lookups->ended;
    co_return found;
}

// A lookup in the keyring, through a store that would wait far longer than the test does.
NMSecretAgent::PasswordLookup keyringLookup(std::shared_ptr<Lookups> lookups)
{
    auto store = std::make_shared<SecretStore>(10min);
    return [store, lookups](QString uuid, QByteArray reference) {
        return lookUp(std::move(uuid), std::move(reference), *store, lookups);
    };
}

// Starts our connection through a libnm client of the test's own, so that no manager and no
// agent of one is involved. Ends once NetworkManager has taken the activation.
bool activateOurConnection()
{
    const GOwned<NMClient> client(nm_client_new(nullptr, nullptr));
    if (!client)
        return false;
    NMConnection* ours = nullptr;
    const GPtrArray* connections = nm_client_get_connections(client.get());
    for (guint i = 0; i < connections->len && !ours; ++i) {
        if (NMVPNProfile::isOurs(NM_CONNECTION(connections->pdata[i])))
            ours = NM_CONNECTION(connections->pdata[i]);
    }
    // The tunnel runs over the stack's one wired connection.
    const GPtrArray* actives = nm_client_get_active_connections(client.get());
    if (!ours || actives->len == 0)
        return false;
    const char* base = nm_object_get_path(NM_OBJECT(actives->pdata[0]));
    bool done = false;
    nm_client_activate_connection_async(
        client.get(), ours, nullptr, base, nullptr,
        [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &done);
    return QTest::qWaitFor([&] { return done; }, 10000);
}

// The message of a failed call, or "(success)".
QString outcome(const TunnelCompletion& completion)
{
    return completion ? completion->message : u"(success)"_s;
}

template <typename T>
bool endsSoon(const QCoro::Task<T>& task)
{
    return QTest::qWaitFor([&] { return task.isReady(); }, 10000);
}

} // namespace

class TestOwnerDeletionTunnel : public QObject
{
    Q_OBJECT

    std::shared_ptr<Lookups> m_lookups;
    SecretStore m_keyring;
    std::optional<QByteArray> m_reference;

    // A service that has reached NetworkManager, with nothing under way.
    std::unique_ptr<NMTunnelService> readyManager()
    {
        auto manager = std::make_unique<NMTunnelService>(keyringLookup(m_lookups));
        if (const TunnelCompletion failure = QCoro::waitFor(manager->load())) {
            qWarning("%s", qPrintable(failure->message));
            return nullptr;
        }
        // A tunnel an earlier case left on its way up goes down first.
        const auto idle = [&] {
            return manager->state() == TunnelState::notSaved ||
                   manager->state() == TunnelState::disconnected;
        };
        if (!idle())
            manager->deactivate();
        if (!QTest::qWaitFor(idle, 30000))
            return nullptr;
        return manager;
    }

    // The test profile.
    TunnelProfile profile() const
    {
        TunnelProfile profile;
        profile.name = u"KelvraVPN"_s;
        profile.server = qEnvironmentVariable("KELVRA_VPN_SERVER");
        profile.remoteIdentity = profile.server;
        profile.localIdentity = profile.user = qEnvironmentVariable("KELVRA_VPN_USER");
        profile.passwordReference = m_reference;
        return profile;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KELVRA_VPN_STACK_DIR"))
            QSKIP("runs inside tools/with-vpn-stack");
        const QString user = qEnvironmentVariable("KELVRA_VPN_USER");
        // Not the server's password: the tunnels here never need to come up.
        // Stored for the connection the services here add, or have added.
        const std::unique_ptr<NMTunnelService> manager = readyManager();
        QVERIFY(manager);
        const QString uuid = manager->connectionUuidToBe();
        QVERIFY(QCoro::waitFor(PasswordStore::setPassword(u"not the password"_s, uuid, user,
                                                          std::nullopt, m_keyring)));
        const auto reference =
            QCoro::waitFor(PasswordStore::passwordReference(uuid, user, std::nullopt, m_keyring));
        QVERIFY(reference && reference.value());
        m_reference = reference.value();
    }

    void init() { m_lookups = std::make_shared<Lookups>(); }
    void cleanup() { QVERIFY(keyring(u"thaw"_s)); }

    // Its secret agent is registering meanwhile.
    void managerWhileReachingNetworkManager()
    {
        auto* manager = new NMTunnelService(keyringLookup(m_lookups));
        const QCoro::Task<TunnelCompletion> loading = manager->load();
        delete manager;
        QVERIFY(endsSoon(loading));
    }

    void managerWhileSaving()
    {
        std::unique_ptr<NMTunnelService> manager = readyManager();
        QVERIFY(manager);
        const QCoro::Task<TunnelCompletion> saving = manager->save(profile());
        QVERIFY(!saving.isReady());
        manager.reset();
        QVERIFY(endsSoon(saving));
    }

    void managerWhileActivating()
    {
        std::unique_ptr<NMTunnelService> manager = readyManager();
        QVERIFY(manager);
        QCOMPARE(outcome(QCoro::waitFor(manager->save(profile()))), u"(success)"_s);
        const QCoro::Task<TunnelCompletion> starting = manager->activate();
        QVERIFY(!starting.isReady());
        manager.reset();
        QVERIFY(endsSoon(starting));
    }

    void managerWhileItsAgentLooksUpThePassword()
    {
        std::unique_ptr<NMTunnelService> manager = readyManager();
        QVERIFY(manager);
        QCOMPARE(outcome(QCoro::waitFor(manager->save(profile()))), u"(success)"_s);
        QVERIFY(keyring(u"freeze"_s));
        QCOMPARE(outcome(QCoro::waitFor(manager->activate())), u"(success)"_s);
        // NetworkManager may first ask once more for the activation an earlier case left
        // waiting for its agent: every lookup must end.
        QVERIFY(QTest::qWaitFor([&] { return m_lookups->asked >= 1; }, 20000));
        manager.reset();
        QVERIFY(QTest::qWaitFor([&] { return m_lookups->ended == m_lookups->asked; }, 10000));
    }

    void agentWhileLookingUpThePassword()
    {
        {
            std::unique_ptr<NMTunnelService> manager = readyManager();
            QVERIFY(manager);
            QCOMPARE(outcome(QCoro::waitFor(manager->save(profile()))), u"(success)"_s);
        }
        auto* agent = new NMSecretAgent(keyringLookup(m_lookups));
        agent->setSavedConnection(NMSavedConnection::load());
        QCoro::waitFor(agent->ready());
        QVERIFY(keyring(u"freeze"_s));
        QVERIFY(activateOurConnection());
        QVERIFY(QTest::qWaitFor([&] { return m_lookups->asked >= 1; }, 20000));
        delete agent;
        QVERIFY(QTest::qWaitFor([&] { return m_lookups->ended == m_lookups->asked; }, 10000));
    }
};

QTEST_GUILESS_MAIN(TestOwnerDeletionTunnel)
#include "test_owner_deletion_tunnel.moc"
