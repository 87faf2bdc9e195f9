#include "app_view_model.h"
#include "background.h"
#include "demo_data.h"
#include "dev_backend.h"
#include "settings_store.h"

#include "test_support.h"

#include <memory>

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <QCoroTask>

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

bool isDemo(const AppSnapshot& snapshot)
{
    return snapshot.ownerName == DemoData::snapshot().ownerName &&
           snapshot.items.size() == DemoData::snapshot().items.size();
}

// Turns the update check on, whatever the build's default, and points it at feed.
void checkUpdatesAt(AppViewModel& model, const QUrl& feed)
{
    model.setUpdateCheckEnabled(true);
    model.setUpdateFeedURL(feed);
}

} // namespace

class TestAppViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void startsEmptyAndIdle();
    void showsTheBackendsSnapshot();
    void fallsBackToTheSampleOnAnyFailure_data();
    void fallsBackToTheSampleOnAnyFailure();
    void trimsTheBaseURL();
    void clearsTheErrorWhileALoadRuns();
    void notifiesOnEveryAssignment();
    void publishesAndClearsTheUpdate();
    void theNewestLoadWins();
    void theNewestUpdateCheckWins();
    void readsTheSnapshotOffTheUiThread();

private:
    // The test backend's feed, so that no check goes out to the real one.
    QUrl feedURL() const
    {
        return m_backend->baseUrl().resolved(QUrl(u"/apps/vpn/appcast.json"_s));
    }
    qsizetype snapshotRequests() const
    {
        qsizetype count = 0;
        for (const DevBackend::Request& request : m_backend->requests())
            count += request.path == DevBackend::snapshotPath;
        return count;
    }

    TestHome m_home;
    std::unique_ptr<DevBackend> m_backend;
};

void TestAppViewModel::init()
{
    QFile::remove(SettingsStore().fileName());
    m_backend = std::make_unique<DevBackend>();
    QVERIFY2(m_backend->listen(), qPrintable(m_backend->errorString()));
}

void TestAppViewModel::startsEmptyAndIdle()
{
    AppViewModel model;
    checkUpdatesAt(model, feedURL());
    model.settings()->setBaseURL(m_backend->baseUrl().toString());
    QTest::qWait(50);

    QCOMPARE(model.snapshot().headline, AppSnapshot::empty().headline);
    QVERIFY(model.snapshot().items.empty());
    QVERIFY(!model.isOffline());
    QVERIFY(!model.errorMessage());
    QVERIFY(!model.update());
    QVERIFY(!model.didCheckUpdates());
    QVERIFY(m_backend->requests().isEmpty()); // creating it loads nothing
}

void TestAppViewModel::showsTheBackendsSnapshot()
{
    AppViewModel model;
    checkUpdatesAt(model, feedURL());
    model.settings()->setBaseURL(m_backend->baseUrl().toString());
    QCoro::waitFor(model.load());

    QCOMPARE(model.snapshot().ownerName, "Dev Backend");
    QVERIFY(!model.isOffline());
    QVERIFY(!model.errorMessage());
    QVERIFY(model.didCheckUpdates());
    QVERIFY(!model.update());
    // QML reads the snapshot's texts, and holds nothing of the snapshot itself.
    QCOMPARE(model.property("snapshot").value<SnapshotSummary>().ownerName, u"Dev Backend"_s);
}

void TestAppViewModel::fallsBackToTheSampleOnAnyFailure_data()
{
    QTest::addColumn<QString>("baseURL"); // @ stands for the test backend's address
    QTest::addColumn<int>("status");      // 0: serve normally
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("requests");

    const QString invalid = u"The Kelvra VPN server address is invalid."_s;
    QTest::newRow("empty") << QString() << 0 << QByteArray() << invalid << 0;
    QTest::newRow("blank") << u" \t\n\u00a0\u2028"_s << 0 << QByteArray() << invalid << 0;
    QTest::newRow("not a URL") << u"http://exa mple.test"_s << 0 << QByteArray() << invalid << 0;
    const QString notWeb =
        u"The Kelvra VPN server address must begin with http:// or https:// and name a host."_s;
    QTest::newRow("file:") << u"file:///etc/passwd"_s << 0 << QByteArray() << notWeb << 0;
    QTest::newRow("no host") << u"http:/api"_s << 0 << QByteArray() << notWeb << 0;
    QTest::newRow("503") << u"@"_s << 503 << QByteArray()
                         << u"The Kelvra VPN server returned status 503."_s << 1;
    QTest::newRow("unreadable body") << u"@"_s << 0 << QByteArray(R"({"owner_name":"x"})")
                                     << u"The required key \"headline\" is missing."_s << 1;
}

void TestAppViewModel::fallsBackToTheSampleOnAnyFailure()
{
    QFETCH(QString, baseURL);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(int, requests);

    if (status != 0)
        m_backend->setFixedStatus(status);
    if (!body.isEmpty())
        m_backend->setSnapshot(body);

    AppViewModel model;
    checkUpdatesAt(model, feedURL());
    model.settings()->setBaseURL(baseURL.replace(u"@"_s, m_backend->baseUrl().toString()));

    // First a good load, so that the fallback visibly replaces a backend snapshot.
    {
        DevBackend good;
        QVERIFY(good.listen());
        const QString configured = model.settings()->baseURL();
        model.settings()->setBaseURL(good.baseUrl().toString());
        QCoro::waitFor(model.load());
        QVERIFY(!isDemo(model.snapshot()));
        model.settings()->setBaseURL(configured);
    }

    QCoro::waitFor(model.load());
    QVERIFY(isDemo(model.snapshot()));
    QVERIFY(model.isOffline());
    QCOMPARE(model.errorMessage(), std::optional<QString>(message));
    QCOMPARE(snapshotRequests(), requests);
    QVERIFY(model.didCheckUpdates()); // the update check runs after a failed load too

    // A good load afterwards leaves the offline state.
    m_backend->setFault(DevBackend::Fault::None);
    m_backend->setSnapshot(DevBackend::builtInSnapshot());
    model.settings()->setBaseURL(m_backend->baseUrl().toString());
    QCoro::waitFor(model.load());
    QVERIFY(!model.isOffline());
    QVERIFY(!model.errorMessage());
    QCOMPARE(model.snapshot().ownerName, "Dev Backend");
}

void TestAppViewModel::trimsTheBaseURL()
{
    AppViewModel model;
    checkUpdatesAt(model, feedURL());
    model.settings()->setBaseURL(u"  "_s + m_backend->baseUrl().toString() + u" \r\n"_s);
    QCoro::waitFor(model.load());

    QVERIFY(!model.isOffline());
    QCOMPARE(snapshotRequests(), 1);
    // The setting itself keeps what was typed.
    QVERIFY(model.settings()->baseURL().endsWith(u"\r\n"_s));
}

void TestAppViewModel::clearsTheErrorWhileALoadRuns()
{
    AppViewModel model;
    checkUpdatesAt(model, feedURL());
    model.settings()->setBaseURL(QString());
    QCoro::waitFor(model.load());
    QVERIFY(model.isOffline());

    model.settings()->setBaseURL(m_backend->baseUrl().toString());
    QCoro::Task<> running = model.load();
    QVERIFY(!running.isReady()); // suspended on the request
    QVERIFY(!model.errorMessage());
    QVERIFY(model.isOffline());
    QVERIFY(isDemo(model.snapshot()));

    QCoro::waitFor(running);
    QVERIFY(!model.isOffline());
    QCOMPARE(model.snapshot().ownerName, "Dev Backend");
}

void TestAppViewModel::notifiesOnEveryAssignment()
{
    AppViewModel model;
    checkUpdatesAt(model, feedURL());
    model.settings()->setBaseURL(m_backend->baseUrl().toString());
    m_backend->setRoute("/apps/vpn/appcast.json", 200, R"({"version":"0.9"})");
    QSignalSpy snapshot(&model, &AppViewModel::snapshotChanged);
    QSignalSpy offline(&model, &AppViewModel::isOfflineChanged);
    QSignalSpy error(&model, &AppViewModel::errorMessageChanged);
    QSignalSpy update(&model, &AppViewModel::updateChanged);
    QSignalSpy checked(&model, &AppViewModel::didCheckUpdatesChanged);
    QSignalSpy settings(model.settings(), &AppSettings::baseURLChanged);

    QCoro::waitFor(model.load());
    QCoro::waitFor(model.load());

    // Two successful loads: every value was assigned twice although none changed the second
    // time; the error was only cleared. Nothing is passed on to the settings' observers.
    QCOMPARE(snapshot.count(), 2);
    QCOMPARE(offline.count(), 2);
    QCOMPARE(error.count(), 2);
    QCOMPARE(update.count(), 2);
    QCOMPARE(checked.count(), 2);
    QCOMPARE(settings.count(), 0);

    QCoro::waitFor(model.checkForUpdates());
    QCOMPARE(update.count(), 3);
    QCOMPARE(checked.count(), 3);
    QCOMPARE(snapshot.count(), 2);
}

void TestAppViewModel::publishesAndClearsTheUpdate()
{
    AppViewModel model;
    checkUpdatesAt(model, feedURL());
    model.settings()->setBaseURL(m_backend->baseUrl().toString());
    m_backend->setRoute("/apps/vpn/appcast.json", 200, R"({"version":"1.4.0"})");

    QCoro::waitFor(model.load()); // every load ends with an update check
    QVERIFY(model.didCheckUpdates());
    QVERIFY(model.update());
    QCOMPARE(model.update()->version, u"1.4.0"_s);

    QCOMPARE(model.updateCheckError(), std::nullopt);

    // A check that cannot read the feed says why and leaves the update on offer.
    const struct
    {
        int status;
        QByteArray body;
        const char* failure;
    } failures[] = {
        {503, {}, "The update feed answered with status 503."},
        {200, "<html>", "The update feed cannot be read: "},
        {200, R"({"notes":"no version"})", "The update feed cannot be read: "},
    };
    for (const auto& failure : failures) {
        m_backend->setRoute("/apps/vpn/appcast.json", failure.status, failure.body);
        QCoro::waitFor(model.checkForUpdates());
        QVERIFY(model.update());
        QCOMPARE(model.update()->version, u"1.4.0"_s);
        QVERIFY2(model.updateCheckError().value_or(QString()).startsWith(
                     QString::fromUtf8(failure.failure)),
                 qPrintable(model.updateCheckError().value_or(u"(none)"_s)));
    }
    // Nor does a feed that is not there at all.
    m_backend->setRoute("/apps/vpn/appcast.json", 200, R"({"version":"1.4.0"})");
    model.setUpdateFeedURL(m_backend->baseUrl().resolved(QUrl(u"/nothing-here"_s)));
    QCoro::waitFor(model.checkForUpdates());
    QVERIFY(model.update() && model.updateCheckError());

    // Only a check that reads the feed and finds nothing newer takes it away.
    model.setUpdateFeedURL(m_backend->baseUrl().resolved(QUrl(u"/apps/vpn/appcast.json"_s)));
    m_backend->setRoute("/apps/vpn/appcast.json", 200, R"({"version":"0.9"})");
    QCoro::waitFor(model.checkForUpdates());
    QVERIFY(!model.update());
    QCOMPARE(model.updateCheckError(), std::nullopt);
    QVERIFY(model.didCheckUpdates());
}

void TestAppViewModel::theNewestLoadWins()
{
    // A load against a backend that never answers, then one against a good backend: the good
    // one shows at once, and the first one's late failure changes nothing.
    auto* stalled = new DevBackend;
    QVERIFY(stalled->listen());
    stalled->setFault(DevBackend::Fault::Stall);
    QSignalSpy asked(stalled, &DevBackend::requestReceived);
    AppViewModel model;
    checkUpdatesAt(model, m_backend->baseUrl().resolved(QUrl(u"/apps/vpn/appcast.json"_s)));
    QSignalSpy checked(&model, &AppViewModel::didCheckUpdatesChanged);
    model.settings()->setBaseURL(stalled->baseUrl().toString());
    QCoro::Task<> abandoned = model.load();
    QVERIFY(asked.wait());
    QVERIFY(model.isLoading());

    model.settings()->setBaseURL(m_backend->baseUrl().toString());
    QCoro::waitFor(model.load());
    QCOMPARE(model.snapshot().ownerName, "Dev Backend");
    QVERIFY(!model.isLoading());

    delete stalled; // the first load's request fails now
    QVERIFY(QTest::qWaitFor([&] { return abandoned.isReady(); }, 20000));
    QCOMPARE(model.snapshot().ownerName, "Dev Backend");
    QVERIFY(!model.isOffline());
    QVERIFY(!model.errorMessage());
    QCOMPARE(checked.count(), 1); // the dropped load checks for no update either

    // The other way round: the older load ends first, and loading goes on until the newer one
    // has ended.
    auto* slow = new DevBackend;
    QVERIFY(slow->listen());
    slow->setFault(DevBackend::Fault::Stall);
    QSignalSpy slowAsked(slow, &DevBackend::requestReceived);
    QCoro::Task<> older = model.load();
    model.settings()->setBaseURL(slow->baseUrl().toString());
    QCoro::Task<> newer = model.load();
    QVERIFY(slowAsked.wait());
    QVERIFY(QTest::qWaitFor([&] { return older.isReady(); }, 20000));
    QVERIFY(model.isLoading());
    QVERIFY(!model.errorMessage());

    delete slow;
    QVERIFY(QTest::qWaitFor([&] { return newer.isReady(); }, 20000));
    QVERIFY(!model.isLoading());
    QVERIFY(model.isOffline());
    QVERIFY(isDemo(model.snapshot()));
}

void TestAppViewModel::theNewestUpdateCheckWins()
{
    auto* stalled = new DevBackend;
    QVERIFY(stalled->listen());
    stalled->setFault(DevBackend::Fault::Stall);
    QSignalSpy asked(stalled, &DevBackend::requestReceived);
    const QUrl feedPath(u"/apps/vpn/appcast.json"_s);
    m_backend->setRoute("/apps/vpn/appcast.json", 200, R"({"version":"1.4.0"})");

    AppViewModel model;
    checkUpdatesAt(model, stalled->baseUrl().resolved(feedPath));
    QCoro::Task<> abandoned = model.checkForUpdates();
    QVERIFY(asked.wait());
    model.setUpdateFeedURL(m_backend->baseUrl().resolved(feedPath));
    QCoro::waitFor(model.checkForUpdates());
    QCOMPARE(model.update()->version, u"1.4.0"_s);

    delete stalled;
    QVERIFY(QTest::qWaitFor([&] { return abandoned.isReady(); }, 20000));
    QVERIFY(model.update()); // the failed older check did not clear it
}

void TestAppViewModel::readsTheSnapshotOffTheUiThread()
{
    // The thread that reads documents is held: the load gets its reply but cannot read it,
    // while the UI thread goes on with the previous snapshot on show.
    QThreadPool* pool = &readingThread();
    const int threads = pool->maxThreadCount();
    // Shared with the tasks: one may still be between its two calls when this test ends.
    const auto started = std::make_shared<QSemaphore>();
    const auto held = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads; ++i) {
        pool->start([started, held] {
            started->release();
            held->acquire();
        });
    }
    started->acquire(threads);
    auto release = qScopeGuard([&] { held->release(threads); });

    AppViewModel model;
    checkUpdatesAt(model, feedURL());
    model.settings()->setBaseURL(m_backend->baseUrl().toString());
    QCoro::Task<> running = model.load();
    QVERIFY(QTest::qWaitFor([&] { return snapshotRequests() == 1; }));
    QTest::qWait(200);
    QVERIFY(!running.isReady());
    QCOMPARE(model.snapshot().headline, AppSnapshot::empty().headline);
    QVERIFY(model.snapshot().items.empty());

    release.dismiss();
    held->release(threads);
    QCoro::waitFor(running);
    QCOMPARE(model.snapshot().ownerName, "Dev Backend");
    QVERIFY(!model.isOffline());
}

QTEST_GUILESS_MAIN(TestAppViewModel)
#include "test_app_view_model.moc"
