// Deletes each owner of asynchronous work in the middle of each of its operations, while the
// service it waits on hangs: the operation must end soon after, touching nothing of its owner
// (the sanitizer build checks every access) and leaving nothing suspended for good.

#include "backend/app_view_model.h"
#include "dev_backend.h"

#include "test_support.h"

#include <QSignalSpy>

#include <QCoroTask>

#include <functional>
#include <memory>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

// An operation in the middle of its work.
struct Run
{
    QCoro::Task<> task;
    std::function<void()> deleteOwner;
};

// The services the operations wait on.
struct Services
{
    DevBackend good;
    // Accepts requests and never answers them until it goes.
    std::unique_ptr<DevBackend> stalled = std::make_unique<DevBackend>();

    bool start()
    {
        stalled->setFault(DevBackend::Fault::Stall);
        return good.listen() && stalled->listen();
    }

    // Waits until the stalled backend has a request.
    bool stalledIsAsked()
    {
        QSignalSpy asked(stalled.get(), &DevBackend::requestReceived);
        return !stalled->requests().isEmpty() || asked.wait(10000);
    }
};

// Starts an operation on a new owner and returns once it waits on its service.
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
    model->setUpdateFeedURL(feedOn(feedFrom));
    return model;
}

Run deleting(AppViewModel* model, QCoro::Task<> task)
{
    return Run{std::move(task), [model] { delete model; }};
}

} // namespace

Q_DECLARE_METATYPE(Scene)

class TestOwnerDeletion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        QCoro::Task<> task = model->load();
        services.stalledIsAsked();
        return deleting(model, std::move(task));
    });
    QTest::newRow("view model, load, checking for updates") << Scene([](Services& services) {
        AppViewModel* model = viewModel(services.good, *services.stalled);
        QCoro::Task<> task = model->load();
        services.stalledIsAsked();
        return deleting(model, std::move(task));
    });
    QTest::newRow("view model, checkForUpdates") << Scene([](Services& services) {
        AppViewModel* model = viewModel(services.good, *services.stalled);
        QCoro::Task<> task = model->checkForUpdates();
        services.stalledIsAsked();
        return deleting(model, std::move(task));
    });
}

void TestOwnerDeletion::deletingTheOwnerEndsItsWork()
{
    QFETCH(Scene, scene);
    Services services;
    QVERIFY(services.start());

    Run run = scene(services);
    QVERIFY2(!run.task.isReady(), "the operation should still be waiting");
    run.deleteOwner();
    services.stalled.reset(); // its requests fail now
    QVERIFY2(QTest::qWaitFor([&] { return run.task.isReady(); }, 5000),
             "the operation did not end after its owner went");
}

QTEST_GUILESS_MAIN(TestOwnerDeletion)
#include "test_owner_deletion.moc"
