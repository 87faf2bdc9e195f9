// The settings screen's real QML over a view model that talks to the development backend on
// loopback, which also serves the update feed.

#include "app_view_model.h"
#include "dev_backend.h"
#include "screen_fixture.h"
#include "settings_form.h"
#include "settings_store.h"
#include "update_service.h"

#include "read_only_directory.h"
#include "test_support.h"

#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlExtensionPlugin>
#include <QSettings>
#include <QSignalSpy>

#include <QCoroTask>

Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

namespace {

constexpr const char* feedPath = "/apps/vpn/appcast.json";
// Newer than the 2.5.0 that initTestCase() sets, so a check that reads it finds an update.
constexpr const char* offerWithLink =
    "{\"version\":\"3.0\",\"download_url\":\"https://example.net/get\"}";

// One settings screen with its own backend and view model. The order of the members matters: they
// are destroyed in reverse, so the screen goes before the view model it is bound to, and the view
// model before the backend it talks to.
struct SettingsScreen
{
    DevBackend backend;
    AppViewModel viewModel;
    ScreenFixture screen;

    // updateCheck off: as built for a distribution, whose package manager brings the updates;
    // none: the view model as the build starts it.
    explicit SettingsScreen(std::optional<bool> updateCheck = true)
    {
        // qFatal ends the program; a QVERIFY here would only leave the constructor, and the test
        // would go on without a backend.
        if (!backend.listen())
            qFatal("the development backend cannot listen");
        // Asks whether a value was given, not whether it is true: false still reaches the setter,
        // and only nullopt leaves the view model as it started.
        if (updateCheck)
            viewModel.setUpdateCheckEnabled(*updateCheck);
        // Both addresses are set before the screen loads, so the QML starts out with the
        // backend's.
        viewModel.settings()->setBaseURL(backend.baseUrl().toString());
        viewModel.setUpdateFeedURL(backend.baseUrl().resolved(QUrl(QString::fromLatin1(feedPath))));
        // Until a test sets its own route, a check fails with 404 rather than finding an update.
        backend.setRoute(feedPath, 404, "");
        screen.load(u"SettingsView"_s, {{u"viewModel"_s, QVariant::fromValue(&viewModel)}});
    }

    QQuickItem* item(const QString& name) const { return screen.item(name); }
    // The item has to exist: rows not on show are hidden, not missing from the tree.
    bool shows(const QString& name) const { return item(name)->isVisible(); }
    QString value(const QString& row) const { return text(findItem(item(row), u"rowValue"_s)); }

    // Counts since the backend started or since clearRequests(), so callers compare with an
    // earlier count or start from a fresh screen.
    qsizetype requests(const char* path) const
    {
        qsizetype count = 0;
        for (const DevBackend::Request& request : backend.requests())
            count += request.path == path;
        return count;
    }

    // Presses "Check for updates" and waits for the check to finish.
    void checkForUpdates()
    {
        // didCheckUpdates() may still be true from an earlier check, so the request count tells
        // the new check from the old: after one check it is 1, and the second waits for 2.
        const qsizetype before = requests(feedPath);
        screen.click(item(u"checkButton"_s));
        QVERIFY(QTest::qWaitFor(
            [&] { return requests(feedPath) > before && viewModel.didCheckUpdates(); }));
        // The request is counted when it arrives, before its answer has been handled; this gives
        // the answer time to reach the screen. A failed wait above leaves only this helper, not
        // the test that called it.
        QTest::qWait(50);
    }
};

} // namespace

class TestSettingsView : public QObject
{
    Q_OBJECT

private:
    // One home for the whole class: files that one test writes are still there for the next, so a
    // test that depends on a file being absent removes it first.
    TestHome m_home;

private Q_SLOTS:
    // The running version that the feeds are compared with: 2.5.0 is not newer, 3.0 and 3.0.1 are.
    void initTestCase() { QCoreApplication::setApplicationVersion(u"2.5.0"_s); }

    void theFourSectionsInOrder()
    {
        SettingsScreen screen;
        QStringList headers;
        for (const char* section :
             {"updatesSection", "backendSection", "statusSection", "aboutSection"})
            headers << text(
                findItem(screen.item(QString::fromLatin1(section)), u"sectionHeader"_s));
        QCOMPARE(headers, QStringList({u"Updates"_s, u"Backend"_s, u"Backend status"_s, u"About"_s}));
        QCOMPARE(text(screen.item(u"screenTitle"_s)), u"Settings"_s);

        // Before any check: only the current version and the button.
        QCOMPARE(screen.value(u"currentVersionRow"_s), u"2.5.0"_s);
        QVERIFY(!screen.shows(u"latestRow"_s));
        QVERIFY(!screen.shows(u"downloadButton"_s));
        QVERIFY(!screen.shows(u"upToDate"_s));
        QVERIFY(screen.shows(u"checkButton"_s));

        QCOMPARE(screen.value(u"appRow"_s), u"Kelvra VPN"_s);
        QCOMPARE(screen.value(u"versionRow"_s), u"1.0.0"_s); // fixed, whatever is running
        QCOMPARE(accessibleName(findItem(screen.item(u"baseURLField"_s), u"field"_s)),
                 u"Base URL"_s);
    }

    // Built without the update check: no Updates section, and neither a load nor a check asks
    // the feed, whatever it would offer. A build without it starts the view model that way; in
    // a build with it, the check is turned off.
    void withoutTheUpdateCheckNothingAsksTheFeed()
    {
        // Either way the check must end up off, which the next line confirms before anything is
        // loaded.
        SettingsScreen screen(UpdateService::checksEnabled() ? std::optional(false) : std::nullopt);
        QVERIFY(!screen.viewModel.updateCheckEnabled());
        // A feed with something to offer, so that a check that did run would leave an update
        // behind.
        screen.backend.setRoute(feedPath, 200, offerWithLink);
        QVERIFY(!screen.shows(u"updatesSection"_s));
        for (const char* section : {"backendSection", "statusSection", "aboutSection"})
            QVERIFY2(screen.shows(QString::fromLatin1(section)), section);

        QCoro::waitFor(screen.viewModel.load());
        QCoro::waitFor(screen.viewModel.checkForUpdates());
        // A request that should not come cannot be waited for, so this leaves it time to arrive.
        QTest::qWait(100);
        // Shows that the load did run; otherwise the zero below would prove nothing.
        QCOMPARE(screen.requests(DevBackend::snapshotPath), 1);
        QCOMPARE(screen.requests(feedPath), 0);
        QVERIFY(!screen.viewModel.isLoading());
        QVERIFY(!screen.viewModel.didCheckUpdates());
        QVERIFY(!screen.viewModel.update().has_value());
    }

    // Each row is one answer of the feed and what the screen makes of it. latest and link are
    // empty where no update is offered, and the test then expects their items to be hidden.
    void theUpdateRowsFollowTheCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("feed");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QUrl>("link");
        QTest::addColumn<bool>("upToDate");
        QTest::addColumn<QString>("failure"); // empty: none shown

        QTest::newRow("not newer") << 200 << QByteArray("{\"version\":\"2.5.0\"}") << QString()
                                   << QUrl() << true << QString();
        QTest::newRow("feed not found")
            << 404 << QByteArray() << QString() << QUrl() << false
            << u"Could not check for updates.\nThe update feed answered with status 404."_s;
        // The JSON breaks off after the colon. Only the start of the message is given, as the
        // parser's own words follow it.
        QTest::newRow("feed unreadable")
            << 200 << QByteArray("{\"version\":") << QString() << QUrl() << false
            << u"Could not check for updates.\nThe update feed cannot be read: "_s;
        // With both links present, download_url wins over app_store_url; the next row shows the
        // store link used when it is the only one.
        QTest::newRow("newer, both links")
            << 200
            << QByteArray("{\"version\":\"3.0.1\",\"download_url\":\"https://example.net/get\","
                          "\"app_store_url\":\"https://store.example.net/app\"}")
            << u"3.0.1"_s << QUrl(u"https://example.net/get"_s) << false << QString();
        QTest::newRow("newer, store link only")
            << 200
            << QByteArray("{\"version\":\"3.0.1\","
                          "\"app_store_url\":\"https://store.example.net/app\"}")
            << u"3.0.1"_s << QUrl(u"https://store.example.net/app"_s) << false << QString();
    }

    void theUpdateRowsFollowTheCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, feed);
        QFETCH(QString, latest);
        QFETCH(QUrl, link);
        QFETCH(bool, upToDate);
        QFETCH(QString, failure);

        SettingsScreen screen;
        screen.backend.setRoute(feedPath, status, feed);
        screen.checkForUpdates();

        QCOMPARE(screen.shows(u"upToDate"_s), upToDate);
        QCOMPARE(screen.shows(u"latestRow"_s), !latest.isEmpty());
        // The button depends on there being a link, the row above on there being a newer version.
        QCOMPARE(screen.shows(u"downloadButton"_s), !link.isEmpty());
        if (!latest.isEmpty()) {
            QCOMPARE(screen.value(u"latestRow"_s), latest);
            QCOMPARE(text(screen.item(u"downloadButton"_s)), u"Download v"_s + latest);
            // The address is not on the screen, so it is read from the SettingsForm object in the
            // QML tree.
            QCOMPARE(screen.screen.root()->findChild<SettingsForm*>()->downloadLink(), link);
        }
        if (upToDate)
            QCOMPARE(text(screen.item(u"upToDate"_s)), u"You're up to date."_s);
        QCOMPARE(screen.shows(u"checkFailure"_s), !failure.isEmpty());
        // A prefix match: for the 404 row it covers the whole message, for the unreadable feed the
        // part before the parser's reason.
        if (!failure.isEmpty())
            QVERIFY2(text(screen.item(u"checkFailure"_s)).startsWith(failure),
                     qPrintable(text(screen.item(u"checkFailure"_s))));
    }

    // A check that fails after one that found an update leaves the update on offer, and says
    // so; the next check that reads the feed takes the failure away.
    void aFailedCheckKeepsTheUpdateOnOffer()
    {
        SettingsScreen screen;
        screen.backend.setRoute(feedPath, 200, offerWithLink);
        screen.checkForUpdates();
        // The backend changes its answer only now, after the first check has put 3.0 on offer.
        screen.backend.setRoute(feedPath, 503, {});
        screen.checkForUpdates();
        QVERIFY(screen.shows(u"latestRow"_s));
        QCOMPARE(screen.value(u"latestRow"_s), u"3.0"_s);
        QVERIFY(screen.shows(u"downloadButton"_s));
        QVERIFY(!screen.shows(u"upToDate"_s));
        QVERIFY(screen.shows(u"checkFailure"_s));
        // The accessible name has a space where the text on screen has a line break, so that it is
        // read as one message.
        QCOMPARE(accessibleName(screen.item(u"checkFailure"_s)),
                 u"Could not check for updates. The update feed answered with status 503."_s);

        // Still newer than 2.5.0, so the row stays while the failure goes. This answer has no
        // link.
        screen.backend.setRoute(feedPath, 200, "{\"version\":\"3.0\"}");
        screen.checkForUpdates();
        QVERIFY(!screen.shows(u"checkFailure"_s));
        QVERIFY(screen.shows(u"latestRow"_s));
    }

    void aLinkThatCannotBeOpenedIsReported_data()
    {
        // Bytes rather than QString, because the link is pasted into the feed's JSON as UTF-8.
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "https://example.net/get"_ba << u"https://example.net/get"_s;
        // Shown as they are, these read "…/exe.jpg" and "kelvra.net".
        QTest::newRow("direction override")
            << "https://example.net/\u202egpj.exe"_ba << u"https://example.net/%E2%80%AEgpj.exe"_s;
        // The letter after the k is a Cyrillic one that looks like a Latin e, so the host is shown
        // in its ASCII form, beginning with xn--. In the row above, U+202E, which reverses the
        // text after it, is the bytes E2 80 AE in UTF-8 and is shown as %E2%80%AE.
        QTest::newRow("look-alike host")
            << "https://k\u0435lvra.net/get"_ba << u"https://xn--klvra-zwe.net/get"_s;
    }

    // Nothing on this machine opens web pages (no browser, no xdg-open): the screen says so,
    // with the address to go to, written so that it reads as what it is.
    void aLinkThatCannotBeOpenedIsReported()
    {
        QFETCH(QByteArray, link);
        QFETCH(QString, shown);
        SettingsScreen screen;
        // The link goes in without JSON escaping, so a row must not hold a quote or a backslash.
        screen.backend.setRoute(feedPath, 200,
                                R"({"version":"3.0","download_url":")" + link + R"("})");
        screen.checkForUpdates();
        QVERIFY(!screen.shows(u"linkFailure"_s));
        // The environment belongs to the whole process. PATH is put back right after the click and
        // before any check, since a failing check leaves the function and later tests would
        // inherit the broken value.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        qputenv("BROWSER", "/nonexistent/browser");
        screen.screen.click(screen.item(u"downloadButton"_s));
        qputenv("PATH", path);
        qunsetenv("BROWSER");
        QTRY_VERIFY(screen.shows(u"linkFailure"_s));
        QCOMPARE(text(screen.item(u"linkFailure"_s)),
                 u"The page could not be opened here. Open %1 in a web browser."_s.arg(shown));
    }

    void theDetailShowsOnlyOfflineWithAReason()
    {
        SettingsScreen screen;
        // Starts from a load that worked, so that Offline below is a change and not the first
        // state.
        QCoro::waitFor(screen.viewModel.load());
        QCOMPARE(screen.value(u"connectionRow"_s), u"Connected"_s);
        QVERIFY(!screen.shows(u"detailRow"_s));

        screen.backend.setFault(DevBackend::Fault::FixedStatus);
        screen.backend.setFixedStatus(503);
        // Created before the click, so the end of the update check cannot be missed.
        QSignalSpy checked(&screen.viewModel, &AppViewModel::didCheckUpdatesChanged);
        screen.screen.click(screen.item(u"reconnectButton"_s));
        QTRY_COMPARE(screen.value(u"connectionRow"_s), u"Offline (demo)"_s);
        QTRY_VERIFY(screen.shows(u"detailRow"_s));
        // The row shows the view model's own message; it is read only after the row has appeared,
        // when there is one.
        QCOMPARE(screen.value(u"detailRow"_s), *screen.viewModel.errorMessage());
        // The load goes on to the update check; it must end before the view model goes.
        QTRY_COMPARE(checked.size(), 1);
    }

    void theBaseURLIsWrittenAsTypedAndResetWithoutALoad()
    {
        SettingsScreen screen;
        QQuickItem* field = findItem(screen.item(u"baseURLField"_s), u"field"_s);
        // Set directly to empty the field, so the keys typed next make up the whole address.
        field->setProperty("text", QString());
        screen.screen.type(field, u"http://h"_s);
        QCOMPARE(screen.viewModel.settings()->baseURL(), u"http://h"_s);
        QVERIFY(!screen.shows(u"baseURLError"_s));

        // Any other scheme is said to be refused at once, at the field.
        field->setProperty("text", QString());
        screen.screen.type(field, u"file:/e"_s);
        QVERIFY(screen.shows(u"baseURLError"_s));
        QCOMPARE(text(screen.item(u"baseURLError"_s)),
                 u"The Kelvra VPN server address must begin with http:// or https:// and name "
                 "a host."_s);

        screen.backend.clearRequests();
        screen.screen.click(screen.item(u"resetButton"_s));
        QCOMPARE(screen.viewModel.settings()->baseURL(), u"http://127.0.0.1:8088"_s);
        // Read through a separate QSettings: the reset writes the default address out and does not
        // just drop the key.
        QCOMPARE(QSettings(u"Kelvra"_s, u"kelvra-vpn"_s).value(u"vpnBaseURL"_s).toString(),
                 u"http://127.0.0.1:8088"_s);
        QTRY_COMPARE(text(field), u"http://127.0.0.1:8088"_s);
        QVERIFY(!screen.shows(u"baseURLError"_s));
        QTest::qWait(100);
        QVERIFY(screen.backend.requests().isEmpty());
    }

    void aBaseURLThatCannotBeStoredSaysWhy()
    {
        SettingsScreen screen;
        QQuickItem* field = findItem(screen.item(u"baseURLField"_s), u"field"_s);
        QVERIFY(!screen.shows(u"baseURLError"_s));
        // A store made only to ask for the path, which the message has to name.
        const QString file = SettingsStore().fileName();
        {
            // Read-only just for this block; the typing has to happen inside it, and the directory
            // is writable again at the closing brace.
            const ReadOnlyDirectory locked(QFileInfo(file).absolutePath());
            // The field already holds the backend's address and is not cleared, so the scheme
            // stays valid and the error can only be about saving.
            screen.screen.type(field, u"/x"_s);
        }
        // Making the directory writable does not clear the error by itself; it stays until a write
        // succeeds.
        QVERIFY(screen.shows(u"baseURLError"_s));
        QCOMPARE(
            text(screen.item(u"baseURLError"_s)),
            u"The base URL could not be saved: the settings file %1 cannot be written (Permission denied)."_s
                .arg(file));

        // One more key writes the setting again, and this time it succeeds.
        screen.screen.type(field, u"y"_s);
        QVERIFY(!screen.shows(u"baseURLError"_s));
    }

    void startAtLoginFollowsTheAutostartEntry()
    {
        const QString dir = m_home.path() + u"/.config/autostart"_s;
        const QString entry = dir + u"/com.orvantis.KelvraVPN.desktop"_s;
        // The whole folder goes, so switching on has to create it as well as the entry.
        QDir(dir).removeRecursively();
        {
            SettingsScreen screen;
            QQuickItem* toggle = screen.item(u"startAtLoginSwitch"_s);
            QCOMPARE(text(toggle), u"Start at login"_s);
            QVERIFY(!toggle->property("checked").toBool());

            screen.screen.click(toggle);
            QVERIFY(QFile::exists(entry));
            QVERIFY(toggle->property("checked").toBool());
            QFile file(entry);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The line break is part of the match: the option must come last on its line.
            QVERIFY(file.readAll().contains(" --hidden\n"));

            screen.screen.click(toggle);
            QVERIFY(!QFile::exists(entry));
            QVERIFY(!toggle->property("checked").toBool());
            QVERIFY(!screen.shows(u"startAtLoginError"_s));
        }
        // Written elsewhere, before the screen opens: on.
        QVERIFY(QDir().mkpath(dir));
        // This entry lacks the --hidden that the app writes, and the switch is on all the same.
        QFile other(entry);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("[Desktop Entry]\nType=Application\nName=Kelvra VPN\nExec=kelvra-vpn\n");
        // Closed first, so that the content is on disk when the screen looks for it.
        other.close();
        {
            // A new screen, because this part is about the state found on opening.
            SettingsScreen screen;
            QVERIFY(screen.item(u"startAtLoginSwitch"_s)->property("checked").toBool());
        }
        // A file where the folder should be: the switch stays off and says why.
        QDir(dir).removeRecursively();
        // With a plain file at this path the folder cannot be created, so the entry cannot be
        // written.
        QFile blocker(dir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsScreen screen;
        QQuickItem* toggle = screen.item(u"startAtLoginSwitch"_s);
        screen.screen.click(toggle);
        // The click asks for on; after the failed write the switch must show what is on disk, not
        // what was asked.
        QVERIFY(!toggle->property("checked").toBool());
        QVERIFY(screen.shows(u"startAtLoginError"_s));
        QVERIFY2(text(screen.item(u"startAtLoginError"_s)).contains(dir),
                 qPrintable(text(screen.item(u"startAtLoginError"_s))));
        // Clears the way for anything that later needs the folder in the shared home.
        QFile::remove(dir);
    }
};

QTEST_MAIN(TestSettingsView)
#include "test_settings_view.moc"
