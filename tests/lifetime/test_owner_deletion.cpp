// Deletes each owner of asynchronous work in the middle of each of its operations, while the
// service it waits on hangs: the operation must end soon after, touching nothing of its owner
// (the sanitizer build checks every access) and leaving nothing suspended for good.

#include "app_view_model.h"
#include "dev_backend.h"
#include "nm_connection_secrets.h"
#include "nm_secret_agent.h"
#include "nm_tunnel_service.h"
#include "password_store.h"
#include "secret_store.h"
#include "vpn/scripted_tunnel_service.h"
#include "vpn_controller.h"

#include "test_support.h"

#include <QProcess>

#include <QCoroTask>

#include <functional>
#include <memory>

using namespace kelvra;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// An operation under way.
struct Run
{
    QCoro::Task<> task;
    std::function<void()> deleteOwner;
    // Whether it waits on its service by now.
    std::function<bool()> waits = [] {
        return true;
    };
};

// The services the operations wait on.
struct Services
{
    DevBackend good;
    // Accepts requests and never answers them until it goes.
    std::unique_ptr<DevBackend> stalled = std::make_unique<DevBackend>();
    ScriptedTunnelService vpn;

    ~Services() { vpn.release(); }

    bool start()
    {
        stalled->setFault(DevBackend::Fault::Stall);
        return good.listen() && stalled->listen();
    }

    // The keyring stays on the bus and never answers, until the test ends.
    static bool freezeKeyring() { return keyring(u"freeze"_s); }
    static bool keyring(const QString& verb)
    {
        return QProcess::execute(qEnvironmentVariable("KELVRA_KEYRING_CONTROL"), {verb}) == 0;
    }

    bool stalledIsAsked() const { return !stalled->requests().isEmpty(); }
};

// Starts an operation on a new owner.
using Scene = std::function<Run(Services&)>;

template <typename T>
QCoro::Task<> ending(QCoro::Task<T> task)
{
    co_await task;
}

QUrl feedOn(const DevBackend& backend)
{
    return backend.baseUrl().resolved(QUrl(u"/apps/vpn/appcast.json"_s));
}

// A view model whose snapshot comes from snapshotFrom and its update feed from feedFrom.
AppViewModel* viewModel(const DevBackend& snapshotFrom, const DevBackend& feedFrom)
{
    auto* model = new AppViewModel;
    model->settings()->setBaseURL(snapshotFrom.baseUrl().toString());
    model->setUpdateCheckEnabled(true);
    model->setUpdateFeedURL(feedOn(feedFrom));
    return model;
}

template <typename Owner>
Run deleting(Owner* owner, QCoro::Task<> task, std::function<bool()> waits = {})
{
    Run run{std::move(task), [owner] {
                delete owner;
            }};
    if (waits)
        run.waits = std::move(waits);
    return run;
}

// A controller on the scripted VPN service, with a profile and a password to apply.
VPNController* controller(Services& services)
{
    auto* made = new VPNController(services.vpn);
    made->setConfig(VPNConfig{u"vpn.example.net"_s, QString(), u"alice"_s});
    made->setPassword(u"pw"_s);
    return made;
}

// An operation of a controller that the VPN service holds at call.
Scene heldControllerScene(const QString& call,
                          std::function<QCoro::Task<>(VPNController&)> operation)
{
    return [=](Services& services) {
        services.vpn.held = {call};
        VPNController* made = controller(services);
        return deleting(made, operation(*made),
                        [&services, call] { return services.vpn.calls.contains(call); });
    };
}

// A password lookup for agents that are never asked.
NMSecretAgent::PasswordLookup noLookup()
{
    return [](QString, QByteArray) -> QCoro::Task<SecretResult<std::optional<QString>>> {
        co_return std::optional<QString>();
    };
}

// An operation of a store on a frozen keyring; the store would wait far longer than the test.
Scene storeScene(std::function<QCoro::Task<>(SecretStore&)> operation)
{
    return [operation](Services&) {
        Services::freezeKeyring();
        auto* store = new SecretStore(10min);
        return deleting(store, operation(*store));
    };
}

} // namespace

Q_DECLARE_METATYPE(Scene)

class TestOwnerDeletion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("KELVRA_KEYRING_CONTROL"))
            QFAIL("run me through tools/with-secret-service");
    }
    void cleanup() { QVERIFY(Services::keyring(u"thaw"_s)); }
    void deletingTheOwnerEndsItsWork_data();
    void deletingTheOwnerEndsItsWork();

private:
    TestHome m_home;
};

void TestOwnerDeletion::deletingTheOwnerEndsItsWork_data()
{
    QTest::addColumn<Scene>("scene");

    QTest::newRow("view model, load, fetching the snapshot") << Scene([](Services& services) {
        AppViewModel* model = viewModel(*services.stalled, services.good);
        return deleting(model, model->load(), [&services] { return services.stalledIsAsked(); });
    });
    QTest::newRow("view model, load, checking for updates") << Scene([](Services& services) {
        AppViewModel* model = viewModel(services.good, *services.stalled);
        return deleting(model, model->load(), [&services] { return services.stalledIsAsked(); });
    });
    QTest::newRow("view model, checkForUpdates") << Scene([](Services& services) {
        AppViewModel* model = viewModel(services.good, *services.stalled);
        return deleting(model, model->checkForUpdates(),
                        [&services] { return services.stalledIsAsked(); });
    });

    QTest::newRow("controller, loadPreferences")
        << heldControllerScene(u"load"_s, [](VPNController& c) { return c.loadPreferences(); });
    QTest::newRow("controller, apply, storing the password") << Scene([](Services& services) {
        Services::freezeKeyring();
        VPNController* made = controller(services);
        return deleting(made, made->apply());
    });
    QTest::newRow("controller, apply, saving")
        << heldControllerScene(u"save"_s, [](VPNController& c) { return c.apply(); });
    QTest::newRow("controller, connect, applying")
        << heldControllerScene(u"load"_s, [](VPNController& c) { return c.connect(); });
    QTest::newRow("controller, connect, starting")
        << heldControllerScene(u"start"_s, [](VPNController& c) { return c.connect(); });

    // Without a system bus the first call fails, but only after the manager is gone.
    QTest::newRow("tunnel service, load, reaching NetworkManager") << Scene([](Services&) {
        auto* manager = new NMTunnelService(noLookup());
        return deleting(manager, ending(manager->load()));
    });
    QTest::newRow("agent, registering") << Scene([](Services&) {
        auto* agent = new NMSecretAgent(noLookup());
        return deleting(agent, agent->ready());
    });

    const QString service = u"com.orvantis.vpn"_s;
    QTest::newRow("secret store, save") << storeScene([=](SecretStore& store) {
        return ending(store.save(service, u"alice"_s, u"label"_s, "pw"));
    });
    QTest::newRow("secret store, remove") << storeScene(
        [=](SecretStore& store) { return ending(store.remove(service, u"alice"_s)); });
    QTest::newRow("secret store, find")
        << storeScene([=](SecretStore& store) { return ending(store.find(service, u"alice"_s)); });
    const QString uuid = u"5c0f3e9a-4b7d-4f21-9a57-2f6f3d1c8e40"_s;
    QTest::newRow("secret store, find another program's item")
        << storeScene([=](SecretStore& store) {
               return ending(store.findForeign(NMConnectionSecrets::vpnPassword(uuid),
                                               SecretStore::Secrets::load));
           });
    QTest::newRow("secret store, under PasswordStore::setPassword")
        << storeScene([=](SecretStore& store) {
               return ending(
                   PasswordStore::setPassword(u"pw"_s, uuid, u"alice"_s, std::nullopt, store));
           });
}

void TestOwnerDeletion::deletingTheOwnerEndsItsWork()
{
    QFETCH(Scene, scene);
    Services services;
    QVERIFY(services.start());

    Run run = scene(services);
    QVERIFY2(QTest::qWaitFor(run.waits, 10000), "the operation never reached its service");
    QVERIFY2(!run.task.isReady(), "the operation should still be waiting");
    run.deleteOwner();
    services.stalled.reset(); // its requests fail now
    services.vpn.release();
    QVERIFY2(QTest::qWaitFor([&] { return run.task.isReady(); }, 5000),
             "the operation did not end after its owner went");
}

QTEST_GUILESS_MAIN(TestOwnerDeletion)
#include "test_owner_deletion.moc"
